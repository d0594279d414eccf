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
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/startup.h"
#include "tools/search/search.h"
#include "tools/search/snapshot.h"
#include "tools/sim/sim.h"

namespace {

// The committed completion scripts and what skarvel-search reported for
// them; a new search (after the data changed) prints the new values. Both
// were found at the pace their headers state: a person's (fire and bomb
// every 20 frames, steering held 16 or more) and a beginner's (30 and 24).
struct Committed {
  const char* file;
  std::int64_t completion_frame;
  std::int32_t score, lives;
  int fire_every, steer_hold;  // at least the pace it must keep
};
const Committed kCommitted[] = {
    {SKARVEL_SOURCE_DIR "/tests/replays/mission.keys", 14301, 3170, 3, 20, 16},
    {SKARVEL_SOURCE_DIR "/tests/replays/mission_beginner.keys", 14301, 3110, 3,
     30, 24},
};
const char* const kScript = kCommitted[0].file;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<sim::KeyHold> committed_keys(const char* file = kScript) {
  std::vector<sim::KeyHold> keys;
  std::string why;
  EXPECT_TRUE(sim::parse_keys(slurp(file), keys, why)) << why;
  return keys;
}

// A game that has loaded the committed assets, for snapshots to go into.
struct Table {
  host::HeadlessHost host;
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

TEST(Mission, TheCommittedScriptsCompleteTheMission) {
  for (const Committed& c : kCommitted) {
    SCOPED_TRACE(c.file);
    const std::string script = slurp(c.file);
    ASSERT_FALSE(script.empty()) << c.file;
    expect_same_data(script);
    if (HasFailure()) GTEST_SKIP() << "not replayed on changed data";

    sim::Options o;
    o.data_dir = SKARVEL_DATA_DIR;
    o.keys = committed_keys(c.file);
    o.frames = c.completion_frame + 10;
    // Watched at the start of every frame: the first crash, and the frame in
    // which the mission count went up.
    std::int64_t first_crash = 0, completed_in = 0, stage_6_seen = 0;
    std::int32_t score_after = -1;
    o.on_frame = [&](game::TForm1& f, host::HeadlessHost& h) {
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
    EXPECT_EQ(completed_in, c.completion_frame);
    EXPECT_EQ(score_after, c.score);

    const game::TForm1& f = *r.form;
    EXPECT_EQ(f.missions, 1);
    EXPECT_EQ(f.stage, 1);
    EXPECT_EQ(f.scroll_pos, 11);  // ten frames into the second pass
    EXPECT_EQ(f.mission_done, 0);
    EXPECT_EQ(f.score, c.score);
    EXPECT_EQ(f.lives, c.lives);
    EXPECT_EQ(f.controls_on, 1);
  }
}

// A person can play what the scripts play: each states its pace in its
// header, the pace is a person's at least, and the keys keep it up to the
// completion.
TEST(Mission, TheCommittedScriptsKeepTheirStatedPace) {
  for (const Committed& c : kCommitted) {
    SCOPED_TRACE(c.file);
    const std::optional<search::Pace> stated =
        search::stated_pace(slurp(c.file));
    ASSERT_TRUE(stated.has_value()) << "no pace line in the header";
    EXPECT_GE(stated->fire_every, c.fire_every);
    EXPECT_GE(stated->bomb_every, c.fire_every);
    EXPECT_GE(stated->steer_hold, c.steer_hold);
    const search::Pace kept =
        search::measure_pace(committed_keys(c.file), c.completion_frame);
    EXPECT_GE(kept.fire_every, stated->fire_every);
    EXPECT_GE(kept.bomb_every, stated->bomb_every);
    EXPECT_GE(kept.steer_hold, stated->steer_hold);
  }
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
         {search::Steer::kHold, search::Steer::kUp, search::Steer::kDown}) {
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
      {1, {host::VK_RETURN, host::VK_TAB}},
      {4, {}},
      {7, {host::VK_A, host::VK_SHIFT, host::VK_SPACE, host::VK_Z}},
  };
  std::vector<sim::KeyHold> back;
  std::string why;
  ASSERT_TRUE(sim::parse_keys(
      search::script_text(holds, {"a header line", "data x 0123"}), back, why))
      << why;
  EXPECT_EQ(back, holds);

  for (std::int64_t frame = 1; frame <= 12; ++frame) {
    const std::set<int> k = search::keys_for(search::Steer::kUp, frame, 6);
    const bool firing = (frame - 1) % 6 < 3;
    EXPECT_EQ(k.count(host::VK_RETURN) == 1, firing) << frame;
    EXPECT_EQ(k.count(host::VK_TAB) == 1, firing) << frame;
    EXPECT_EQ(k.count(host::VK_A), 1u) << frame;
  }
}

}  // namespace

namespace {

using host::VK_A;
using host::VK_RETURN;
using host::VK_SHIFT;
using host::VK_SPACE;
using host::VK_TAB;
using host::VK_Z;

// The pace is what a person feels: a key held down across a change of the
// other keys is one press, steering is the set of A, Z, Space and Shift
// whatever fire and bomb do, nothing held before the first line counts as a
// set of its own, and what changes after the last frame counts for nothing.
TEST(Mission, PaceIsMeasuredAsAPersonFeelsIt) {
  struct Case {
    const char* name;
    std::vector<sim::KeyHold> keys;
    std::int64_t last_frame;
    search::Pace pace;
  };
  const Case cases[] = {
      {"a beat of 20 with steering changes",
       {{1, {VK_RETURN, VK_TAB, VK_A}},
        {11, {VK_A}},
        {21, {VK_RETURN, VK_TAB, VK_A}},
        {25, {VK_RETURN, VK_TAB}},
        {31, {}},
        {41, {VK_RETURN, VK_TAB, VK_Z}},
        {51, {VK_Z}}},
       60,
       {20, 20, 16}},
      {"fire held through a change of steering is one press",
       {{1, {VK_RETURN, VK_A}}, {5, {VK_RETURN, VK_Z}}, {9, {}}},
       20,
       {0, 0, 4}},
      {"bomb on its own beat",
       {{1, {VK_TAB}}, {4, {}}, {10, {VK_TAB}}, {12, {}}, {40, {VK_TAB}}},
       50,
       {0, 9, 0}},
      {"sideways keys steer, the first set starts in frame 1",
       {{5, {VK_SHIFT, VK_RETURN}}, {10, {VK_SHIFT}}, {30, {VK_SPACE}}},
       40,
       {0, 0, 4}},
      {"a change after the last frame is not counted",
       {{1, {VK_A}}, {30, {}}, {31, {VK_Z}}},
       30,
       {0, 0, 29}},
  };
  for (const Case& c : cases) {
    const search::Pace p = search::measure_pace(c.keys, c.last_frame);
    EXPECT_EQ(p.fire_every, c.pace.fire_every) << c.name;
    EXPECT_EQ(p.bomb_every, c.pace.bomb_every) << c.name;
    EXPECT_EQ(p.steer_hold, c.pace.steer_hold) << c.name;
  }

  search::Options o;
  o.fire_period = 30;
  o.steer_hold = 24;
  const std::string text =
      search::script_text({{1, {}}}, {search::pace_line(o)});
  const std::optional<search::Pace> stated = search::stated_pace(text);
  ASSERT_TRUE(stated.has_value()) << text;
  EXPECT_EQ(stated->fire_every, 30);
  EXPECT_EQ(stated->bomb_every, 30);
  EXPECT_EQ(stated->steer_hold, 24);
  EXPECT_FALSE(search::stated_pace("# made by hand\n1 A\n").has_value());
}

// The search keeps the pace it is given: the best way it has when it stops
// presses fire and bomb on the beat and holds each steering long enough,
// and a person's pace is what it plays without being told.
TEST(Mission, TheSearchKeepsItsPace) {
  const search::Options person;
  EXPECT_EQ(person.fire_period, 20);
  EXPECT_EQ(person.steer_hold, 16);

  search::Options o;
  o.data_dir = SKARVEL_DATA_DIR;
  o.beam = 6;
  o.threads = 2;
  o.fire_period = 30;
  o.steer_hold = 24;
  o.frame_cap = 400;
  const search::Found found = search::find_mission(o);
  EXPECT_FALSE(found.ok);
  EXPECT_NE(found.failure.find("no completion by frame"), std::string::npos);
  ASSERT_FALSE(found.keys.empty());
  const search::Pace p = search::measure_pace(found.keys, o.frame_cap);
  EXPECT_EQ(p.fire_every, 30);
  EXPECT_EQ(p.bomb_every, 30);
  // It steered, and never sooner than the pace allows.
  EXPECT_GE(p.steer_hold, 24);
  EXPECT_EQ(p.steer_hold % o.segment, 0);
}

}  // namespace
