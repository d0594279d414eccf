// The bodies of the fuzz targets, shared by the libFuzzer programs and by the
// test that replays the kept inputs (fuzz/regressions/<target>/).
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzz {

// The landscape reader on arbitrary bytes as "scape.txt".
void landscape(const std::uint8_t* data, std::size_t size);
// The bitmap reader on arbitrary bytes.
void bitmap(const std::uint8_t* data, std::size_t size);
// The WAV reader on arbitrary bytes.
void wav(const std::uint8_t* data, std::size_t size);
// The game on the headless host from one of a few moments of a game (picked
// by the first byte), with rows around the screen rewritten by raw 32-bit
// values and a key script; up to 16 frames, ending after the first crash,
// invariants checked every frame (aborts on a broken one).
void game(const std::uint8_t* data, std::size_t size);

}  // namespace fuzz
