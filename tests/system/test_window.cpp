// The real window, seen from outside: the built game runs on a private X
// server, and the test finds its window, reads its caption and place, takes
// screenshots (also after resizing it), and closes it the way a window
// manager's close box does. Skips when the X tools are not installed or the
// game's data files are not there yet.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/canvas.h"
#include "sdl/host.h"
#include "tests/support/x11_session.h"

namespace {

namespace fs = std::filesystem;
using x11::Clock;
using Shot = x11::Picture;

std::string read_file(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

constexpr std::uint32_t kRed = 0xFF0000;
constexpr std::uint32_t kBlack = 0x000000;
constexpr std::uint32_t kWhite = 0xFFFFFF;

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string missing = x11::XSession::missing_tools();
    if (!missing.empty()) {
      GTEST_SKIP() << missing << "; the window is not tested";
    }
    for (const char* asset :
         {"sprites2.bmp", "numbers.bmp", "fire.wav", "bomb.wav", "hit.wav",
          "hit_obj.wav", "dead.wav", "rocket.wav"}) {
      if (!fs::exists(fs::path(SKARVEL_DATA_DIR) / asset)) {
        GTEST_SKIP() << "data/" << asset
                     << " is missing: the start-up would stop at its error "
                        "box, so the window is not tested";
      }
    }
    game_ = SKARVEL_BINARY_DIR "/skarvel";
    ASSERT_EQ(access(game_.c_str(), X_OK), 0) << game_ << " is not built";
    log_ = (fs::temp_directory_path() /
            ("skarvel-window-" + std::to_string(getpid()) + ".log"))
               .string();
    // A private X server on a display number it picks itself.
    x_ = std::make_unique<x11::XSession>();
    ASSERT_TRUE(x_->ok()) << "Xvfb did not report its display";
  }

  void TearDown() override {
    game_process_.stop();
    x_.reset();
    if (!log_.empty()) {
      if (HasFailure()) std::cerr << "game output:\n" << read_file(log_);
      fs::remove(log_);
    }
  }

  void start_game(const std::vector<std::string>& args = {}) {
    env_ = x_->game_environment();
    std::vector<std::string> argv = {game_};
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_TRUE(game_process_.start(argv, SKARVEL_DATA_DIR, env_, log_));
  }

  std::optional<std::string> xdotool(std::vector<std::string> args) {
    return x_->xdotool(std::move(args));
  }

  // The game's main window, once it is shown.
  std::string find_window() {
    return x_->wait_for_window("^Skarvel 2002$", std::chrono::seconds(30),
                               &game_process_);
  }

  // The main window of another game on the same display, once it is shown.
  std::string window_of(x11::Process& game) {
    std::string id;
    for (auto until = Clock::now() + std::chrono::seconds(30);
         id.empty() && Clock::now() < until && game.running();) {
      auto ids =
          xdotool({"search", "--all", "--onlyvisible", "--pid",
                   std::to_string(game.pid()), "--name", "^Skarvel 2002$"});
      if (ids && !ids->empty()) id = ids->substr(0, ids->find('\n'));
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return id;
  }

  // Screenshots until `ready` holds (the first pictures may come a moment
  // after the window is mapped or resized).
  template <typename Ready>
  std::optional<Shot> screenshot_when(const std::string& id, Ready ready) {
    std::optional<Shot> shot;
    auto until = Clock::now() + std::chrono::seconds(20);
    do {
      shot = x_->screenshot(id);
      if (shot && ready(*shot)) return shot;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (Clock::now() < until);
    return shot;
  }

  std::string game_, log_;
  std::vector<std::string> env_;
  std::unique_ptr<x11::XSession> x_;
  x11::Process game_process_;
};

// Where the 640 x 512 surface lies in a window of the given size, and the
// factor it is shown at.
struct Placement {
  int window_w, window_h;
  int left, top, factor;
};

// A surface pixel seen in the window: the middle of its scaled square.
std::uint32_t surface_pixel(const Shot& s, const Placement& p, int x, int y) {
  return s.at(p.left + x * p.factor + p.factor / 2,
              p.top + y * p.factor + p.factor / 2);
}

TEST_F(WindowTest, TitleScreenScaledThenReturnStartsAndCloseEndsTheGame) {
  start_game();
  const std::string id = find_window();
  ASSERT_FALSE(id.empty()) << "no window captioned \"Skarvel 2002\" appeared";

  EXPECT_EQ(xdotool({"getwindowname", id}).value_or(""), "Skarvel 2002\n");
  const std::string geometry = xdotool({"getwindowgeometry", id}).value_or("");
  // No scale asked for: the largest whole factor whose window fits the
  // screen (here all of it), centred.
  EXPECT_NE(geometry.find("Position: 0,0"), std::string::npos) << geometry;
  EXPECT_NE(geometry.find("Geometry: 1280x1024"), std::string::npos)
      << geometry;
  // The ship's icon, 64 pixels square, for the window manager and the task
  // bar.
  const std::string xprop = x11::find_program("xprop");
  if (!xprop.empty()) {
    setenv("DISPLAY", x_->display().c_str(), 1);
    const std::string icon =
        x11::output_of({xprop, "-id", id, "_NET_WM_ICON"}).value_or("");
    EXPECT_NE(icon.find("Icon (64 x 64)"), std::string::npos)
        << icon.substr(0, 80);
  }

  // The title picture (at (32, 16), cut to 545 x 449) and `start` (at
  // (264, 408), 139 x 25), first at the window's own size, twice the
  // picture's, then in smaller windows: sharp scaling to fill where the
  // picture does not fit twice (checked further down), a whole factor where
  // it does, the rest black.
  const Placement placements[] = {
      {1280, 1024, 0, 0, 2},
      {1000, 700, 62, 0, 0},
      {640, 512, 0, 0, 1},
  };
  for (const Placement& p : placements) {
    SCOPED_TRACE(std::to_string(p.window_w) + "x" + std::to_string(p.window_h));
    if (&p != &placements[0]) {
      // Moved into the corner first, so that the whole window is on the
      // screen and in the screenshot.
      ASSERT_TRUE(xdotool({"windowmove", id, "0", "0"}));
      ASSERT_TRUE(xdotool({"windowsize", id, std::to_string(p.window_w),
                           std::to_string(p.window_h)}));
    }
    // A surface pixel seen in the window: the middle of its scaled square.
    auto px = [&](const Shot& s, int x, int y) {
      return surface_pixel(s, p, x, y);
    };
    if (p.factor == 0) {
      // 875 x 700: enlarged twice, then smoothly down. Inside each area of
      // one colour the pixels are exact; the borders are black.
      const double k = 875.0 / 640.0;
      auto sharp = [&](const Shot& s, int x, int y) {
        return s.at(p.left + static_cast<int>((x + 0.5) * k),
                    p.top + static_cast<int>((y + 0.5) * k));
      };
      auto shot = screenshot_when(id, [&](const Shot& s) {
        return s.width == p.window_w && s.height == p.window_h &&
               sharp(s, 332, 26) == kRed &&
               sharp(s, 32 + 20, 16 + 10) == kBlack;
      });
      ASSERT_TRUE(shot) << "no screenshot of the window";
      EXPECT_EQ(sharp(*shot, 332, 26), kRed);
      EXPECT_EQ(sharp(*shot, 32 + 200, 16 + 20), kRed);
      EXPECT_EQ(sharp(*shot, 32 + 20, 16 + 10), kBlack);
      EXPECT_EQ(sharp(*shot, 270, 420), sdl::SdlLook::kGameFace);
      EXPECT_EQ(shot->at(30, 350), kBlack);
      EXPECT_EQ(shot->at(1000 - 30, 350), kBlack);
      int red = 0;
      for (int x = p.left; x < p.left + 875; ++x)
        red += shot->at(x, 30) == kRed;
      EXPECT_GT(red, 600) << "the band spans the picture's width";
      continue;
    }
    auto shot = screenshot_when(id, [&](const Shot& s) {
      return s.width == p.window_w && s.height == p.window_h &&
             px(s, 332, 26) == kRed &&
             px(s, 265, 409) == sdl::SdlLook::kGameLight;
    });
    ASSERT_TRUE(shot) << "no screenshot of the window";
    const Shot& s = *shot;
    ASSERT_EQ(s.width, p.window_w);
    ASSERT_EQ(s.height, p.window_h);

    // The red band: picture columns 59 .. 544 (cut there), rows 0 .. 34.
    EXPECT_EQ(px(s, 332, 26), kRed);
    EXPECT_EQ(px(s, 32 + 59, 16 + 10), kRed);
    EXPECT_EQ(px(s, 32 + 58, 16 + 10), kBlack);
    EXPECT_EQ(px(s, 32 + 544, 16 + 10), kRed);
    EXPECT_EQ(px(s, 32 + 545, 16 + 10), kBlack);
    EXPECT_EQ(px(s, 332, 16), kRed);
    EXPECT_EQ(px(s, 332, 15), kBlack);
    EXPECT_EQ(px(s, 332, 16 + 34), kRed);
    EXPECT_EQ(px(s, 332, 16 + 35), kBlack);

    // The push button: raised edges, a face of its own colour, a white
    // caption, and black around it.
    // `start` holds the focus: a dark outer line, then the raised frame.
    EXPECT_EQ(px(s, 264 + 1, 408 + 1), sdl::SdlLook::kGameLight);
    EXPECT_EQ(px(s, 264 + 137, 408 + 23), sdl::SdlLook::kGameDarkShadow);
    EXPECT_EQ(px(s, 263, 420), kBlack);
    EXPECT_EQ(px(s, 264 + 139, 420), kBlack);
    EXPECT_EQ(px(s, 334, 407), kBlack);
    EXPECT_EQ(px(s, 334, 408 + 25), kBlack);
    int face = 0, white = 0;
    for (int y = 408; y < 408 + 25; ++y) {
      for (int x = 264; x < 264 + 139; ++x) {
        face += px(s, x, y) == sdl::SdlLook::kGameFace;
        white += px(s, x, y) == kWhite;
      }
    }
    EXPECT_GT(face, 139 * 25 / 2) << "the button's face";
    EXPECT_GT(white, 40) << "the caption";
    // Outside the surface the window is black.
    if (p.left > 0) {
      EXPECT_EQ(s.at(p.left / 2, p.window_h / 2), kBlack);
      EXPECT_EQ(s.at(p.window_w - p.left / 2, p.window_h / 2), kBlack);
    }
  }

  // Return (the pointer over the window gives it the keyboard) starts a
  // game: `start` goes and the fuel gauge shows its green bar.
  const Placement& p = placements[std::size(placements) - 1];
  ASSERT_TRUE(xdotool({"mousemove", "--window", id, "10", "10"}));
  ASSERT_TRUE(xdotool({"key", "Return"}));
  auto game = screenshot_when(id, [&](const Shot& s) {
    return surface_pixel(s, p, 60, 44) == 0x00FF00;
  });
  ASSERT_TRUE(game) << "no screenshot of the window";
  EXPECT_EQ(surface_pixel(*game, p, 60, 44), 0x00FF00u) << "no game started";
  EXPECT_NE(surface_pixel(*game, p, 265, 409), sdl::SdlLook::kGameLight);

  // Closed in the middle of the game, the program still ends cleanly.
  ASSERT_TRUE(x_->request_close(id));
  auto status = game_process_.wait_for(std::chrono::seconds(20));
  ASSERT_TRUE(status) << "the game did not end after its window was closed";
  ASSERT_TRUE(WIFEXITED(*status)) << "the game was killed by a signal";
  EXPECT_EQ(WEXITSTATUS(*status), 0);
}

}  // namespace

namespace {

// The game started with this environment added, in the data directory; its
// output goes to `log`.
std::optional<int> run_game(const std::vector<std::string>& env,
                            const std::string& log, x11::Process& game,
                            std::chrono::seconds limit) {
  if (!game.start({SKARVEL_BINARY_DIR "/skarvel"}, SKARVEL_DATA_DIR, env,
                  log)) {
    return std::nullopt;
  }
  return game.wait_for(limit);
}

// A small screen with a panel along its top: a scale that does not fit is
// lowered to one that does, the player is told, and the window opens in the
// middle of the usable part.
TEST_F(WindowTest, AScaleTooLargeForTheScreenIsLowered) {
  x_ = std::make_unique<x11::XSession>(1366, 768);
  ASSERT_TRUE(x_->ok());
  ASSERT_TRUE(x_->set_work_area(0, 32, 1366, 736));
  start_game({"--scale", "2"});
  const std::string id = find_window();
  ASSERT_FALSE(id.empty());
  const std::string geometry = xdotool({"getwindowgeometry", id}).value_or("");
  EXPECT_NE(geometry.find("Position: 363,144"), std::string::npos) << geometry;
  EXPECT_NE(geometry.find("Geometry: 640x512"), std::string::npos) << geometry;
  ASSERT_TRUE(x_->request_close(id));
  ASSERT_TRUE(game_process_.wait_for(std::chrono::seconds(20)));
  EXPECT_EQ(read_file(log_),
            "skarvel: the window at scale 2 (1280 x 1024) does not fit the "
            "screen (1366 x 736 usable); it opens at scale 1\n");
}

TEST(WindowWithoutDisplay, SaysSoAndEndsWithStatusOne) {
  ASSERT_EQ(access(SKARVEL_BINARY_DIR "/skarvel", X_OK), 0);
  const std::string log =
      (fs::temp_directory_path() /
       ("skarvel-nodisplay-" + std::to_string(getpid()) + ".log"))
          .string();
  x11::Process game;
  // Empty values count as unset: no X display, no Wayland one, no
  // runtime folder for one, and no driver asked for.
  auto status = run_game(
      {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=", "XDG_RUNTIME_DIR=",
       "SDL_AUDIODRIVER=dummy", "ASAN_OPTIONS=detect_leaks=0"},
      log, game, std::chrono::seconds(30));
  const std::string out = read_file(log);
  fs::remove(log);
  ASSERT_TRUE(status) << "the game ran on without a display";
  ASSERT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 1);
  EXPECT_NE(out.find("No display"), std::string::npos) << out;
  // Only the game's own words: none of the display libraries' complaints.
  EXPECT_EQ(out.find("XDG_RUNTIME_DIR"), std::string::npos) << out;
}

// A recording made on other data stops before the window opens (so with no
// display at all), naming the recording's hash and this data's.
TEST(WindowWithoutDisplay, AReplayMadeOnOtherDataStopsBeforeTheWindow) {
  const fs::path dir = fs::temp_directory_path() /
                       ("skarvel-otherdata-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string theirs(64, 'e');
  std::ofstream(dir / "other.keys")
      << "version 0.1\ndata " << theirs << "\ngame\n1 Z\n";
  const std::string log = (dir / "log").string();
  x11::Process game;
  ASSERT_TRUE(
      game.start({SKARVEL_BINARY_DIR "/skarvel", "--replay",
                  (dir / "other.keys").string()},
                 SKARVEL_DATA_DIR,
                 {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=",
                  "SDL_AUDIODRIVER=dummy", "ASAN_OPTIONS=detect_leaks=0"},
                 log));
  auto status = game.wait_for(std::chrono::seconds(30));
  const std::string out = read_file(log);
  fs::remove_all(dir);
  ASSERT_TRUE(status);
  ASSERT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 1);
  EXPECT_NE(out.find("other data (data " + theirs + ", this data is "),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("No display"), std::string::npos) << out;
}

TEST_F(WindowTest, AWindowTheServerDestroysEndsTheGameCleanlyAndQuietly) {
  // The audio drivers are tried as on a player's machine; where there is no
  // sound device their libraries say nothing about it.
  env_ = x_->game_environment();
  for (std::string& e : env_) {
    if (e.rfind("SDL_AUDIODRIVER=", 0) == 0) e = "SDL_AUDIODRIVER=";
  }
  // The server cuts the game's connection (windowkill), or another program
  // destroys its window (windowclose).
  for (const char* how : {"windowkill", "windowclose"}) {
    SCOPED_TRACE(how);
    ASSERT_TRUE(game_process_.start({game_}, SKARVEL_DATA_DIR, env_, log_));
    const std::string id = find_window();
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(xdotool({how, id}));
    auto status = game_process_.wait_for(std::chrono::seconds(20));
    ASSERT_TRUE(status) << "the game did not end with its window";
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    const std::string out = read_file(log_);
    EXPECT_EQ(out.find("ALSA"), std::string::npos) << out;
  }
}

// Two games on one display with no window manager: the second takes the
// keyboard as its window shows (SDL gives it to every window it shows, to go
// back to no window after it), and once it is closed the keyboard is
// nowhere; no key would reach the first game again. A click on its window
// gives it the keyboard, and Return starts a game.
TEST_F(WindowTest, AClickGivesTheWindowTheKeyboardASecondGameTookAway) {
  start_game();
  const std::string id = find_window();
  ASSERT_FALSE(id.empty());
  x11::Process second;
  ASSERT_TRUE(second.start({game_}, SKARVEL_DATA_DIR, env_, ""));
  const std::string other = window_of(second);
  ASSERT_FALSE(other.empty()) << "the second game shows no window";
  ASSERT_TRUE(x_->request_close(other));
  ASSERT_TRUE(second.wait_for(std::chrono::seconds(20)));
  // A click beside the start button, then Return.
  ASSERT_TRUE(xdotool({"mousemove", "--window", id, "10", "10", "click", "1"}));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(xdotool({"key", "Return"}));
  auto game = screenshot_when(id, [](const Shot& s) {
    return x11::SurfaceView::of(s).at(s, 60, 44) == 0x00FF00;
  });
  ASSERT_TRUE(game) << "no screenshot of the window";
  EXPECT_EQ(x11::SurfaceView::of(*game).at(*game, 60, 44), 0x00FF00u)
      << "Return reached no game";
}

// A second game opened while the first plays takes the keyboard, and the
// first pauses at its frame's end: its picture stands still under
// "Paused" and the keys that go on, so that a player sees why it stopped,
// never a game frozen in its first frames with nothing said. The second,
// waiting on its title for events, shows its own title and button, not what
// lay on the screen under it. Once the first has the keyboard back, P lets
// its game go on.
TEST_F(WindowTest, ASecondGameOpenedInPlayPausesTheFirstWhereItIsSeen) {
  start_game();
  const std::string id = find_window();
  ASSERT_FALSE(id.empty());
  auto title = [](const Shot& s) {
    const auto v = x11::SurfaceView::of(s);
    return v.at(s, 332, 26) == kRed &&
           v.at(s, 270, 420) == sdl::SdlLook::kGameFace;
  };
  ASSERT_TRUE(screenshot_when(id, title).has_value());
  ASSERT_TRUE(xdotool({"key", "Return"}));
  auto playing = screenshot_when(id, [](const Shot& s) {
    return x11::SurfaceView::of(s).at(s, 60, 44) == 0x00FF00;
  });
  ASSERT_TRUE(playing &&
              x11::SurfaceView::of(*playing).at(*playing, 60, 44) == 0x00FF00u)
      << "Return started no game";

  x11::Process second;
  ASSERT_TRUE(second.start({game_}, SKARVEL_DATA_DIR, env_, ""));
  const std::string other = window_of(second);
  ASSERT_FALSE(other.empty()) << "the second game shows no window";
  auto second_title = screenshot_when(other, title);
  ASSERT_TRUE(second_title && title(*second_title))
      << "the second game's window does not show its title";

  // Keys listed in grey under the word, in the middle of the picture.
  auto paused = [](const Shot& s) {
    const auto v = x11::SurfaceView::of(s);
    int keys = 0;
    for (int y = 268; y < 310; ++y) {
      for (int x = 100; x < 540; ++x) keys += v.at(s, x, y) == 0xC8C8C8u;
    }
    return keys > 300;
  };
  ASSERT_TRUE(x_->request_close(other));
  ASSERT_TRUE(second.wait_for(std::chrono::seconds(20)));
  auto held = screenshot_when(id, paused);
  ASSERT_TRUE(held && paused(*held))
      << "the first game stopped without \"Paused\" on its window";
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  auto later = x_->screenshot(id);
  ASSERT_TRUE(later);
  EXPECT_TRUE(later->pixels == held->pixels) << "the paused game went on";

  ASSERT_TRUE(xdotool({"mousemove", "--window", id, "10", "10", "click", "1"}));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(x_->tap("p"));
  auto going = screenshot_when(id, [&](const Shot& s) {
    return !paused(s) && s.pixels != held->pixels;
  });
  ASSERT_TRUE(going);
  EXPECT_FALSE(paused(*going)) << "P did not let the first game go on";
}

// A sound device that has stopped taking sound (here SDL's file driver
// writing into a pipe nobody reads, as a driver with a full buffer blocks)
// holds the device's thread in its write; closing the device would wait for
// it. The game ends with its window all the same.
TEST_F(WindowTest, TheGameEndsWithItsWindowWhateverItsSoundDeviceDoes) {
  const fs::path pipe =
      fs::temp_directory_path() / ("skarvel-sound-" + std::to_string(getpid()));
  fs::remove(pipe);
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // Open for reading, never read: the game's writes fill the pipe and stop.
  const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  env_ = x_->game_environment();
  for (std::string& e : env_) {
    if (e.rfind("SDL_AUDIODRIVER=", 0) == 0) e = "SDL_AUDIODRIVER=disk";
  }
  env_.push_back("SDL_DISKAUDIOFILE=" + pipe.string());
  ASSERT_TRUE(game_process_.start({game_}, SKARVEL_DATA_DIR, env_, log_));
  const std::string id = find_window();
  ASSERT_FALSE(id.empty());
  // A second of sound is more than the pipe holds.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  ASSERT_TRUE(x_->request_close(id));
  auto status = game_process_.wait_for(std::chrono::seconds(10));
  close(reader);
  fs::remove(pipe);
  ASSERT_TRUE(status) << "the game waited for its sound device";
  ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
  EXPECT_EQ(WEXITSTATUS(*status), 0);
}

// However the game ends in the middle of a recorded game (a signal, the
// window closed, the display gone), the recording gets its end line, so that
// it replays the game as far as it was played. An existing recording is
// replaced only when the new one is finished.
TEST_F(WindowTest, EveryEndingOfARecordedGameWritesItsEndLine) {
  const fs::path dir = fs::temp_directory_path() /
                       ("skarvel-endings-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const char* const endings[] = {"SIGTERM", "SIGINT", "SIGHUP", "closed",
                                 "display gone"};
  for (const std::string how : endings) {
    SCOPED_TRACE(how);
    const fs::path file = dir / "game.keys";
    std::ofstream(file) << "# an older recording\n";
    env_ = x_->game_environment();
    ASSERT_TRUE(game_process_.start(
        {game_, "--data", SKARVEL_DATA_DIR, "--record", file.string()},
        dir.string(), env_, log_));
    const std::string id = find_window();
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(xdotool({"mousemove", "--window", id, "10", "10"}));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    // The game runs for a moment; the older recording stays meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_EQ(read_file(file.string()), "# an older recording\n");
    if (how == "closed") {
      ASSERT_TRUE(x_->request_close(id));
    } else if (how == "display gone") {
      ASSERT_TRUE(xdotool({"windowkill", id}));
    } else {
      kill(game_process_.pid(), how == "SIGTERM"  ? SIGTERM
                                : how == "SIGINT" ? SIGINT
                                                  : SIGHUP);
    }
    auto status = game_process_.wait_for(std::chrono::seconds(20));
    ASSERT_TRUE(status) << "the game did not end";
    EXPECT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
    const std::string recording = read_file(file.string());
    EXPECT_NE(recording.find("\ngame\n"), std::string::npos) << recording;
    const std::size_t end = recording.rfind("\nend ");
    if (end == std::string::npos) {
      ADD_FAILURE() << "no end line: " << recording;
      fs::remove_all(dir);
      fs::create_directories(dir);
      continue;
    }
    EXPECT_EQ(recording.find('\n', end + 1), recording.size() - 1)
        << "the end line is not the last";
    // Nothing but the recording is left beside it.
    EXPECT_EQ(
        std::distance(fs::directory_iterator(dir), fs::directory_iterator()),
        1);
  }
  fs::remove_all(dir);
}

// A replay whose recording holds no answer for the table's prompt (a
// board's recording of a game whose name was never typed) asks the one
// watching nothing: the name is left empty, as the simulator leaves it,
// the replay ends on the simulator's picture of the table, and the line at
// its foot says the recording had no name.
TEST_F(WindowTest, AReplayWithoutANameAsksNothingAndSaysSo) {
  const fs::path dir = fs::temp_directory_path() /
                       ("skarvel-no-name-" + std::to_string(getpid()));
  fs::create_directories(dir);
  // The first of the board's two short games: it earns a place.
  std::ifstream two(fs::path(SKARVEL_SOURCE_DIR) / "tests" / "fixtures" /
                    "board" / "short_game.keys");
  std::string line, first = "game\n";
  while (std::getline(two, line)) {
    if (!line.empty() && line[0] >= '1' && line[0] <= '9' &&
        std::atol(line.c_str()) <= 297) {
      first += line + "\n";
    }
  }
  const fs::path keys = dir / "first.keys";
  std::ofstream(keys) << first;
  const fs::path shot = dir / "sim.bmp";
  const auto state = x11::output_of(
      {SKARVEL_BINARY_DIR "/skarvel-sim", "--data", SKARVEL_DATA_DIR, "--keys",
       keys.string(), "--screenshot", shot.string(), "--state", "-"},
      std::chrono::seconds(60));
  ASSERT_TRUE(state) << "the simulator did not replay the recording";
  ASSERT_NE(state->find("\"prompts\": 1"), std::string::npos) << *state;
  platform::TBitmap sim;
  sim.LoadFromFile(shot.string());
  ASSERT_EQ(sim.Width, 640);
  ASSERT_EQ(sim.Height, 512);

  start_game({"--replay", keys.string()});
  const std::string id = find_window();
  ASSERT_FALSE(id.empty());
  // The picture down to the line, but for the window's start button (a
  // control of the window's own, on rows 405 to 435), and the line.
  constexpr int kLineTop = 488;
  auto ended = [&](const Shot& s) {
    const x11::SurfaceView v = x11::SurfaceView::of(s);
    for (int y = 0; y < kLineTop; ++y) {
      if (y >= 400 && y < 440) continue;
      for (int x = 0; x < 640; ++x) {
        if (v.at(s, x, y) !=
            (sim.pixels[static_cast<std::size_t>(y) * 640 + x] & 0xFFFFFFu)) {
          return false;
        }
      }
    }
    int ink = 0;
    for (int y = kLineTop; y < 512; ++y) {
      for (int x = 0; x < 640; ++x) ink += v.at(s, x, y) == 0xFFFF00u;
    }
    return ink > 100;
  };
  auto last = screenshot_when(id, ended);
  ASSERT_TRUE(last);
  EXPECT_TRUE(ended(*last)) << "the replay did not end on the simulator's "
                               "table with the line that says why";
  EXPECT_FALSE(x_->window_shown("^HISCORES$")) << "a prompt in a replay";
  ASSERT_TRUE(x_->request_close(id));
  auto status = game_process_.wait_for(std::chrono::seconds(20));
  ASSERT_TRUE(status);
  fs::remove_all(dir);
}

// A replay of a game that was ended in the middle (the recording's end
// line) stops where the recording did, on the very picture the simulator
// shows there, and says over it why it stands still: no game goes on, no
// table comes, and the window waits to be closed.
TEST_F(WindowTest, AReplayCutShortSaysSoOverItsLastPicture) {
  const fs::path dir = fs::temp_directory_path() /
                       ("skarvel-cut-short-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path keys = dir / "game.keys";
  std::ofstream(keys) << "game\n1 Z\n25 -\n40 SHIFT\nend 150\n";
  const fs::path shot = dir / "sim.bmp";
  ASSERT_TRUE(x11::output_of(
      {SKARVEL_BINARY_DIR "/skarvel-sim", "--data", SKARVEL_DATA_DIR, "--keys",
       keys.string(), "--screenshot", shot.string()},
      std::chrono::seconds(60)))
      << "the simulator did not replay the recording";
  platform::TBitmap sim;
  sim.LoadFromFile(shot.string());
  ASSERT_EQ(sim.Width, 640);
  ASSERT_EQ(sim.Height, 512);

  start_game({"--replay", keys.string()});
  const std::string id = find_window();
  ASSERT_FALSE(id.empty());
  // The picture down to the line said at its foot, and the line: black,
  // with yellow writing.
  constexpr int kLineTop = 488;
  auto stopped = [&](const Shot& s) {
    const x11::SurfaceView v = x11::SurfaceView::of(s);
    for (int y = 0; y < kLineTop; ++y) {
      for (int x = 0; x < 640; ++x) {
        if (v.at(s, x, y) !=
            (sim.pixels[static_cast<std::size_t>(y) * 640 + x] & 0xFFFFFFu)) {
          return false;
        }
      }
    }
    int ink = 0;
    for (int y = kLineTop; y < 512; ++y) {
      for (int x = 0; x < 640; ++x) ink += v.at(s, x, y) == 0xFFFF00u;
    }
    return ink > 100;
  };
  auto last = screenshot_when(id, stopped);
  ASSERT_TRUE(last);
  EXPECT_TRUE(stopped(*last))
      << "the replay did not stop on the recording's last picture with a "
         "word over it";
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  auto later = x_->screenshot(id);
  ASSERT_TRUE(later);
  EXPECT_TRUE(later->pixels == last->pixels) << "the replay went on";
  EXPECT_TRUE(game_process_.running());
  ASSERT_TRUE(x_->request_close(id));
  auto status = game_process_.wait_for(std::chrono::seconds(20));
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  fs::remove_all(dir);
}

TEST_F(WindowTest, ErrorBoxWearsAStopSignAndEscapeClosesIt) {
  // The data without the digit strip: start-up stops at its error box.
  const fs::path dir = fs::temp_directory_path() /
                       ("skarvel-errorbox-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const auto& e : fs::directory_iterator(SKARVEL_DATA_DIR)) {
    if (e.is_regular_file() && e.path().filename() != "numbers.bmp") {
      fs::copy_file(e.path(), dir / e.path().filename());
    }
  }
  env_ = x_->game_environment();
  ASSERT_TRUE(
      game_process_.start({game_, "--scale", "1"}, dir.string(), env_, log_));
  const std::string box = find_window();
  ASSERT_FALSE(box.empty()) << "no error box";
  auto shot = screenshot_when(box, [](const Shot& s) {
    int red = 0;
    for (std::uint32_t p : s.pixels) red += p == 0xE01010u;
    return red > 200;
  });
  ASSERT_TRUE(shot);
  EXPECT_LT(shot->width, 640) << "not the main window";
  int red = 0, white = 0, ink = 0;
  for (int y = 0; y < shot->height; ++y) {
    for (int x = 0; x < shot->width; ++x) {
      const std::uint32_t p = shot->at(x, y);
      if (x < 48 && y < 48) {
        red += p == 0xE01010u;
        white += p == kWhite;
      } else if (y < 48) {
        ink += p == kBlack;
      }
    }
  }
  EXPECT_GT(red, 200) << "the stop sign's disc";
  EXPECT_GT(white, 30) << "the stop sign's cross";
  EXPECT_GT(ink, 60) << "the message";
  // Escape closes it (once the box has stood for its grace time), and the
  // main window opens with the title.
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  ASSERT_TRUE(x_->tap("Escape"));
  std::string main_window;
  const auto until = Clock::now() + std::chrono::seconds(20);
  while (main_window.empty() && Clock::now() < until) {
    const std::string id = find_window();
    auto size = x_->window_size(id);
    if (!id.empty() && id != box && size && size->first == 640)
      main_window = id;
  }
  ASSERT_FALSE(main_window.empty()) << "the main window did not follow";
  EXPECT_FALSE(x_->window_size(box)) << "the box is still there";
  auto title = screenshot_when(main_window, [&](const Shot& s) {
    return surface_pixel(s, {640, 512, 0, 0, 1}, 332, 26) == kRed;
  });
  ASSERT_TRUE(title);
  EXPECT_EQ(surface_pixel(*title, {640, 512, 0, 0, 1}, 332, 26), kRed);
  ASSERT_TRUE(x_->request_close(main_window));
  auto status = game_process_.wait_for(std::chrono::seconds(20));
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  fs::remove_all(dir);
}

}  // namespace
