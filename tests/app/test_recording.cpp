// Recorded games: what every key query answered and every prompt's answer go
// into a key script, and the simulator and the replaying host play it back
// to the same end, even where keys changed between two queries of a frame.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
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
// host, in the data folder, and hands back how they ended.
Ending record_games(const fs::path& file, std::ostream& err,
                    std::int64_t quit_at = 0) {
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
    auto form = app::create_main_window(recorder);
    app::mark_games(*form, recorder);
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
  }
  fs::current_path(home);
  return end;
}

// Two games are recorded once for the tests that replay them.
class Recorded : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testing_support::ScratchDir;
    file_ = dir_->path() / "game.keys";
    std::ostringstream err;
    played_ = new Ending(record_games(file_, err));
    EXPECT_EQ(err.str(), "");
  }
  static void TearDownTestSuite() {
    delete played_;
    delete dir_;
  }
  static testing_support::ScratchDir* dir_;
  static fs::path file_;
  static Ending* played_;
};

testing_support::ScratchDir* Recorded::dir_ = nullptr;
fs::path Recorded::file_;
Ending* Recorded::played_ = nullptr;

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
  testing_support::ScratchDir dir;
  const fs::path file = dir.path() / "cut.keys";
  std::ostringstream err;
  const Ending played = record_games(file, err, 150);
  const std::string text = slurp(file);
  EXPECT_NE(text.find("\nend 150\n"), std::string::npos) << text;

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
  testing_support::Game g;  // no landscape in its folder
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
  EXPECT_EQ(text.find("\nend "), std::string::npos) << text;
}

}  // namespace
