// Hostile data files: every file missing, empty, cut short, of the wrong kind
// or a directory in turn, and landscapes with extreme values. Each gives the
// message the game reports for it, or the game plays on; none crashes or
// hangs, and the invariants of play hold at every frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/startup.h"
#include "host/headless_host.h"
#include "platform/errors.h"
#include "platform/wav.h"
#include "tests/support/fixture.h"
#include "tools/soak/invariants.h"

namespace {

namespace fs = std::filesystem;
using support::Row;
using support::ScratchDir;

const char* const kFiles[] = {"sprites2.bmp", "numbers.bmp", "fire.wav",
                              "bomb.wav",     "hit.wav",     "hit_obj.wav",
                              "dead.wav",     "rocket.wav",  "scape.txt"};

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)),
                     std::istreambuf_iterator<char>());
}

// Start-up in the current directory as it stands, then one game of at most
// `frames` frames with the keys changing every few frames.
// The invariants are checked at the top of every frame.
struct Game {
  host::HeadlessHost host;
  std::unique_ptr<game::TForm1> form;
  bool budget_used = false;
  std::string broken;  // the first rule broken, with its frame
  void play(std::int64_t frames) {
    host.clock_step = 300;  // keeps each crash flash to a few passes
    host.frame_limit = frames;
    const int keys[] = {host::VK_A,     host::VK_Z,      host::VK_SHIFT,
                        host::VK_SPACE, host::VK_RETURN, host::VK_TAB};
    for (int fr = 1; fr <= frames; fr += 7) {
      host.hold_from(fr, {keys[(fr / 7) % 6], keys[(fr / 5) % 6]});
    }
    form = app::create_main_window(host);
    host.on_frame = [this] {
      const char* rule = soak::broken_invariant(*form);
      if (rule != nullptr && broken.empty()) {
        broken = std::string(rule) + " at frame " + std::to_string(host.frame);
      }
    };
    try {
      app::press_return(*form);
    } catch (const platform::EStopRun&) {
      budget_used = true;
    }
  }
  // The game ran: up to its frame budget, or to its end with start back.
  bool played() const {
    return form->frames > 0 && (budget_used || form->start.Visible);
  }
};

// A scratch directory holding a copy of every committed data file.
struct DataCopy {
  ScratchDir dir;
  DataCopy() {
    for (const char* f : kFiles) {
      fs::copy_file(fs::path(SKARVEL_DATA_DIR) / f, dir.path() / f);
    }
  }
};

enum class Damage { kMissing, kEmpty, kTruncated, kWrongKind, kDirectory };
const char* const kDamageNames[] = {"missing", "empty", "truncated",
                                    "wrong_kind", "directory"};

struct Case {
  std::string file;
  Damage damage;
  std::string error;  // the error box's text, or "" for none
};

// The rows the first third of the committed landscape holds, the last one
// cut in its line.
int truncated_rows() {
  const std::string whole = read_file(fs::path(SKARVEL_DATA_DIR) / "scape.txt");
  const std::string third = whole.substr(0, whole.size() / 3);
  const std::size_t last = third.rfind('\n');
  const bool partial =
      third.find_first_not_of(" \r\n", last == std::string::npos ? 0 : last) !=
      std::string::npos;
  return static_cast<int>(std::count(third.begin(), third.end(), '\r')) +
         (partial ? 1 : 0);
}

std::vector<Case> damage_cases() {
  std::vector<Case> cases;
  for (const char* f : kFiles) {
    const std::string name = f;
    const bool bmp = name.ends_with(".bmp");
    const bool scape = name == "scape.txt";
    const std::string open_error = "Cannot open file " + name + ".";
    const std::string bad_bitmap = "Bitmap image is not valid.";
    cases.push_back({name, Damage::kMissing,
                     scape ? std::string("File not found.") : open_error});
    // A landscape that ends before the rows the stages use is refused.
    const std::string too_short = " of the 14462 rows the stages need.";
    cases.push_back({name, Damage::kEmpty,
                     bmp     ? bad_bitmap
                     : scape ? "scape.txt holds 0" + too_short
                             : ""});
    cases.push_back({name, Damage::kTruncated,
                     bmp     ? bad_bitmap
                     : scape ? "scape.txt holds " +
                                   std::to_string(truncated_rows()) + too_short
                             : ""});
    cases.push_back({name, Damage::kWrongKind,
                     bmp     ? bad_bitmap
                     : scape ? "Invalid numeric input."
                             : ""});
    // Opening a directory works; reading it fails (EISDIR, 21).
    cases.push_back(
        {name, Damage::kDirectory, scape ? "I/O error 21." : open_error});
  }
  return cases;
}

class DamagedFile : public testing::TestWithParam<Case> {};

TEST_P(DamagedFile, GivesItsMessageOrPlaysOn) {
  const Case& c = GetParam();
  DataCopy data;
  const fs::path target = data.dir.path() / c.file;
  const std::string whole = read_file(target);
  switch (c.damage) {
    case Damage::kMissing:
      fs::remove(target);
      break;
    case Damage::kEmpty:
      data.dir.write(c.file, "");
      break;
    case Damage::kTruncated:
      data.dir.write(c.file, whole.substr(0, whole.size() / 3));
      break;
    case Damage::kWrongKind:
      // A sound where a picture or the landscape belongs, a picture for a
      // sound.
      data.dir.write(
          c.file,
          read_file(fs::path(SKARVEL_DATA_DIR) /
                    (c.file.ends_with(".wav") ? "numbers.bmp" : "fire.wav")));
      break;
    case Damage::kDirectory:
      fs::remove(target);
      fs::create_directory(target);
      break;
  }
  Game run;
  run.play(200);
  game::TForm1& f = *run.form;

  if (c.error.empty()) {
    EXPECT_TRUE(run.host.errors.empty()) << run.host.errors.front();
  } else {
    EXPECT_EQ(run.host.errors, std::vector<std::string>{c.error});
  }
  EXPECT_EQ(run.broken, "");

  if (c.file == "scape.txt") {
    if (c.error.empty()) {
      EXPECT_TRUE(run.played());
    } else {
      // The game ended at its first round set-up; start stays hidden.
      EXPECT_EQ(f.frames, 0);
      EXPECT_FALSE(f.start.Visible);
    }
    return;
  }
  // A picture or sound that failed leaves the hall of fame unfilled, and a
  // game still starts and plays.
  EXPECT_TRUE(run.played());
  EXPECT_EQ(f.hi_score[1], c.error.empty() ? 90 : 0);
  if (c.file.ends_with(".wav") && c.error.empty()) {
    const platform::TMemoryStream* s = nullptr;
    for (const auto* slot :
         {&f.fire_sound, &f.bomb_sound, &f.hit_sound, &f.hit_obj_sound,
          &f.dead_sound, &f.rocket_sound}) {
      if (*slot && (*slot)->FileName == c.file) s = slot->get();
    }
    ASSERT_NE(s, nullptr);
    platform::WavPcm pcm;
    if (c.damage == Damage::kEmpty) {
      // Nothing to play: it is never handed to the host.
      EXPECT_TRUE(s->Empty());
      for (const auto& played : run.host.sounds) {
        EXPECT_NE(played.name, c.file) << "frame " << played.frame;
      }
    } else if (c.damage == Damage::kWrongKind) {
      // Loaded as bytes; the window's player finds no sound in them.
      EXPECT_EQ(s->bytes.size(),
                read_file(fs::path(SKARVEL_DATA_DIR) / "numbers.bmp").size());
      EXPECT_FALSE(platform::ParseWav(s->bytes, pcm));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EachFile, DamagedFile,
                         testing::ValuesIn(damage_cases()),
                         [](const testing::TestParamInfo<Case>& p) {
                           std::string name =
                               p.param.file + "_" +
                               kDamageNames[static_cast<int>(p.param.damage)];
                           for (char& ch : name) {
                             if (ch == '.') ch = '_';
                           }
                           return name;
                         });

// Landscapes with values at the ends of the 32-bit range, roofs far below
// the ground, floaters that look behind row 1, unknown object codes: the
// game draws what it can, the rest falls outside the window, and it plays
// on without a message.
struct Extreme {
  const char* name;
  std::vector<Row> rows;
  // Odd rows get the other end of the range, so every step is a huge one.
  bool alternate = false;
  // Put behind 150 rows of plain ground, so the extremes come in from the
  // right and are painted column by column before they reach the ship.
  bool lead_in = true;
};

constexpr std::int32_t kMax = 2147483647;
constexpr std::int32_t kMin = -2147483647 - 1;

std::vector<Extreme> extremes() {
  return {
      {"highest_everything", std::vector<Row>(400, Row{kMax, kMax, 50, kMax}),
       true},
      {"lowest_everything", std::vector<Row>(400, Row{kMin, kMin, 31, kMin}),
       true},
      {"rising_rockets_at_the_top",
       std::vector<Row>(400, Row{kMin + 1, kMax, 31, kMax - 1}), true},
      {"floaters_at_the_top", std::vector<Row>(400, Row{100, 0, 40, kMax - 1}),
       false},
      {"objects_in_rows_1_to_5",
       {{100, 0, 40, 120},
        {100, 0, 41, 130},
        {100, 0, 40, 140},
        {100, 0, 41, 150},
        {100, 0, 30, 101}},
       false,
       false},
      {"huge_roof", std::vector<Row>(400, Row{300, 2000000000, 20, 301}),
       false},
      {"roof_below_the_ground", std::vector<Row>(400, Row{100, 450, 10, 100}),
       false},
      {"unknown_codes", std::vector<Row>(400, Row{60, 20, 99, 60}), false},
      {"negative_codes", std::vector<Row>(400, Row{60, 20, -10, -60}), true},
  };
}

class ExtremeLandscape : public testing::TestWithParam<Extreme> {};

TEST_P(ExtremeLandscape, PlaysOn) {
  DataCopy data;
  std::vector<Row> rows = GetParam().rows;
  if (GetParam().alternate) {
    for (std::size_t r = 1; r < rows.size(); r += 2) {
      for (auto& v : rows[r]) v = v == kMax ? kMin : v == kMin ? kMax : -v;
    }
  }
  if (GetParam().lead_in) {
    std::vector<Row> plain = support::flat_rows(150, 40);
    rows.insert(rows.begin(), plain.begin(), plain.end());
  }
  data.dir.write("scape.txt", support::landscape_text(rows));
  Game run;
  run.play(300);
  EXPECT_TRUE(run.host.errors.empty()) << run.host.errors.front();
  EXPECT_TRUE(run.played());
  EXPECT_EQ(run.broken, "");
}

INSTANTIATE_TEST_SUITE_P(Rows, ExtremeLandscape, testing::ValuesIn(extremes()),
                         [](const testing::TestParamInfo<Extreme>& p) {
                           return std::string(p.param.name);
                         });

}  // namespace
