// A game on the headless host in a scratch working directory of its own, for
// tests that drive the real handlers. The directory holds whatever files the
// test writes (a small landscape, say); the form gets blank in-memory assets
// unless the test loads the real ones.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/form1.h"
#include "host/headless_host.h"

namespace support {

using Row = std::array<std::int32_t, 4>;  // ground, roof, obj_code, obj_height

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  void write(const std::string& name, const std::string& bytes) const;

 private:
  std::filesystem::path path_;
  std::filesystem::path old_cwd_;
};

// "scape.txt" text for these rows (CR LF line ends), and rows of zeros up to
// the last row the stages use, which is what a shorter file would read as
// if the game took one.
std::string landscape_text(const std::vector<Row>& rows);
// `count` rows of flat ground at `height`, no roof, no object.
std::vector<Row> flat_rows(int count, std::int32_t height);

struct Game {
  ScratchDir dir;  // the working directory while the Game lives
  host::HeadlessHost host;
  std::unique_ptr<game::TForm1> form;

  // A form with blank assets: a black 500 x 48 sprite sheet, a black 80 x 9
  // digit strip, six one-byte sounds named as the real files, the default
  // hall of fame. Nothing is read from disk.
  Game();
  // The same with the committed data files loaded by FormCreate.
  static std::unique_ptr<Game> with_real_assets();

  void write_landscape(const std::vector<Row>& rows) const {
    dir.write("scape.txt", landscape_text(rows));
  }
  game::TForm1& f() { return *form; }
};

// How many times the host has played the sound of this file name so far.
inline int count_sound(const host::HeadlessHost& h, const std::string& name) {
  int n = 0;
  for (const auto& s : h.sounds) n += s.name == name ? 1 : 0;
  return n;
}

}  // namespace support
