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
// A key script read from memory and from a file, as the simulator and the
// window read recordings: both readings agree, the lines written back read
// back the same, and the packed lines unpack to what was read.
void key_script(const std::uint8_t* data, std::size_t size);
// The settings reader: at most one warning a line (two for a setting given
// again), none longer than a bounded quote, none with a control byte.
void settings(const std::uint8_t* data, std::size_t size);
// The kept hall of fame's reader: a table read is written back to the same
// text and reads back the same, and the file read by the kept scores (set
// aside when damaged) never crashes the start-up.
void kept_table(const std::uint8_t* data, std::size_t size);
// The game on the headless host from one of a few moments of a game (picked
// by the first byte), with rows around the screen rewritten by raw 32-bit
// values and a key script; up to 16 frames, ending after the first crash,
// invariants checked every frame (aborts on a broken one).
void game(const std::uint8_t* data, std::size_t size);

}  // namespace fuzz
