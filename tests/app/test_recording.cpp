// Recorded games: what every key query answered and every prompt's answer go
// into a key script, and the simulator and the replaying host play it back
// to the same end, even where keys changed between two queries of a frame.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/data_hash.h"
#include "app/launch.h"
#include "app/startup.h"
#include "host/headless_host.h"
#include "host/key_script.h"
#include "host/recording_host.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "tests/support/fixture.h"
#include "tools/sim/sim.h"

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Like a real keyboard under a player's fingers: it follows a key script,
// but by a fixed pseudo-random sequence some queries answer the other way,
// so a key changes between two queries of one frame.
class FickleHost : public host::HeadlessHost {
 public:
  bool key_down(int vk) override {
    const bool scripted = HeadlessHost::key_down(vk);
    seed_ = seed_ * 1103515245u + 12345u;
    return ((seed_ >> 16) % 9 == 0) ? !scripted : scripted;
  }

 private:
  std::uint32_t seed_ = 7;
};

struct Ending {
  std::string state;
  std::vector<platform::TColor> surface;
};

Ending ending_of(const game::TForm1& f, const host::HeadlessHost& h,
                 int games) {
  const platform::TColor* p = f.Canvas.data();
  return {sim::state_json(f, h, std::nullopt, games),
          std::vector<platform::TColor>(
              p, p + platform::TCanvas::kWidth * platform::TCanvas::kHeight)};
}

// Plays two games of bombing on the fickle keyboard through the recording
// host, in the data folder, and hands back how they ended. With `memory`,
// a recording into memory over it records the same games, and its text
// goes there.
Ending record_games(const fs::path& file, std::ostream& err,
                    std::int64_t quit_at = 0, std::string* memory = nullptr) {
  const fs::path home = fs::current_path();
  fs::current_path(SKARVEL_DATA_DIR);
  FickleHost keyboard;
  keyboard.clock_step = 50;
  std::vector<host::KeyHold> holds;
  std::string why;
  EXPECT_TRUE(host::parse_key_script(
      slurp(fs::path(SKARVEL_SOURCE_DIR) / "tests/replays/golden/"
                                           "hall_of_fame.keys"),
      holds, why));
  for (const host::KeyHold& h : holds) keyboard.hold_from(h);
  // A name with blanks, a comment sign, a backslash and letters beyond
  // ASCII; then a Cancel.
  keyboard.prompt_answers = {{true, " Zoë #1 \\ x "}, {false, "ignored"}};
  Ending end;
  {
    host::RecordingHost recorder(keyboard, file.string(), err, "1.2.3",
                                 app::data_hash(".").value_or(""));
    host::RecordingHost kept(recorder, err, "1.2.3",
                             app::data_hash(".").value_or(""));
    auto form = app::create_main_window(
        memory != nullptr ? static_cast<host::Host&>(kept) : recorder);
    app::mark_games(*form, recorder);
    if (memory != nullptr) app::mark_games(*form, kept);
    int games = 0;
    if (quit_at > 0) {
      keyboard.on_frame = [&] {
        if (keyboard.frame == quit_at) {
          end = ending_of(*form, keyboard, games);
          throw platform::EQuitRequested();
        }
      };
    }
    try {
      for (int g = 0; g < 2; ++g) {
        ++games;
        app::press_return(*form);
      }
      end = ending_of(*form, keyboard, games);
    } catch (const platform::EQuitRequested&) {
    }
    if (memory != nullptr) *memory = kept.text();
  }
  fs::current_path(home);
  return end;
}

// Two games are recorded once for the tests that replay them.
class Recorded : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new support::ScratchDir;
    file_ = dir_->path() / "game.keys";
    std::ostringstream err;
    memory_ = new std::string;
    played_ = new Ending(record_games(file_, err, 0, memory_));
    EXPECT_EQ(err.str(), "");
  }
  static void TearDownTestSuite() {
    delete played_;
    delete memory_;
    delete dir_;
  }
  static support::ScratchDir* dir_;
  static fs::path file_;
  static Ending* played_;
  static std::string* memory_;
};

support::ScratchDir* Recorded::dir_ = nullptr;
fs::path Recorded::file_;
Ending* Recorded::played_ = nullptr;
std::string* Recorded::memory_ = nullptr;

// The recording the window keeps in memory, for the player to save after a
// game, is the file --record writes, line for line.
TEST_F(Recorded, TheRecordingKeptInMemoryIsTheFileRecordWrites) {
  EXPECT_EQ(*memory_, slurp(file_));
  EXPECT_NE(memory_->find("game\n"), std::string::npos);
}

// The recording names the version and the data it was made on, and that is
// the data the replays below play on.
TEST_F(Recorded, NamesItsVersionAndData) {
  host::KeyScript script;
  std::string why;
  ASSERT_TRUE(host::parse_key_script(slurp(file_), script, why)) << why;
  EXPECT_EQ(script.version, "1.2.3");
  EXPECT_EQ(script.data_hash, app::data_hash(SKARVEL_DATA_DIR).value_or("?"));
  EXPECT_EQ(app::recording_data_problem(script, SKARVEL_DATA_DIR), "");
}

TEST_F(Recorded, TheSimulatorReplaysItExactly) {
  const fs::path& file = file_;
  const Ending& played = *played_;
  const std::string text = slurp(file);
  // Keys that changed inside a frame, both prompts and both games are in.
  EXPECT_NE(text.find("=+-"), std::string::npos);
  EXPECT_NE(text.find("=-+"), std::string::npos);
  EXPECT_NE(text.find("prompt ok \\x20Zoë\\x20\\x231\\x20\\\\\\x20x\\x20\n"),
            std::string::npos);
  EXPECT_NE(text.find("prompt cancel\n"), std::string::npos);
  EXPECT_NE(played.state.find("\"prompts\": 2"), std::string::npos);

  // No --name and no --games: the recording says it all.
  sim::Options opts;
  std::ostringstream out, sim_err;
  ASSERT_TRUE(sim::parse_args({"--data", SKARVEL_DATA_DIR, "--keys",
                               file.string(), "--clock-step", "50"},
                              opts, sim_err))
      << sim_err.str();
  sim::Result r = sim::run(opts, out, sim_err);
  ASSERT_EQ(r.exit_code, 0) << sim_err.str();
  const Ending replayed = ending_of(*r.form, *r.host, r.games_started);
  EXPECT_TRUE(replayed.state == played.state);
  EXPECT_TRUE(replayed.surface == played.surface);

  // The single answers matter: played by frames alone, the game ends
  // elsewhere.
  opts.keys = opts.script_keys->unpacked();
  opts.script_keys.reset();
  for (host::KeyHold& h : opts.keys) h.answers.clear();
  sim::Result coarse = sim::run(opts, out, sim_err);
  EXPECT_FALSE(
      ending_of(*coarse.form, *coarse.host, coarse.games_started).state ==
      played.state);
}

// The window's replay: the same answers through the replaying host over a
// host of its own, the games started by themselves.
TEST_F(Recorded, TheReplayHostPlaysTheSameGames) {
  const fs::path& file = file_;
  const Ending& played = *played_;
  const fs::path home = fs::current_path();
  host::KeyScript script;
  std::string why;
  ASSERT_TRUE(host::parse_key_script(slurp(file), script, why)) << why;
  EXPECT_EQ(script.games, 2);
  EXPECT_FALSE(script.end_frame);

  fs::current_path(SKARVEL_DATA_DIR);
  host::HeadlessHost screen;
  screen.clock_step = 50;
  // What the player presses and would answer is ignored.
  screen.hold_from(1, {host::VK_A, host::VK_RETURN});
  screen.default_answer = {true, "player"};
  host::ReplayHost replay(screen, script);
  auto form = app::create_main_window(replay);
  app::play_recorded_games(*form, replay);
  EXPECT_FALSE(replay.ended());
  EXPECT_EQ(screen.prompts, 0);
  Ending replayed = ending_of(*form, screen, replay.games());
  // The replay asked the screen host for no prompt: the recording answered.
  const std::string none = "\"prompts\": 0\n";
  ASSERT_NE(replayed.state.find(none), std::string::npos);
  replayed.state.replace(replayed.state.find(none), none.size(),
                         "\"prompts\": 2\n");
  EXPECT_TRUE(replayed.state == played.state);
  EXPECT_TRUE(replayed.surface == played.surface);
  form.reset();
  fs::current_path(home);
}

// A window closed in the middle of a game: the recording says where, and a
// replay stops there with the picture the window last showed.
TEST(Recording, CutShortAndReplayedToTheCut) {
  support::ScratchDir dir;
  const fs::path file = dir.path() / "cut.keys";
  std::ostringstream err;
  const Ending played = record_games(file, err, 150);
  const std::string text = slurp(file);
  EXPECT_TRUE(text.ends_with("\nend 150\n")) << text;

  sim::Options opts;
  std::ostringstream out, sim_err;
  ASSERT_TRUE(sim::parse_args({"--data", SKARVEL_DATA_DIR, "--keys",
                               file.string(), "--clock-step", "50"},
                              opts, sim_err));
  EXPECT_EQ(opts.frames, 149);
  sim::Result r = sim::run(opts, out, sim_err);
  EXPECT_TRUE(r.budget_used);
  EXPECT_TRUE(ending_of(*r.form, *r.host, 1).surface == played.surface);
}

// A game that a failing landscape ends is over, not cut short: the
// recording says nothing of an end.
TEST(Recording, AGameEndedByAnErrorIsNoCut) {
  support::Game g;  // no landscape in its folder
  const fs::path file = g.dir.path() / "failed.keys";
  std::ostringstream err;
  {
    host::RecordingHost recorder(g.host, file.string(), err);
    auto form = std::make_unique<game::TForm1>(recorder);
    app::mark_games(*form, recorder);
    EXPECT_TRUE(app::press_return(*form));
    EXPECT_EQ(g.host.errors.size(), 1u);
  }
  const std::string text = slurp(file);
  EXPECT_NE(text.find("\ngame\n"), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with("\ngame\nend\n")) << text;
}

// How a replay takes a recording by how it ends: finished (its end line),
// cut by a kill after a whole line, cut by a full disk inside a line, or
// cut before a game began; a key script that is no recording (no version
// line) reads as it always did.
TEST(Recording, ReplaysSayHowTheirRecordingEnded) {
  const std::string head = "# a recorded game\nversion 1.0.0\n";
  struct Case {
    const char* name;
    std::string text;
    std::string unfinished;  // what the replay says; "" for nothing
    std::string nothing;     // why there is nothing to replay; "" for some
    int holds;
  };
  const std::string cut_at_line_5 =
      "the recording was not finished: it ends at line 5 without its end "
      "line";
  const Case cases[] = {
      {"finished between games", head + "game\n5 A\n9 -\nend\n", "", "", 2},
      {"finished in a game", head + "game\n5 A\nend 30\n", "", "", 1},
      {"killed after a whole line", head + "game\n5 A\n9 -\n", cut_at_line_5,
       "", 2},
      {"a full disk inside a line", head + "game\n5 A\n9 RET",
       "the recording was not finished: its line 5 is cut short and left out",
       "", 1},
      {"a full disk inside a prompt's name",
       head + "game\n5 A\nprompt ok Zed\\x2", "its line 5 is cut short", "", 1},
      {"a full disk at the first byte", "", "", "it is empty", 0},
      {"a full disk inside the head", "# a recorded ga", "",
       "it holds no game, no keys and no prompt, only 1 line", 0},
      {"killed before a game began", head + "data " + std::string(64, 'a'),
       "it ends at line 3 without its end line", "only 3 lines", 0},
      {"a key script with no version line", "game\n5 A\n9 -", "", "", 2},
  };
  support::ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.write("r.keys", c.text);
    host::KeyScript from_text, from_file;
    std::string why;
    ASSERT_TRUE(host::parse_key_script(c.text, from_text, why)) << why;
    ASSERT_EQ(
        host::read_key_script((dir.path() / "r.keys").string(), from_file, why),
        host::ScriptRead::kRead)
        << why;
    for (const host::KeyScript* s : {&from_text, &from_file}) {
      const std::string said = host::unfinished_recording(*s);
      if (c.unfinished.empty()) {
        EXPECT_EQ(said, "");
      } else {
        EXPECT_NE(said.find(c.unfinished), std::string::npos) << said;
      }
      const std::string nothing = host::nothing_to_replay(*s);
      if (c.nothing.empty()) {
        EXPECT_EQ(nothing, "");
      } else {
        EXPECT_NE(nothing.find(c.nothing), std::string::npos) << nothing;
      }
      EXPECT_EQ(static_cast<int>(s->holds.size()), c.holds);
    }
  }
  // A cut line that does not read is refused where no version line says the
  // file is a recording, as before.
  host::KeyScript s;
  std::string why;
  EXPECT_FALSE(host::parse_key_script("game\n5 A\n9 RET", s, why));
  EXPECT_EQ(why, "line 3: unknown key 'RET'");
}

// A replay of an unfinished recording says so over the picture from the
// frame its keys end in: once, as that frame begins.
TEST(Recording, TheReplaySaysWhereItsKeysEnd) {
  support::Game g;
  g.write_landscape(support::flat_rows(15001, 20));
  host::KeyScript script;
  std::string why;
  ASSERT_TRUE(
      host::parse_key_script("version 1\ngame\n3 A\n7 SHIFT\n", script, why));
  host::ReplayHost replay(g.host, std::move(script));
  std::vector<std::int64_t> said_at;
  replay.on_keys_ended = [&] { said_at.push_back(g.host.frame + 1); };
  for (int k = 0; k < 12; ++k) replay.frame_begin();
  EXPECT_EQ(said_at, std::vector<std::int64_t>{8});
}

// A new file of a recording killed in the middle is removed when the next
// recording to the same file starts; one that another recording is writing
// now, and a finished one whose rename failed, are left alone.
TEST(Recording, NewFilesOfKilledRecordingsAreRemoved) {
  support::Game g;
  const fs::path file = g.dir.path() / "game.keys";
  g.dir.write("game.keys", "# the older recording\ngame\nend\n");
  g.dir.write("game.keys.new-kill01", "# killed\ngame\n5 A\n");
  g.dir.write("game.keys.new-empty1", "");
  g.dir.write("game.keys.new-kept01", "# finished\ngame\n5 A\nend 9\n");
  g.dir.write("game.keys.new-live01", "# being written\ngame\n");
  g.dir.write("other.keys.new-kill02", "# another file's\n");
  const int live = platform::open_file(file.string() + ".new-live01",
                                       O_RDONLY | O_CLOEXEC, 0);
  ASSERT_GE(live, 0);
  ASSERT_EQ(platform::lock_file(live, LOCK_EX), 0);
  std::ostringstream err;
  {
    host::RecordingHost recorder(g.host, file.string(), err);
    EXPECT_TRUE(recorder.recording());
  }
  platform::close_file(live);
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(g.dir.path())) {
    left.insert(e.path().filename().string());
  }
  EXPECT_EQ(left, (std::set<std::string>{"game.keys", "game.keys.new-kept01",
                                         "game.keys.new-live01",
                                         "other.keys.new-kill02"}));
  EXPECT_EQ(err.str(), "");
  EXPECT_TRUE(slurp(file).ends_with("\nend\n"));
}

// A recording that replaces an older one and cannot be renamed over it at
// the end is kept under its new name, and said where, on standard error
// and to the window's line.
TEST(Recording, ARecordingThatCannotBeRenamedIsKeptAndSaidWhere) {
  support::Game g;
  const fs::path file = g.dir.path() / "game.keys";
  g.dir.write("game.keys", "# the older recording\n");
  std::ostringstream err;
  std::vector<std::string> lines;
  {
    host::RecordingHost recorder(g.host, file.string(), err);
    recorder.on_failure = [&](const std::string& l) { lines.push_back(l); };
    recorder.game_started();
    // The older file becomes a folder that no rename may replace.
    fs::remove(file);
    fs::create_directory(file);
    g.dir.write("game.keys/inside", "");
  }
  std::vector<fs::path> kept;
  for (const auto& e : fs::directory_iterator(g.dir.path())) {
    if (e.path().filename().string().starts_with("game.keys.new-")) {
      kept.push_back(e.path());
    }
  }
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_TRUE(slurp(kept[0]).ends_with("\ngame\nend 0\n"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("was not finished"), std::string::npos);
  EXPECT_NE(lines[0].find("it is kept as " + kept[0].string()),
            std::string::npos)
      << lines[0];
  EXPECT_EQ(err.str(), "skarvel: " + lines[0] + "\n");
}

#ifndef _WIN32
// A full disk, played by a limit on the size of the files this process
// writes: where nothing reached the new file it is removed; where the disk
// filled inside a line, what was written replays as a recording cut there.
TEST(Recording, AFullDiskLeavesNoEmptyRecording) {
  support::Game g;
  g.host.hold_from(10, {host::VK_A});
  g.host.hold_from(20, {});
  g.host.hold_from(30, {host::VK_A});
  const std::string head =
      "# Skarvel 2002, a recorded game: replay it with skarvel --replay or "
      "skarvel-sim --keys\nversion 1.2.3\ngame\n10 A\n";
  for (const std::size_t room : {std::size_t{0}, head.size() + 2}) {
    SCOPED_TRACE(room);
    const fs::path file = g.dir.path() / ("full-" + std::to_string(room));
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Past the limit a write fails with EFBIG, as on a full disk.
      std::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{room, room};
      setrlimit(RLIMIT_FSIZE, &limit);
      std::ostringstream err;
      {
        host::RecordingHost recorder(g.host, file.string(), err, "1.2.3");
        recorder.game_started();
        for (int f = 1; f <= 40; ++f) {
          recorder.frame_begin();
          recorder.key_down(host::VK_A);
        }
      }
      _exit(err.str().find("cannot record to") != std::string::npos ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    if (room == 0) {
      EXPECT_FALSE(fs::exists(file));
      continue;
    }
    EXPECT_EQ(slurp(file), head + "20");
    host::KeyScript script;
    std::string why;
    ASSERT_EQ(host::read_key_script(file.string(), script, why),
              host::ScriptRead::kRead)
        << why;
    EXPECT_EQ(script.cut_line, 5);
    EXPECT_EQ(script.holds.size(), 1u);
    EXPECT_NE(
        host::unfinished_recording(script).find("its line 5 is cut short"),
        std::string::npos);
  }
}

#endif

}  // namespace
