// The bodies of the fuzz targets, shared by the libFuzzer programs and by the
// test that replays the kept inputs (fuzz/regressions/<target>/), and what
// they share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// The landscape reader on arbitrary bytes as "scape.txt".
void landscape(const std::uint8_t* data, std::size_t size);
// A picture as the game reads it, from a file: read the same as from
// memory, and drawn.
void bitmap(const std::uint8_t* data, std::size_t size);
// A sound as the window plays it: SDL's WAV reader and the window's
// conversion to a device's format (picked by the input's length among the
// formats a device gives), no device needed.
void sound(const std::uint8_t* data, std::size_t size);
// A key script read from memory and from a file, as the simulator and the
// window read recordings: both readings agree, the lines written back read
// back the same, and the packed lines unpack to what was read.
void key_script(const std::uint8_t* data, std::size_t size);
// The settings file as the game reads it: at most one warning a line (two
// for a setting given again), none longer than a bounded quote, none with a
// control byte, the same as the text's.
void settings(const std::uint8_t* data, std::size_t size);
// The kept hall of fame's reader: a table read is written back to the same
// text and reads back the same, the file read by the kept scores (set aside
// when damaged) never crashes the start-up, and a new entry saved through
// the file reads back.
void kept_table(const std::uint8_t* data, std::size_t size);
// The game on the headless host from one of a few moments of a game (picked
// by the first byte), with rows around the screen rewritten by raw 32-bit
// values and a key script; up to 16 frames, ending after the first crash,
// invariants checked every frame (aborts on a broken one).
void game(const std::uint8_t* data, std::size_t size);
#if defined(SKARVEL_FUZZ_BOARD)
// A recording submitted to the board: read, held to the board's limits and
// replayed on the committed data, and what the board would keep of it.
void board(const std::uint8_t* data, std::size_t size);
#endif

// Aborts, saying what, when `ok` is false: an invariant is broken.
void check(bool ok, const char* what);

// A file in memory (a memfd) at a path of its own, holding each input in
// turn, so that a reader of files reads it as it reads any file.
class MemoryFile {
 public:
  explicit MemoryFile(const char* name);
  ~MemoryFile();
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  // Holds these bytes from now on; the path to read them at.
  const std::string& hold(const std::uint8_t* data, std::size_t size);

 private:
  int fd_;
  std::string path_;
};

}  // namespace fuzz
