// The simulator: its command line (run as the built program), its key
// scripts, the state it writes and the JSON that carries it, and whole runs
// through the in-process API.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/data_hash.h"
#include "tests/support/fixture.h"
#include "tools/sim/json.h"
#include "tools/sim/sim.h"

// POSIX leaves it to the program to declare environ. run_cli hands it to posix_spawn so that the
// child gets the test's own environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using sim::JsonValue;
using support::ScratchDir;

// Reads in binary mode, so bytes compare as written. A file that cannot be opened gives an empty
// string and no failure, so a test comparing two files must also check that they are not empty.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A data directory the game can run in: a black sprite sheet and digit
// strip, six small sounds and, unless left out, a short flat landscape.
void write_data(const fs::path& dir, bool landscape = true) {
  // The ASSERTs below leave only this helper when they fail: the test is marked failed but its
  // caller goes on.
  fs::create_directories(dir);
  platform::TBitmap sheet;
  sheet.Width = 500;
  sheet.Height = 48;
  // One entry for each pixel, row by row, so the count must stay equal to Width times Height (500
  // * 48 = 24000).
  sheet.pixels.assign(500 * 48, platform::clBlack);
  ASSERT_TRUE(sheet.SaveToFile((dir / "sprites2.bmp").string()));
  platform::TBitmap strip;
  strip.Width = 80;
  strip.Height = 9;
  strip.pixels.assign(80 * 9, platform::clBlack);
  ASSERT_TRUE(strip.SaveToFile((dir / "numbers.bmp").string()));
  for (const char* name : {"fire.wav", "bomb.wav", "hit.wav", "hit_obj.wav",
                           "dead.wav", "rocket.wav"}) {
    // Four letters and the file's own name, such as the 12 bytes "RIFFfire.wav". The content only
    // has to be non-empty: the state calls a sound with no bytes "empty", and the startup test
    // expects "loaded".
    std::ofstream(dir / name, std::ios::binary) << "RIFF" << name;
  }
  if (landscape) {
    std::ofstream(dir / "scape.txt", std::ios::binary)
        << support::landscape_text(support::flat_rows(400, 40));
  }
}

// What one run of the program left behind. The status stays -1 unless the child exited by itself,
// so a child killed by a signal or never started cannot pass for exit code 0, 1 or 2.
struct Cli {
  int status = -1;
  std::string out, err;
};

// Runs the built skarvel-sim in the current directory.
Cli run_cli(const std::vector<std::string>& args) {
  const std::string bin = SKARVEL_BINARY_DIR "/skarvel-sim";
  // The strings must all be in place before argv takes their addresses: adding to words afterwards
  // could move them and leave argv pointing at freed memory.
  std::vector<std::string> words = {bin};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  // The argument list of a new process ends at a null pointer, not at a count.
  argv.push_back(nullptr);

  // Files instead of pipes, so the child cannot stall on a full pipe while the test waits for it.
  // The names are fixed, so two calls must not run at the same time in one directory.
  const fs::path out = fs::current_path() / "cli.stdout";
  const fs::path err = fs::current_path() / "cli.stderr";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  Cli r;
  pid_t pid;
  // posix_spawn returns the error number itself, 0 for success, and does a plain start from the
  // path given, with no search through PATH.
  int spawned =
      posix_spawn(&pid, bin.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  EXPECT_EQ(spawned, 0) << "cannot start " << bin;
  // Without a child, pid was never set, so waiting on it must be avoided. An EXPECT and a return
  // stand here because ASSERT works only in functions returning void.
  if (spawned != 0) return r;
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  r.out = slurp(out);
  r.err = slurp(err);
  // Taken away again so that the scratch directory holds only what the test and the program put
  // there.
  fs::remove(out);
  fs::remove(err);
  return r;
}

// Parses a whole text as one JSON object. A failure is recorded with the parser's reason and the
// text, and the caller gets a default value to go on with, since a function with a result cannot
// use ASSERT.
JsonValue parse_state(const std::string& text) {
  std::string why;
  auto v = sim::parse_json(text, &why);
  EXPECT_TRUE(v.has_value()) << why << "\n" << text;
  EXPECT_TRUE(v && v->is(JsonValue::Kind::kObject));
  return v ? *v : JsonValue{};
}

// Fails under the variable's name if it is absent or not an integer. The -999999 is a number that
// no test here expects, so the caller's own comparison fails as well.
std::int64_t int_of(const JsonValue& state, const char* name) {
  const JsonValue* v = state.find(name);
  EXPECT_NE(v, nullptr) << name;
  auto n = v ? v->integer() : std::nullopt;
  EXPECT_TRUE(n.has_value()) << name;
  return n.value_or(-999999);
}

// An absent value comes back as false, which would satisfy a caller's EXPECT_FALSE. The
// expectation in here is what makes the test fail in that case.
bool bool_of(const JsonValue& state, const char* name) {
  const JsonValue* v = state.find(name);
  EXPECT_TRUE(v && v->is(JsonValue::Kind::kBool)) << name;
  return v && v->boolean;
}

// An absent list is recorded as a failure and comes back empty. An item that is no integer makes
// value() throw, which GoogleTest reports as a failure of the running test.
std::vector<std::int64_t> ints_of(const JsonValue& state, const char* name) {
  std::vector<std::int64_t> out;
  const JsonValue* v = state.find(name);
  EXPECT_TRUE(v && v->is(JsonValue::Kind::kArray)) << name;
  if (v == nullptr) return out;
  for (const JsonValue& item : v->items) out.push_back(item.integer().value());
  return out;
}

// Unlike ints_of, an item of the wrong kind is recorded and its text still added, so the positions
// of the later items stay right.
std::vector<std::string> strings_of(const JsonValue& state, const char* name) {
  std::vector<std::string> out;
  const JsonValue* v = state.find(name);
  EXPECT_TRUE(v && v->is(JsonValue::Kind::kArray)) << name;
  if (v == nullptr) return out;
  for (const JsonValue& item : v->items) {
    EXPECT_TRUE(item.is(JsonValue::Kind::kString)) << name;
    out.push_back(item.text);
  }
  return out;
}

// The table of a game nobody has scored in, best first. The state lists it from place 1, so item 0
// here is hi_score[1] in the game.
const std::vector<std::int64_t> kDefaultScores = {90, 80, 70, 60,
                                                  50, 40, 30, 20};
// Eight copies of the one name, one for each score above; with braces the arguments would mean a
// list of items instead.
const std::vector<std::string> kDefaultNames(8, "Tarskell");

// ---- The command line.

TEST(SimCli, BadArgumentsExitTwoWithUsage) {
  ScratchDir dir;
  // The first script fails on an unknown key in its second line, the second by going back from
  // frame 5 to frame 3. SimKeys tests the parser itself; here the point is that its refusal
  // reaches the exit status.
  dir.write("bad_key.txt", "1 A\n5 Q\n");
  dir.write("bad_order.txt", "5 A\n3 Z\n");
  // Unknown words, a missing value, values of the wrong form or range, and files or directories
  // that are not there. --name and --cancel exclude each other and are tried both ways round, so
  // the check may not depend on which comes first.
  const std::vector<std::vector<std::string>> cases = {
      {"--bogus"},
      {"stray"},
      {"--frames"},
      {"--frames", "ten"},
      {"--frames", "-1"},
      {"--games", "1.5"},
      {"--clock-step", "0"},
      {"--name", "Ann", "--cancel"},
      {"--cancel", "--name", "Ann"},
      {"--rows", "5"},
      {"--rows", "3:2"},
      {"--rows", "0:4"},
      {"--rows", "1:20002"},
      {"--rows", "a:b"},
      {"--keys", "absent.txt"},
      {"--keys", "bad_key.txt"},
      {"--keys", "bad_order.txt"},
      {"--data", "no_such_directory"},
  };
  for (const auto& args : cases) {
    std::string shown;
    for (const auto& a : args) shown += a + " ";
    SCOPED_TRACE(shown);
    Cli r = run_cli(args);
    // Status 2 is for a run refused before it plays, 1 for output that cannot be written
    // (UnwritableOutputExitsOne). Scripts calling the program can tell the two apart.
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("usage: skarvel-sim [--data DIR]"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.out, "");
  }
}

TEST(SimCli, FramesZeroPrintsTheStartupState) {
  ScratchDir dir;
  write_data(dir.path() / "data");
  // "-" sends the state to standard output. The whole of it is parsed as one JSON object below, so
  // the program may print nothing else there.
  Cli r = run_cli({"--data", "data", "--frames", "0", "--state", "-"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  JsonValue s = parse_state(r.out);

  EXPECT_EQ(ints_of(s, "hi_score"), kDefaultScores);
  EXPECT_EQ(strings_of(s, "hi_name"), kDefaultNames);
  // A budget of no frames still starts a game: no frame has run, yet `start` is already hidden.
  // With --games 0 no game starts and the button stays visible, as GamesZeroLeavesStartShown
  // checks.
  EXPECT_EQ(int_of(s, "frames"), 0);
  EXPECT_FALSE(bool_of(s, "start_visible"));
  EXPECT_TRUE(strings_of(s, "errors").empty());
  const JsonValue* assets = s.find("assets");
  ASSERT_NE(assets, nullptr);
  for (const char* name :
       {"sprites", "digits", "fire_sound", "bomb_sound", "hit_sound",
        "hit_obj_sound", "dead_sound", "rocket_sound"}) {
    const JsonValue* a = assets->find(name);
    ASSERT_NE(a, nullptr) << name;
    EXPECT_EQ(a->text, "loaded") << name;
  }
  // The first round is set up: the game variables of a fresh game.
  EXPECT_EQ(int_of(s, "lives"), 3);
  EXPECT_EQ(int_of(s, "scroll_pos"), 1);
  EXPECT_EQ(int_of(s, "fuel"), 495);
  EXPECT_EQ(ints_of(s, "stage_start"),
            (std::vector<std::int64_t>{1, 3001, 5501, 8001, 11001, 13301}));
}

// A key script that names its data plays only on that data: on other data
// the run stops before it plays and names both hashes, unless --force; a
// script naming the data it plays on gives the bytes of one naming none.
TEST(SimCli, AKeyScriptMadeOnOtherDataIsNotPlayed) {
  ScratchDir dir;
  write_data(dir.path() / "data");
  // Worked out from the directory just written, so a change to write_data needs no new hash here.
  const std::string ours = app::data_hash(dir.path() / "data").value();
  // As long as a real hash, so it is refused for not matching and not for its form.
  const std::string theirs(64, 'e');
  // Each stream is a temporary that closes at the end of its statement, so the script is complete
  // on disk before the program reads it.
  std::ofstream(dir.path() / "plain.keys") << "game\n1 Z\n";
  std::ofstream(dir.path() / "ours.keys")
      << "version 1.0.0\ndata " << ours << "\ngame\n1 Z\n";
  std::ofstream(dir.path() / "theirs.keys")
      << "data " << theirs << "\ngame\n1 Z\n";
  auto run = [](const char* keys, bool force = false) {
    // A coarse clock makes the crashes quick.
    std::vector<std::string> args = {"--data",   "data", "--keys",       keys,
                                     "--frames", "300",  "--clock-step", "1000",
                                     "--state",  "-"};
    if (force) args.push_back("--force");
    return run_cli(args);
  };
  // The run without a data line is the yardstick: the matching script and the forced one must both
  // give exactly its bytes.
  const Cli plain = run("plain.keys");
  ASSERT_EQ(plain.status, 0) << plain.err;
  const Cli named = run("ours.keys");
  EXPECT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(named.out, plain.out);

  const Cli other = run("theirs.keys");
  // Refused like a bad argument, with nothing on standard output. The message has to hold both
  // hashes, so the user can see which data the script wants and which it got.
  EXPECT_EQ(other.status, 2);
  EXPECT_EQ(other.out, "");
  EXPECT_NE(other.err.find(theirs), std::string::npos) << other.err;
  EXPECT_NE(other.err.find(ours), std::string::npos) << other.err;
  const Cli forced = run("theirs.keys", true);
  // --force lifts the refusal only: the same keys on the same data play the same game, whatever
  // hash the script names.
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(forced.out, plain.out);
}

// Two runs with the same arguments write the same bytes; the output files
// are taken relative to where the command runs, not to the data directory.
TEST(SimCli, SameArgumentsGiveTheSameBytes) {
  ScratchDir dir;
  write_data(dir.path() / "data");
  // Z and SHIFT held in frames 3 to 11, A alone from 12 to 19, and nothing from 20 to the end at
  // 30. The comment line must be skipped.
  dir.write("keys.txt", "# dive, then climb\n3 Z SHIFT\n12 A\n20 -\n");
  std::string state[2], shot[2];
  for (int k = 0; k < 2; ++k) {
    Cli r = run_cli({"--data", "data", "--keys", "keys.txt", "--frames", "30",
                     "--rows", "1:4", "--state", "state.json", "--screenshot",
                     "shot.bmp", "--clock-step", "3"});
    ASSERT_EQ(r.status, 0) << r.err;
    state[k] = slurp(dir.path() / "state.json");
    shot[k] = slurp(dir.path() / "shot.bmp");
    // Without this a second run that wrote nothing would leave the first run's files to be
    // compared with themselves.
    fs::remove(dir.path() / "state.json");
    fs::remove(dir.path() / "shot.bmp");
  }
  EXPECT_FALSE(fs::exists(dir.path() / "data" / "state.json"));
  EXPECT_EQ(state[0], state[1]);
  EXPECT_EQ(shot[0], shot[1]);
  // slurp gives an empty string for a missing file, and two missing screenshots would be equal.
  ASSERT_FALSE(shot[0].empty());
  // The two letters that open every BMP file.
  EXPECT_EQ(shot[0].substr(0, 2), "BM");

  JsonValue s = parse_state(state[0]);
  EXPECT_EQ(int_of(s, "frames"), 30);
  const JsonValue* rows = s.find("rows");
  ASSERT_TRUE(rows && rows->is(JsonValue::Kind::kArray));
  // Both ends of --rows count, so 1:4 is four rows, numbered from 1 as in the landscape.
  ASSERT_EQ(rows->items.size(), 4u);
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(int_of(rows->items[k], "row"), static_cast<std::int64_t>(k + 1));
    EXPECT_EQ(int_of(rows->items[k], "ground"), 40);
    EXPECT_EQ(int_of(rows->items[k], "roof"), 0);
  }
}

TEST(SimCli, UnwritableOutputExitsOne) {
  ScratchDir dir;
  // No --data is given below, so the program takes its data from the current directory, which is
  // the scratch directory.
  write_data(dir.path());
  for (const char* option : {"--state", "--screenshot"}) {
    SCOPED_TRACE(option);
    // With no game to play, the run goes straight on to writing its output. The missing parent
    // directory makes the path impossible to open.
    Cli r = run_cli({"--games", "0", option, "no_such_dir/out"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no_such_dir/out"), std::string::npos) << r.err;
    // The arguments were well formed, so the message names the path and leaves the usage text out.
    EXPECT_EQ(r.err.find("usage:"), std::string::npos) << r.err;
  }
}

// ---- Key scripts.

TEST(SimKeys, ScriptFormat) {
  using host::VK_A, host::VK_RETURN, host::VK_SHIFT, host::VK_SPACE,
      host::VK_TAB, host::VK_Z;
  std::vector<sim::KeyHold> holds;
  std::string why;
  ASSERT_TRUE(
      sim::parse_keys("# a comment line\n"
                      "\n"
                      "1 A   # up from the first frame\r\n"
                      "  7\tz shift SHIFT\n"
                      "9 -\n"
                      "12 RETURN TAB SPACE\n"
                      "100 -   # and nothing more",
                      holds, why))
      << why;
  // Keys stand in the order written and a repeated one is kept once: "z shift SHIFT" gives Z and
  // SHIFT.
  const std::vector<sim::KeyHold> want = {
      {1, {VK_A}}, {7, {VK_Z, VK_SHIFT}},
      {9, {}},     {12, {VK_RETURN, VK_TAB, VK_SPACE}},
      {100, {}},
  };
  EXPECT_EQ(holds, want);

  // An empty script is valid and replaces the five holds left from the script above; it does not
  // add to them.
  EXPECT_TRUE(sim::parse_keys("", holds, why));
  EXPECT_TRUE(holds.empty());

  // In turn: a frame that is no number, an unknown key, no keys at all, "-" mixed with a key on
  // either side, a frame before the last one, the same frame twice, a negative frame, a fraction,
  // and no space before the key.
  for (const char* bad : {"x A", "5 Q", "5", "5 - A", "5 A -", "5 A\n3 Z",
                          "5 A\n5 Z", "-1 A", "1.5 A", "5A"}) {
    SCOPED_TRACE(bad);
    // A refused script must leave the caller's holds alone, so one is put in beforehand and
    // counted afterwards.
    std::vector<sim::KeyHold> untouched = {{4, {VK_A}}};
    EXPECT_FALSE(sim::parse_keys(bad, untouched, why));
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(untouched.size(), 1u);
  }
}

// The held keys follow the script frame by frame, counted from 1.
TEST(SimKeys, HeldFromTheirFramesOn) {
  ScratchDir dir;
  write_data(dir.path());
  sim::Options opts;
  std::string why;
  ASSERT_TRUE(sim::parse_keys("3 SHIFT\n6 -\n9 A RETURN\n", opts.keys, why));
  opts.frames = 11;
  std::vector<std::set<int>> seen;
  // Called once in each frame. Comparing the host's frame with the number of calls so far shows
  // that none is skipped or repeated and that the first is 1.
  opts.on_frame = [&](game::TForm1&, host::HeadlessHost& host) {
    EXPECT_EQ(host.frame, static_cast<std::int64_t>(seen.size() + 1));
    seen.push_back(host.held());
  };
  std::ostringstream out, err;
  sim::Result r = sim::run(opts, out, err);
  EXPECT_EQ(r.exit_code, 0) << err.str();
  // The run ended because its 11 frames were used up, not because the games were over.
  EXPECT_TRUE(r.budget_used);
  EXPECT_EQ(r.form->frames, 11);

  const std::set<int> none, fwd = {host::VK_SHIFT},
                            up_fire = {host::VK_A, host::VK_RETURN};
  // Nothing in frames 1 and 2, SHIFT in 3..5, nothing in 6..8, then A RETURN.
  const std::vector<std::set<int>> want = {
      none, none, fwd, fwd, fwd, none, none, none, up_fire, up_fire, up_fire};
  EXPECT_EQ(seen, want);
  // The ship went forwards 4 pixels in each of three frames and up 2 in
  // each of the last three.
  EXPECT_EQ(r.form->ship_x, 50 + 3 * 4);
  // That makes (62, 294). RETURN, held in the same frames as A, does not move the ship.
  EXPECT_EQ(r.form->ship_y, 300 - 3 * 2);
}

// ---- Whole runs.

TEST(SimRun, GamesZeroLeavesStartShown) {
  ScratchDir dir;
  write_data(dir.path());
  sim::Options opts;
  // Frames are allowed but no game is, so the frame count stays 0 and the run ends without having
  // used its budget.
  opts.games = 0;
  opts.frames = 5;
  std::ostringstream out, err;
  sim::Result r = sim::run(opts, out, err);
  EXPECT_EQ(r.exit_code, 0) << err.str();
  // The result carries the state's JSON even though no state file was asked for.
  JsonValue s = parse_state(r.state);
  EXPECT_TRUE(bool_of(s, "start_visible"));
  EXPECT_TRUE(bool_of(s, "start_enabled"));
  EXPECT_EQ(int_of(s, "frames"), 0);
  EXPECT_EQ(int_of(s, "games"), 0);
  EXPECT_EQ(int_of(s, "lives"), 0);
  EXPECT_EQ(ints_of(s, "hi_score"), kDefaultScores);
  EXPECT_FALSE(r.budget_used);
}

// A game whose landscape cannot be read leaves `start` hidden, so the games
// after it never start.
TEST(SimRun, LandscapeFailureEndsTheRun) {
  ScratchDir dir;
  write_data(dir.path(), /*landscape=*/false);
  sim::Options opts;
  opts.games = 3;
  std::ostringstream out, err;
  sim::Result r = sim::run(opts, out, err);
  // An error the game shows its player is part of the run, not a failure of the simulator: it is
  // kept in the host's list and the exit code stays 0.
  EXPECT_EQ(r.exit_code, 0) << err.str();
  // Of the three games asked for only the first starts; the run has to end there and not wait for
  // a button that never returns.
  EXPECT_EQ(r.games_started, 1);
  EXPECT_EQ(r.host->errors, std::vector<std::string>{"File not found."});
  EXPECT_FALSE(r.form->start.Visible);
  EXPECT_EQ(r.form->frames, 0);
}

// The data directory is where the game opens its files; afterwards the
// caller is back where it was.
TEST(SimRun, DataDirectoryAndBack) {
  ScratchDir dir;
  write_data(dir.path() / "sub");
  sim::Options opts;
  opts.data_dir = "sub";
  opts.games = 0;
  std::ostringstream out, err;
  sim::Result r = sim::run(opts, out, err);
  EXPECT_EQ(r.exit_code, 0) << err.str();
  EXPECT_TRUE(r.host->errors.empty());
  // run must put the working directory back, or a relative path the caller uses afterwards would
  // be looked up inside "sub".
  EXPECT_EQ(fs::current_path(), dir.path());
}

// Diving into the ground costs a life each time; after the third the game is
// over, the hall of fame asks for a name when the score earns a place, and
// the next game starts by Return.
TEST(SimRun, GamesRunToTheirEndAndTheNameIsEntered) {
  struct Case {
    bool cancel;
    std::string name;
    std::string entered;
    int games;
  };
  const std::string long_name(300, 'x');
  // A name entered, a prompt cancelled although a name was given, and a name too long for the
  // field. The API accepts cancel and name together where the command line refuses them, and
  // cancel then wins.
  const Case cases[] = {
      {false, "Ann", "Ann", 2},
      {true, "Typed", "", 1},
      {false, long_name, long_name.substr(0, 255), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.substr(0, 8) + (c.cancel ? " cancel" : ""));
    ScratchDir dir;
    write_data(dir.path());
    sim::Options opts;
    opts.games = c.games;
    opts.cancel = c.cancel;
    opts.name = c.name;
    // Z from frame 1 with no later line: the ship dives in every life, which brings each game to
    // its end without a frame limit.
    opts.keys = {{1, {host::VK_Z}}};
    // The red flashing of a crash lasts a second of clock readings; big
    // steps keep it to a few passes.
    opts.clock_step = 1000;
    opts.on_frame = [](game::TForm1& f, host::HeadlessHost& host) {
      // The first game is given a score of 55 (shown 550), which earns
      // place 5; the second keeps 0 and earns nothing.
      if (host.frame == 1) f.score = 55;
    };
    std::ostringstream out, err;
    sim::Result r = sim::run(opts, out, err);
    ASSERT_EQ(r.exit_code, 0) << err.str();
    const game::TForm1& f = *r.form;
    EXPECT_EQ(r.games_started, c.games);
    EXPECT_TRUE(f.start.Visible);
    EXPECT_EQ(f.lives, 0);
    // In the case of two games the second ends with 0, below the lowest score in the table (20),
    // so it must not ask again.
    EXPECT_EQ(r.host->prompts, 1);
    // hi_score counts from 1. The 55 goes in at place 5, between the 60 that stays at 4 and the 50
    // that moves from 5 to 6.
    EXPECT_EQ(f.hi_score[4], 60);
    EXPECT_EQ(f.hi_score[5], 55);
    EXPECT_EQ(f.hi_name[5], c.entered);
    EXPECT_EQ(f.hi_score[6], 50);
    // The name is also kept as the player's own, cut to 255 characters like the table's, or empty
    // after a cancel.
    EXPECT_EQ(f.player_name, c.entered);
  }
}

TEST(SimRun, ScreenshotIsTheFinalSurface) {
  ScratchDir dir;
  write_data(dir.path());
  sim::Options opts;
  opts.frames = 4;
  opts.screenshot_file = "shot.bmp";
  std::ostringstream out, err;
  sim::Result r = sim::run(opts, out, err);
  ASSERT_EQ(r.exit_code, 0) << err.str();
  platform::TBitmap shot;
  shot.LoadFromFile("shot.bmp");
  ASSERT_EQ(shot.Width, platform::TCanvas::kWidth);
  ASSERT_EQ(shot.Height, platform::TCanvas::kHeight);
  // The file is read back and held against the surface the form still has after the run, pixel by
  // pixel, so both the drawing order and the BMP writing are covered.
  platform::TBitmap surface = r.form->Canvas.ToBitmap();
  EXPECT_EQ(shot.pixels, surface.pixels);
  // The flat ground's white rim is on it: not a blank picture.
  EXPECT_EQ(r.form->Canvas.GetPixel(100, 512 - 40 - 2), game::clWhite);
}

// ---- The state.

TEST(SimState, EveryVariableUnderItsName) {
  // The variables are set directly, with no game played, to values that are easy to tell apart, so
  // a field written under another's name shows up.
  support::Game g;
  game::TForm1& f = g.f();
  f.score = 12;
  f.lives = 2;
  f.ship_y = -7;
  f.player_name = "Bo";
  // The game's arrays count from 1 and the JSON lists from 0: shot_x[5] must come out as the fifth
  // and last item, and bomb_on[1] as the first.
  f.shot_x[5] = 33;
  f.bomb_on[1] = 1;
  f.enemy_y[6] = 99;
  // A quote, a line end and a byte that is not UTF-8 in one name, so the state stays valid JSON
  // only if its strings are escaped.
  f.hi_name[1] = "A\"\n\xff";
  f.ground[2] = 7;
  f.roof[3] = 4;
  f.obj_code[4] = 50;
  f.obj_height[4] = -9;
  // The three conditions an asset can be reported in: no object is "missing", an object without
  // content is "empty", and one left as the fixture made it is "loaded".
  f.sprites.reset();
  f.digits = std::make_unique<platform::TBitmap>();
  f.rocket_sound->bytes.clear();
  f.frames = 17;
  f.missions = 2;
  f.start.Visible = false;
  g.host.errors = {"File not found."};
  g.host.sounds = {{3, "fire.wav"}, {9, "hit.wav"}};
  g.host.prompts = 1;

  // Rows 2 to 4, both included, so three items come back and the first is row 2, not row 1.
  JsonValue s = parse_state(sim::state_json(f, g.host, std::make_pair(2, 4)));
  EXPECT_EQ(int_of(s, "score"), 12);
  EXPECT_EQ(int_of(s, "lives"), 2);
  EXPECT_EQ(int_of(s, "ship_y"), -7);
  EXPECT_EQ(s.find("player_name")->text, "Bo");
  EXPECT_EQ(ints_of(s, "shot_x"), (std::vector<std::int64_t>{0, 0, 0, 0, 33}));
  EXPECT_EQ(ints_of(s, "bomb_on"), (std::vector<std::int64_t>{1, 0, 0}));
  EXPECT_EQ(ints_of(s, "enemy_y").back(), 99);
  EXPECT_EQ(strings_of(s, "hi_name")[0], "A\"\n\xc3\xbf");  // Latin-1 y-umlaut
  EXPECT_EQ(int_of(s, "frames"), 17);
  EXPECT_EQ(int_of(s, "missions"), 2);
  EXPECT_FALSE(bool_of(s, "start_visible"));
  EXPECT_TRUE(bool_of(s, "start_enabled"));
  EXPECT_EQ(strings_of(s, "errors"),
            std::vector<std::string>{"File not found."});
  EXPECT_EQ(int_of(s, "prompts"), 1);
  // Every variable of the game and every counter of the tools is recorded.
#define NAME_OF(name, ...) #name,
  // The macro lists are the ones naming the game's variables and the tools' counters; NAME_OF
  // turns each entry into its name as a string. A variable added to a list is therefore asked for
  // here without a change to this test.
  for (const char* name :
       {GAME_SCALARS(NAME_OF) GAME_SLOTS(NAME_OF) TOOL_COUNTERS(NAME_OF)}) {
    EXPECT_NE(s.find(name), nullptr) << name;
  }
#undef NAME_OF

  const JsonValue* assets = s.find("assets");
  ASSERT_NE(assets, nullptr);
  EXPECT_EQ(assets->find("sprites")->text, "missing");
  EXPECT_EQ(assets->find("digits")->text, "empty");
  EXPECT_EQ(assets->find("fire_sound")->text, "loaded");
  EXPECT_EQ(assets->find("rocket_sound")->text, "empty");

  const JsonValue* sounds = s.find("sounds");
  ASSERT_TRUE(sounds && sounds->items.size() == 2);
  EXPECT_EQ(int_of(sounds->items[1], "frame"), 9);
  EXPECT_EQ(sounds->items[1].find("name")->text, "hit.wav");

  const JsonValue* rows = s.find("rows");
  ASSERT_TRUE(rows && rows->items.size() == 3);
  const JsonValue& r2 = rows->items[0];
  const JsonValue& r4 = rows->items[2];
  EXPECT_EQ(int_of(r2, "row"), 2);
  EXPECT_EQ(int_of(r2, "ground"), 7);
  EXPECT_EQ(int_of(rows->items[1], "roof"), 4);
  EXPECT_EQ(int_of(r4, "obj_code"), 50);
  EXPECT_EQ(int_of(r4, "obj_height"), -9);

  // Without --rows there is no list of rows.
  EXPECT_EQ(parse_state(sim::state_json(f, g.host)).find("rows"), nullptr);
}

TEST(SimState, PromptFieldHoldsAtMost255Characters) {
  // One character in two bytes, to tell a limit in characters from a limit in bytes.
  const std::string e_acute = "\xc3\xa9";
  struct Case {
    std::string typed, held;
  };
  const Case cases[] = {
      {"", ""},
      {"Ann", "Ann"},
      {std::string(255, 'x'), std::string(255, 'x')},
      {std::string(256, 'x'), std::string(255, 'x')},
      // Characters, not bytes: 254 letters and a two-byte letter fit.
      {std::string(254, 'x') + e_acute + "z", std::string(254, 'x') + e_acute},
      // A byte that is no UTF-8 counts as one character.
      {std::string(254, 'x') + "\xff\xfe", std::string(254, 'x') + "\xff"},
  };
  for (const Case& c : cases) {
    // The case with the two-byte letter is 257 bytes but 256 characters. The first 255 characters
    // are kept, which is 256 bytes, and only the z goes.
    EXPECT_EQ(sim::prompt_field_text(c.typed), c.held) << c.typed.size();
  }
}

// ---- JSON.

TEST(Json, StringsAreEscapedAndReadBack) {
  struct Case {
    std::string text, json, back;  // back: what reading it gives
  };
  // Texts with a zero byte inside are given their length, because a plain C string would end
  // there. The broken sequences fail as a whole, and each of their bytes is then escaped by
  // itself.
  const Case cases[] = {
      {"Tarskell", "\"Tarskell\"", "Tarskell"},
      {"a\"b\\c/", "\"a\\\"b\\\\c/\"", "a\"b\\c/"},
      {std::string("\n\r\t\x01\x1f\x7f", 6),
       "\"\\n\\r\\t\\u0001\\u001f\\u007f\"",
       std::string("\n\r\t\x01\x1f\x7f", 6)},
      {std::string("a\0b", 3), "\"a\\u0000b\"", std::string("a\0b", 3)},
      // Valid UTF-8 passes through: two, three and four bytes.
      {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",
       "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\"",
       "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"},
      // Other bytes stand for their Latin-1 characters.
      {"\xff", "\"\\u00ff\"", "\xc3\xbf"},
      {"\xc0\xaf", "\"\\u00c0\\u00af\"", "\xc3\x80\xc2\xaf"},  // overlong
      {"\xed\xa0\x80", "\"\\u00ed\\u00a0\\u0080\"",
       "\xc3\xad\xc2\xa0\xc2\x80"},  // a surrogate
      {"\xf4\x90\x80\x80", "\"\\u00f4\\u0090\\u0080\\u0080\"",
       "\xc3\xb4\xc2\x90\xc2\x80\xc2\x80"},  // past U+10FFFF
      {"\xe2\x82x", "\"\\u00e2\\u0082x\"", "\xc3\xa2\xc2\x82x"},  // cut short
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    std::string json = sim::json_string(c.text);
    EXPECT_EQ(json, c.json);
    auto v = sim::parse_json(json);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->text, c.back);
  }
}

TEST(Json, ReaderTakesValidTextOnly) {
  auto v = sim::parse_json(
      " {\"a\": [1, -2, 3.5e2, true, null], \"b\": {\"c\": "
      "\"\\u00e9\\ud83d\\ude00\"},"
      " \"big\": 9007199254740993} \n");
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->find("a")->items[1].integer(), -2);
  // 3.5e2 is worth 350 but is written with a fraction and an exponent, so it is not taken as an
  // integer.
  EXPECT_EQ(v->find("a")->items[2].integer(), std::nullopt);
  EXPECT_TRUE(v->find("a")->items[3].boolean);
  EXPECT_EQ(v->find("b")->find("c")->text, "\xc3\xa9\xf0\x9f\x98\x80");
  // This is 2^53 + 1, the first whole number a double cannot hold; read through a double it would
  // come back one less.
  EXPECT_EQ(v->find("big")->integer(), INT64_C(9007199254740993));

  // Nothing or half a value, stray and missing punctuation, malformed numbers, an unknown escape,
  // a raw control character, either half of a surrogate pair alone, a byte that is not UTF-8, and
  // text after the value.
  for (const char* bad :
       {"", "{", "[1,]", "{\"a\" 1}", "{\"a\":1,}", "01", "1.", "-", "nul",
        "\"\\x\"", "\"a\x01\"", "\"\\ud800\"", "\"\\udc00\"", "\"\xff\"", "1 2",
        "[1] x"}) {
    SCOPED_TRACE(bad);
    std::string why;
    EXPECT_FALSE(sim::parse_json(bad, &why).has_value());
    EXPECT_FALSE(why.empty());
  }
}

}  // namespace
