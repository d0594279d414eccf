/*
 * Sets up a game that a test can drive without touching the real working directory. ScratchDir
 * makes a temporary folder and moves the process into it, and Game builds a form on a headless
 * host inside that folder, with blank assets or with copies of the committed ones. The working
 * directory belongs to the whole process, so scratch folders that overlap must be undone in
 * reverse order.
 */
#include "tests/support/fixture.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "game/data_files.h"
#include "game/sprite_sheet.h"
#include "game/stages.h"
#include "platform/file_system.h"

namespace support {

ScratchDir::ScratchDir() {
  old_cwd_ = std::filesystem::current_path();
#ifdef _WIN32
  // Windows' C library has no mkdtemp: a folder under a name nobody else
  // takes, made where none was.
  for (int attempt = 0; path_.empty(); ++attempt) {
    unsigned char bytes[6];
    if (attempt == 100 || !platform::random_bytes(bytes, sizeof bytes)) {
      throw std::runtime_error("cannot make a scratch directory");
    }
    std::string name = "skarvel-test-";
    for (unsigned char b : bytes) name += "abcdefghijklmnopqrstuvwxyz"[b % 26];
    const auto dir = std::filesystem::temp_directory_path() / name;
    // create_directory returns false when the folder already exists; path_ then stays empty and
    // the loop tries another name, giving up after 100.
    if (std::filesystem::create_directory(dir)) path_ = dir;
  }
#else
  std::string tmpl =
      (std::filesystem::temp_directory_path() / "skarvel-test-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) {
    throw std::runtime_error("cannot make a scratch directory");
  }
  path_ = tmpl;
#endif
  // Last, once path_ is known: the temporary path above is worked out from the old directory.
  std::filesystem::current_path(path_);
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // Leaves the folder before removing it, as Windows won't delete a directory that is in use as
  // the current one.
  std::filesystem::current_path(old_cwd_, ec);
  std::filesystem::remove_all(path_, ec);
}

void ScratchDir::write(const std::string& name,
                       const std::string& bytes) const {
  // Binary mode keeps the CR LF ends of landscape_text() as they are on Windows too. The stream
  // closes on return, so the game can read the file right after.
  std::ofstream out(path_ / name, std::ios::binary);
  out << bytes;
}

std::string landscape_text(const std::vector<Row>& rows) {
  std::string s;
  s.reserve(rows.size() * 16);
  for (const Row& r : rows) {
    s += std::to_string(r[0]) + " " + std::to_string(r[1]) + " " +
         std::to_string(r[2]) + " " + std::to_string(r[3]) + "\r\n";
  }
  // Starts at the row after the last one given; a list that is already long enough gets no padding
  // and is not cut.
  for (std::size_t k = rows.size();
       k < static_cast<std::size_t>(game::kRowsTheStagesUse); ++k) {
    s += "0 0 0 0\r\n";
  }
  return s;
}

std::vector<Row> flat_rows(int count, std::int32_t height) {
  return std::vector<Row>(static_cast<std::size_t>(count),
                          Row{height, 0, 0, 0});
}

// The members' order matters: dir comes first, so the working directory is already the scratch
// folder when the form is made, and the form goes before the host it was given.
Game::Game() {
  form = std::make_unique<game::TForm1>(host);
  auto blank = [](int w, int h) {
    auto b = std::make_unique<platform::TBitmap>();
    b->Width = w;
    b->Height = h;
    b->pixels.assign(static_cast<std::size_t>(w) * h, platform::clBlack);
    return b;
  };
  form->sprites = blank(game::kSheetWidth, game::kSheetHeight);
  form->digits = blank(80, 9);
  auto sound = [](const char* name) {
    auto s = std::make_unique<platform::TMemoryStream>();
    s->FileName = name;
    s->bytes = {0};
    return s;
  };
  form->fire_sound = sound(game::kFireSoundFile);
  form->bomb_sound = sound(game::kBombSoundFile);
  form->hit_sound = sound(game::kHitSoundFile);
  form->hit_obj_sound = sound(game::kHitObjSoundFile);
  form->dead_sound = sound(game::kDeadSoundFile);
  form->rocket_sound = sound(game::kRocketSoundFile);
  // Places 1 to 8 get 90, 80 and so on down to 20.
  for (int p = 1; p <= 8; ++p) {
    form->hi_score[p] = 100 - 10 * p;
    form->hi_name[p] = "Tarskell";
  }
}

// Returned by pointer because a Game can't be copied or moved: its ScratchDir forbids it.
std::unique_ptr<Game> Game::with_real_assets() {
  auto g = std::make_unique<Game>();
  std::filesystem::path data = SKARVEL_DATA_DIR;
  for (const char* name : game::kDataFiles) {
    // A file that can't be copied is passed over here without an exception.
    std::error_code ec;
    std::filesystem::copy_file(
        data / name, g->dir.path() / name,
        std::filesystem::copy_options::overwrite_existing, ec);
  }
  // Replaces the blank form on the same host. The copies must be in place first, since FormCreate
  // loads the data files from the working directory.
  g->form = std::make_unique<game::TForm1>(g->host);
  g->form->FormCreate();
  return g;
}

}  // namespace support
