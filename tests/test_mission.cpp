// The mission can be completed: the committed key script, found by
// skarvel-search on the committed data, flies all six stages, destroys the
// base and brings the game back to stage 1 with its score and all three
// lives. Also the search's own tools: the snapshot that lets it branch, the
// crash look-ahead it prunes with, and the scripts it writes.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/startup.h"
#include "tools/search/search.h"
#include "tools/search/snapshot.h"
#include "tools/sim/sim.h"

namespace {

// What skarvel-search reported for tests/replays/mission.keys; a new search
// (after the data changed) prints the new values.
constexpr std::int64_t kCompletionFrame = 14301;
constexpr std::int32_t kScore = 3279;
constexpr std::int32_t kLives = 3;

const char kScript[] = SKARVEL_SOURCE_DIR "/tests/replays/mission.keys";

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<sim::KeyHold> committed_keys() {
  std::vector<sim::KeyHold> keys;
  std::string why;
  EXPECT_TRUE(sim::parse_keys(slurp(kScript), keys, why)) << why;
  return keys;
}

// A game that has loaded the committed assets, for snapshots to go into.
struct Table {
  plat::HeadlessHost host;
  std::unique_ptr<game::TForm1> form;
  Table() {
    search::InDirectory in_data(SKARVEL_DATA_DIR);
    form = app::create_main_window(host);
  }
};

// The script names the data it was found on; a changed landscape or sprite
// sheet needs a new search, and says so before any replay is tried.
void expect_same_data(const std::string& script) {
  std::istringstream lines(script);
  std::string line;
  int named = 0;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string hash, data, name, print;
    if (!(words >> hash >> data >> name >> print) || hash != "#" ||
        data != "data") {
      continue;
    }
    ++named;
    EXPECT_EQ(search::file_fingerprint(SKARVEL_DATA_DIR "/" + name), print)
        << "data/" << name << " changed since tests/replays/mission.keys was "
        << "found: run skarvel-search again (see tools/search/main.cpp) and "
        << "update the figures at the top of this test";
  }
  EXPECT_EQ(named, 3) << "the script names no data";
}

TEST(Mission, TheCommittedScriptCompletesTheMission) {
  const std::string script = slurp(kScript);
  ASSERT_FALSE(script.empty()) << kScript;
  expect_same_data(script);
  if (HasFailure()) GTEST_SKIP() << "not replayed on changed data";

  sim::Options o;
  o.data_dir = SKARVEL_DATA_DIR;
  o.keys = committed_keys();
  o.frames = kCompletionFrame + 10;
  // Watched at the start of every frame: the first crash, and the frame in
  // which the mission count went up.
  std::int64_t first_crash = 0, completed_in = 0, stage_6_seen = 0;
  std::int32_t score_after = -1;
  o.on_frame = [&](game::TForm1& f, plat::HeadlessHost& h) {
    if (f.lives < 3 && first_crash == 0) first_crash = h.frame - 1;
    if (f.stage == 6 && stage_6_seen == 0) stage_6_seen = h.frame - 1;
    if (f.missions == 1 && completed_in == 0) {
      completed_in = h.frame - 1;
      score_after = f.score;
    }
  };
  std::ostringstream out, err;
  sim::Result r = sim::run(o, out, err);
  ASSERT_TRUE(r.form) << err.str();
  EXPECT_TRUE(r.budget_used);
  EXPECT_EQ(first_crash, 0) << "the ship crashed in frame " << first_crash;
  EXPECT_GT(stage_6_seen, 0);
  EXPECT_EQ(completed_in, kCompletionFrame);
  EXPECT_EQ(score_after, kScore);

  const game::TForm1& f = *r.form;
  EXPECT_EQ(f.missions, 1);
  EXPECT_EQ(f.stage, 1);
  EXPECT_EQ(f.scroll_pos, 11);  // ten frames into the second pass
  EXPECT_EQ(f.mission_done, 0);
  EXPECT_EQ(f.score, kScore);
  EXPECT_EQ(f.lives, kLives);
  EXPECT_EQ(f.controls_on, 1);
}

// A snapshot taken in the middle of a game and put into another form, one
// that has played a different game meanwhile, plays on exactly as the
// original: every variable, every pixel.
TEST(Mission, ASnapshotPlaysOnAsTheGameItWasTakenFrom) {
  const std::vector<sim::KeyHold> keys = committed_keys();
  search::GameSnapshot fresh;
  {
    search::InDirectory in_data(SKARVEL_DATA_DIR);
    fresh = search::fresh_game();
  }
  search::InDirectory in_data(SKARVEL_DATA_DIR);

  Table a;
  fresh.restore(*a.form, a.host);
  for (const sim::KeyHold& k : keys) a.host.hold_from(k.frame, k.keys);
  while (a.host.frame < 400) ASSERT_TRUE(a.form->frame());
  const search::GameSnapshot middle =
      search::GameSnapshot::capture(*a.form, a.host);

  Table b;
  fresh.restore(*b.form, b.host);
  for (const sim::KeyHold& k : keys) b.host.hold_from(k.frame, k.keys);
  while (b.host.frame < 250) ASSERT_TRUE(b.form->frame());
  middle.restore(*b.form, b.host);

  a.host.sounds.clear();
  while (a.host.frame < 800) {
    ASSERT_TRUE(a.form->frame());
    ASSERT_TRUE(b.form->frame());
  }
  EXPECT_GT(a.form->score, middle.score);  // things were hit on the way
  EXPECT_EQ(sim::state_json(*b.form, b.host), sim::state_json(*a.form, a.host));
  const std::size_t n = 640 * 512;
  EXPECT_TRUE(std::equal(a.form->Canvas.data(), a.form->Canvas.data() + n,
                         b.form->Canvas.data()));
  for (int row : {1, 500, 900, 15001}) {
    EXPECT_EQ(b.form->obj_code[row], a.form->obj_code[row]) << row;
    EXPECT_EQ(b.form->obj_height[row], a.form->obj_height[row]) << row;
  }
}

// The look-ahead says a frame crashes exactly when the game then crashes,
// for the ship lowered onto the flat ground of the first screen (its rim at
// y 410), held still or steered up or down.
TEST(Mission, CrashAheadAgreesWithTheGame) {
  search::InDirectory in_data(SKARVEL_DATA_DIR);
  const search::GameSnapshot fresh = search::fresh_game();
  Table t;
  int crashes = 0, safe = 0;
  for (int y = 350; y <= 390; y += 2) {
    for (search::Steer steer :
         {search::Steer::Hold, search::Steer::Up, search::Steer::Down}) {
      fresh.restore(*t.form, t.host);
      t.host.clock_step = 2000;  // one pass of the flash is enough here
      t.form->ship_y = y;
      const std::set<int> keys = search::keys_for(steer, 1, 6);
      const bool ahead = search::crash_ahead(*t.form, keys);
      t.host.hold_now(keys);
      t.form->frame();
      const bool crashed = t.form->lives < 3;
      EXPECT_EQ(ahead, crashed) << "ship_y " << y;
      (crashed ? crashes : safe) += 1;
    }
  }
  // The sweep reaches from open air into the ground.
  EXPECT_GT(crashes, 0);
  EXPECT_GT(safe, 0);
}

// What the search writes reads back as the same holds, comments and all, and
// the fire and bomb beat presses both keys for the first half of each beat.
TEST(Mission, ScriptsReadBackAndTheBeatAlternates) {
  const std::vector<sim::KeyHold> holds = {
      {1, {plat::VK_RETURN, plat::VK_TAB}},
      {4, {}},
      {7, {plat::VK_A, plat::VK_SHIFT, plat::VK_SPACE, plat::VK_Z}},
  };
  std::vector<sim::KeyHold> back;
  std::string why;
  ASSERT_TRUE(sim::parse_keys(
      search::script_text(holds, {"a header line", "data x 0123"}), back, why))
      << why;
  EXPECT_EQ(back, holds);

  for (std::int64_t frame = 1; frame <= 12; ++frame) {
    const std::set<int> k = search::keys_for(search::Steer::Up, frame, 6);
    const bool firing = (frame - 1) % 6 < 3;
    EXPECT_EQ(k.count(plat::VK_RETURN) == 1, firing) << frame;
    EXPECT_EQ(k.count(plat::VK_TAB) == 1, firing) << frame;
    EXPECT_EQ(k.count(plat::VK_A), 1u) << frame;
  }
}

}  // namespace
