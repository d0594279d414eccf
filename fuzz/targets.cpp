#include "fuzz/targets.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/kept_scores.h"
#include "app/settings.h"
#include "app/startup.h"
#include "game/form1.h"
#include "game/sprite_sheet.h"
#include "game/stages.h"
#include "host/headless_host.h"
#include "host/key_script.h"
#include "platform/canvas.h"
#include "platform/errors.h"
#include "platform/file_reader.h"
#include "tools/search/snapshot.h"
#include "tools/soak/invariants.h"

namespace fuzz {

namespace {

// One scratch working directory per process, made on first use and entered
// by every target (the game target works in folders of its own below it).
void enter_scratch_dir() {
  static const std::filesystem::path root = [] {
    std::string tmpl =
        (std::filesystem::temp_directory_path() / "skarvel-fuzz-XXXXXX")
            .string();
    if (mkdtemp(tmpl.data()) == nullptr) std::abort();
    return std::filesystem::path(tmpl);
  }();
  std::filesystem::current_path(root);
}

void write_file(const char* name, const void* data, std::size_t size) {
  std::FILE* f = std::fopen(name, "wb");
  if (f == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}

}  // namespace

MemoryFile::MemoryFile(const char* name) : fd_(memfd_create(name, 0)) {
  if (fd_ < 0) std::abort();
  path_ = "/proc/self/fd/" + std::to_string(fd_);
}

MemoryFile::~MemoryFile() { close(fd_); }

const std::string& MemoryFile::hold(const std::uint8_t* data,
                                    std::size_t size) {
  if (ftruncate(fd_, 0) != 0) std::abort();
  for (std::size_t done = 0; done < size;) {
    const ssize_t n =
        pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
    if (n <= 0) std::abort();
    done += static_cast<std::size_t>(n);
  }
  return path_;
}

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

namespace {

std::uint32_t read_u32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) |
         (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) |
         (static_cast<std::uint32_t>(p[3]) << 24);
}

// Blank pictures and sounds, so the game runs without any data file but the
// landscape.
void give_blank_assets(game::TForm1& f) {
  f.sprites = std::make_unique<platform::TBitmap>();
  f.sprites->Width = game::kSheetWidth;
  f.sprites->Height = game::kSheetHeight;
  f.sprites->pixels.assign(game::kSheetWidth * game::kSheetHeight,
                           platform::clBlack);
  f.digits = std::make_unique<platform::TBitmap>();
  f.digits->Width = 80;
  f.digits->Height = 9;
  f.digits->pixels.assign(80 * 9, 0x808080);
  for (auto* s : {&f.fire_sound, &f.bomb_sound, &f.hit_sound, &f.hit_obj_sound,
                  &f.dead_sound, &f.rocket_sound}) {
    *s = std::make_unique<platform::TMemoryStream>();
    (*s)->FileName = "x.wav";
    (*s)->bytes = {1};
  }
}

void invariants_of(const game::TForm1& f) {
  if (const char* broken = soak::broken_invariant(f)) check(false, broken);
}

}  // namespace

void landscape(const std::uint8_t* data, std::size_t size) {
  enter_scratch_dir();
  write_file("scape.txt", data, size);
  // One window for the whole run: every load overwrites all 15001 rows.
  static host::HeadlessHost host;
  static auto form = std::make_unique<game::TForm1>(host);
  try {
    form->load_landscape();
  } catch (const platform::EPlatformError&) {
  }
  check(form->ship_x == 50 && form->ship_y == 300, "ship start after a load");
  check(form->controls_on == 1, "controls on after a load");
}

void key_script(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  host::KeyScript script;
  std::string why;
  const bool ok = host::parse_key_script(text, script, why);
  // The file is read a piece at a time, lines across the pieces' edges.
  enter_scratch_dir();
  write_file("script.keys", data, size);
  host::KeyScript from_file;
  std::string file_why;
  const host::ScriptRead read =
      host::read_key_script("script.keys", from_file, file_why);
  check(read != host::ScriptRead::kCannotRead, "a regular file reads");
  if (size <= host::kMaxKeyScriptLine) {
    check(ok == (read == host::ScriptRead::kRead), "file and text agree");
    if (!ok) check(why == file_why, "the same error from file and text");
  }
  if (!ok) return;
  const std::vector<host::KeyHold> holds = script.holds.unpacked();
  const std::vector<host::PromptResult> prompts = script.prompts.unpacked();
  check(holds.size() == script.holds.size(), "every line unpacks");
  check(prompts.size() == script.prompts.size(), "every answer unpacks");
  if (read == host::ScriptRead::kRead) {
    check(from_file.holds.unpacked() == holds,
          "the file's lines as the text's");
    check(from_file.games == script.games, "the file's games");
    check(host::unfinished_recording(from_file) ==
              host::unfinished_recording(script),
          "the file's end as the text's");
  }
  // Written back as the recording writes them, they read back the same.
  std::string again;
  for (const host::KeyHold& h : holds) again += host::key_hold_line(h);
  for (const host::PromptResult& p : prompts) again += host::prompt_line(p);
  host::KeyScript back;
  check(host::parse_key_script(again, back, why), "written lines read back");
  check(back.holds.unpacked() == holds, "the same lines back");
  const std::vector<host::PromptResult> answers = back.prompts.unpacked();
  check(answers.size() == prompts.size(), "the same answers back");
  for (std::size_t k = 0; k < answers.size(); ++k) {
    check(answers[k].ok == prompts[k].ok && answers[k].text == prompts[k].text,
          "the same answer back");
  }
  // Played frame by frame, each line is in force from its frame on.
  host::KeyPlayer player;
  player.play(std::make_shared<const host::KeyTape>(std::move(script.holds)));
  for (std::size_t k = 0; k < holds.size() && k < 64; ++k) {
    const host::KeyHold* h = player.in_force(holds[k].frame);
    check(h != nullptr && *h == holds[k], "a line in force in its frame");
  }
}

void settings(const std::uint8_t* data, std::size_t size) {
  // Read as the game reads it: the file at its path, bounded in size, a
  // byte-order mark passed over.
  static MemoryFile file("settings.conf");
  const std::string& path = file.hold(data, size);
  std::vector<std::string> warnings;
  app::read_settings(path, warnings);
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::size_t lines =
      static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  check(warnings.size() <= lines, "at most one warning a line");
  for (const std::string& w : warnings) {
    // The file's name, the line, the reason and a quote of 80 characters
    // with every byte at most as \xHH.
    check(w.size() <= 600, "a warning of bounded length");
    for (unsigned char c : w) check(c >= 0x20 && c != 0x7F, "no control byte");
  }
  // The file's reading loses nothing of the text: its warnings are the
  // text's.
  if (size <= app::kMaxSettingsFile) {
    std::vector<std::string> from_text;
    app::parse_settings(text, path, from_text);
    check(from_text == warnings, "the file's warnings as the text's");
  }
}

void kept_table(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  app::ScoreTable table;
  std::string why;
  if (app::parse_score_table(text, table, why)) {
    check(table.size() == 8, "eight places");
    const std::string written = app::format_score_table(table);
    app::ScoreTable back;
    check(app::parse_score_table(written, back, why), "a table written reads");
    check(back == table, "the same table back");
  } else {
    check(!why.empty(), "a damaged table says why");
  }
  // The start-up's reading of the file, in a folder of its own.
  enter_scratch_dir();
  std::filesystem::remove_all("kept");
  std::filesystem::create_directory("kept");
  write_file("kept/hall-of-fame", data, size);
  static host::HeadlessHost host;
  static auto form = std::make_unique<game::TForm1>(host);
  std::ostringstream err;
  app::KeptScores kept("kept/hall-of-fame", err);
  kept.load(*form);
  for (int p = 1; p < 8; ++p) {
    check(form->hi_score[p] >= form->hi_score[p + 1], "a table best first");
  }
  // A new best entry saved through the file (over a damaged one set aside,
  // or beside one that cannot be read) reads back at the top.
  const std::int32_t best = form->hi_score[1];
  if (best == INT32_MAX) return;
  const std::string name = "Fuzz \\ \x01 z";
  if (!kept.place_named(best + 1, name)) return;
  std::string written, read_why;
  check(platform::read_regular_file("kept/hall-of-fame", app::kMaxKeptTable,
                                    written,
                                    read_why) == platform::FileRead::kRead,
        "a saved table reads");
  app::ScoreTable saved;
  check(app::parse_score_table(written, saved, why), "a saved table parses");
  check(saved.front() == std::make_pair(best + 1, name),
        "the saved entry at the top");
}

void bitmap(const std::uint8_t* data, std::size_t size) {
  // Read as the game reads its pictures: from a file, its head first and
  // then its rows a piece at a time.
  static MemoryFile file("picture.bmp");
  platform::TBitmap b;
  bool loaded = true;
  try {
    b.LoadFromFile(file.hold(data, size));
  } catch (const platform::EPlatformError&) {
    loaded = false;
  }
  // The same bytes in memory read the same.
  platform::TBitmap m;
  bool in_memory = true;
  try {
    m.LoadFromMemory(data, size);
  } catch (const platform::EPlatformError&) {
    in_memory = false;
  }
  check(loaded == in_memory, "the file reads as the bytes in memory");
  if (!loaded) {
    check(b.Empty() && b.pixels.empty(), "a refused bitmap is left empty");
    return;
  }
  check(b.Width == m.Width && b.Height == m.Height && b.pixels == m.pixels,
        "the same picture from the file and from memory");
  check(b.Width > 0 && b.Height > 0, "a loaded bitmap has a size");
  check(b.pixels.size() == static_cast<std::size_t>(b.Width) *
                               static_cast<std::size_t>(b.Height),
        "pixels match the size");
  // Draw it, stretched, to exercise the copy on odd sizes.
  platform::TCanvas c;
  c.CopyRect(platform::Rect(-3, -3, 700, 600), b,
             platform::Rect(-1, -1, b.Width + 2, b.Height + 2));
}

namespace {

// The game target plays from a handful of moments of one game on its own
// landscape (the start, shortly before each stage change, stage 3 with its
// enemies, the end of stage 6 with and without the base destroyed), made
// once per process. Each input picks one, rewrites rows around the screen
// and plays up to 16 frames from there: every part of the game is a short
// way from some start, and an input costs a few milliseconds.
constexpr int kFramesPerInput = 16;

// Flat and stepped ground, a roof in places and every kind of object, with
// the ship's line (y 312..337 at the start place) kept clear.
std::string base_landscape(int rows) {
  std::string text;
  for (int k = 1; k <= rows; ++k) {
    const int ground = 40 + (k / 50 % 4) * 15;
    const int roof = k / 400 % 3 == 1 ? (k / 25 % 4) * 20 : 0;
    static const int kCodes[] = {game::OBJ_TARGET,       game::OBJ_FUEL,
                                 game::OBJ_ROCKET,       game::OBJ_FLOATER_UP,
                                 game::OBJ_FLOATER_DOWN, game::OBJ_BASE};
    const int code = k % 37 == 0 ? kCodes[k / 37 % 6] : 0;
    text += std::to_string(ground) + " " + std::to_string(roof) + " " +
            std::to_string(code) + " " + std::to_string(code ? ground : 0) +
            "\r\n";
  }
  // Rows of zeros up to the last row the stages use, which a landscape file
  // must hold: what the rows past a shorter file read as.
  for (int k = rows + 1; k <= game::kRowsTheStagesUse; ++k)
    text += "0 0 0 0\r\n";
  return text;
}

struct Moment {
  std::int32_t scroll_pos;  // where the round is set up
  int stage;
  int lead;  // frames flown from there before the moment
  int mission_done;
};

struct GamePlay {
  host::HeadlessHost host;
  std::unique_ptr<game::TForm1> form;
  std::vector<search::GameSnapshot> moments;
  // Each moment's working directory. Its "scape.txt" holds the rows up to
  // a little past the moment, which is all an input gets to see, so that
  // the round set-ups after a crash read no more than that.
  std::vector<std::filesystem::path> dirs;
};

GamePlay& game_play() {
  static GamePlay* play = [] {
    auto* p = new GamePlay;
    const std::filesystem::path top = std::filesystem::current_path() / "game";
    p->host.clock_step = 1001;  // a crash flash in one pass
    p->form = std::make_unique<game::TForm1>(p->host);
    game::TForm1& f = *p->form;
    give_blank_assets(f);
    // Each event a few frames after its moment, well within an input: the
    // start, each stage change, the enemies of stage 3 and the end of stage
    // 6 with and without the base destroyed. A moment 8 frames before an
    // event at scroll position `at`, `lead` frames after the round set-up:
    auto before = [](std::int32_t at, int stage, int lead, int mission_done) {
      return Moment{at - 8 - lead, stage, lead, mission_done};
    };
    const std::int32_t after_stage_six =
        game::kStages[6].start + game::kStageSixLength + 1;
    const Moment moments[] = {
        {1, 1, 0, 0},
        before(game::kStages[2].start, 1, 13, 0),
        before(game::kStages[3].start, 2, 13, 0),
        {5900, 3, 100, 0},
        before(game::kStages[4].start, 3, 33, 0),
        before(game::kStages[5].start, 4, 13, 0),
        before(game::kStages[6].start, 5, 13, 0),
        before(after_stage_six, 6, 14, 1),
        before(after_stage_six, 6, 14, 0),
    };
    for (const Moment& m : moments) {
      p->dirs.push_back(top / std::to_string(p->dirs.size()));
      std::filesystem::create_directories(p->dirs.back());
      std::filesystem::current_path(p->dirs.back());
      const std::string text = base_landscape(
          std::min(game::kFileRows, m.scroll_pos + m.lead + 400));
      write_file("scape.txt", text.data(), text.size());
      for (int q = 1; q <= 8; ++q) f.hi_score[q] = 100 - 10 * q;
      f.lives = 3;
      f.score = 0;
      f.stage = m.stage;
      f.mission_done = m.mission_done;
      for (int e = 1; e <= 6; ++e) f.enemy_on[e] = 0;
      // The round is set up where the moment's lead begins, and the stage
      // table then put back as a game has it.
      f.stage_start = game::kStageStarts;
      f.stage_start[m.stage] = m.scroll_pos;
      f.start.Enabled = false;
      f.start.Visible = false;
      f.initialiseClick();
      f.stage_start = game::kStageStarts;
      p->host.frame = 0;
      p->host.frame_limit = m.lead;
      p->host.hold_now({});
      try {
        f.main_loopClick();
      } catch (const platform::EStopRun&) {
      }
      p->moments.push_back(search::GameSnapshot::capture(f, p->host));
    }
    return p;
  }();
  return *play;
}

}  // namespace

void game(const std::uint8_t* data, std::size_t size) {
  enter_scratch_dir();
  GamePlay& play = game_play();
  game::TForm1& f = *play.form;
  host::HeadlessHost& host = play.host;

  // Layout: a byte that picks the moment and the lives; a byte n, then n % 8
  // rows to rewrite, each a byte (the row, counted from 8 behind the screen's
  // first) and four raw 32-bit values; then the keys, one byte a frame
  // (six bits), repeated for the frames of the input.
  std::size_t pos = 0;
  const std::size_t pick = size > pos ? data[pos++] : 0;
  const std::size_t count = play.moments.size();
  play.moments[pick % count].restore(f, host);
  std::filesystem::current_path(play.dirs[pick % count]);
  // The same byte gives the lives left, as after that many crashes: the
  // hall of fame and the next game are a crash or two away.
  f.lives = static_cast<std::int32_t>(pick / count % 3) + 1;
  host.errors.clear();
  host.release_override();
  const std::size_t patches = size > pos ? data[pos++] % 8 : 0;
  for (std::size_t r = 0; r < patches && pos + 17 <= size; ++r, pos += 17) {
    const std::int64_t row =
        static_cast<std::int64_t>(f.scroll_pos) - 8 + data[pos];
    f.ground[row] = static_cast<std::int32_t>(read_u32(data + pos + 1));
    f.roof[row] = static_cast<std::int32_t>(read_u32(data + pos + 5));
    f.obj_code[row] = static_cast<std::int32_t>(read_u32(data + pos + 9));
    f.obj_height[row] = static_cast<std::int32_t>(read_u32(data + pos + 13));
  }
  const std::uint8_t* keys = data + pos;
  const std::size_t key_count = size - pos;
  static const int kKeys[6] = {host::VK_A,     host::VK_Z,      host::VK_SPACE,
                               host::VK_SHIFT, host::VK_RETURN, host::VK_TAB};
  const std::int64_t first = host.frame;
  host.frame_limit = first + kFramesPerInput;
  // Invariants at every frame boundary, and the frame's keys.
  host.on_frame = [&] {
    invariants_of(f);
    // An input ends with the frame after its first crash: the crash's
    // flashes and the round set-ups that follow it (also the hall of fame
    // and a new game's) are most of an input's cost, and the moments hold
    // the round starts already.
    if (host.frame > first + 1 && f.crashed == 1) throw platform::EStopRun();
    std::set<int> held;
    if (key_count > 0) {
      const std::uint8_t b =
          keys[static_cast<std::size_t>(host.frame - first - 1) % key_count];
      for (int k = 0; k < 6; ++k) {
        if (b & (1u << k)) held.insert(kKeys[k]);
      }
    }
    host.hold_now(std::move(held));
  };
  try {
    // The rest of the game in progress, as the start button's handler
    // would go on after its frame loop; then further games.
    if (!f.start.Visible) {
      f.main_loopClick();
      f.start.Enabled = true;
      f.start.Visible = true;
    }
    while (app::press_return(f) && f.start.Visible) {
      invariants_of(f);
    }
  } catch (const platform::EStopRun&) {
  }
  host.on_frame = nullptr;
  // The keys' set is left empty, as the next input finds it, so that an
  // input frees what it allocates.
  host.hold_now({});
  if (f.frames > 0) invariants_of(f);
}

}  // namespace fuzz
