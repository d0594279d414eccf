// The built game played in its real window as a player would: on a private
// X server, keys go in through xdotool and screenshots come out through
// import. Return starts a game, Z flies the ship into the ground three
// times, the red flash and the hall of fame show, a name typed into the
// prompt (Z still held as it opens) lands in the table, a recorded game
// replays to the same picture in the simulator and in the window, F11 shows the
// same picture at twice the size, and closing the window ends the program
// cleanly. Skips where the X tools are missing.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "game/stages.h"
#include "platform/canvas.h"
#include "sdl/host.h"
#include "tests/support/fixture.h"
#include "tests/support/x11_session.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::seconds;
using x11::Clock;
using x11::Picture;
using x11::SurfaceView;

constexpr std::uint32_t kBlack = 0x000000;
constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kRed = 0xFF0000;
constexpr std::uint32_t kGreen = 0x00FF00;
constexpr std::uint32_t kStage1 = 0xFF00FF;

std::string read_file(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

int count_in(const Picture& s, int x0, int y0, int x1, int y1,
             const std::function<bool(std::uint32_t)>& pred) {
  int n = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) n += pred(s.at(x, y)) ? 1 : 0;
  }
  return n;
}

int count_colour(const Picture& s, int x0, int y0, int x1, int y1,
                 std::uint32_t c) {
  return count_in(s, x0, y0, x1, y1, [c](std::uint32_t p) { return p == c; });
}

// The fuel gauge: white frame round a green bar (the bar drains from the
// right, so only its left end is looked at).
bool gauge_shown(const Picture& s) {
  return s.at(49, 44) == kWhite && s.at(501, 44) == kWhite &&
         s.at(250, 39) == kWhite && s.at(250, 49) == kWhite &&
         count_colour(s, 50, 40, 100, 48, kGreen) == 50 * 8;
}

// Stage-1 ground along the bottom of the play field.
int ground_pixels(const Picture& s) {
  return count_colour(s, 0, 440, 640, 512, kStage1);
}

// Spare-life icons standing right of the gauge (rows 35 .. 45, above the
// play field that each round clears).
int life_icons(const Picture& s) {
  int icons = 0;
  for (int k = 1; k <= 2; ++k) {
    const int left = 515 + 35 * k;
    icons += count_in(s, left, 35, left + 35, 46,
                      [](std::uint32_t p) { return p != kBlack; }) > 20;
  }
  return icons;
}

// Reads the five score cells back with the game's own digit strip: each
// cell must be exactly one glyph as the canvas copies it. -1 where a cell
// shows no glyph.
class ScoreReader {
 public:
  explicit ScoreReader(const fs::path& numbers_bmp) {
    platform::TBitmap digits;
    digits.LoadFromFile(numbers_bmp.string());
    for (int n = 0; n <= 9; ++n) {
      platform::TCanvas c;
      c.CopyRect(platform::Rect(0, 10, 11, 25), digits,
                 platform::Rect(8 * n, 0, 8 * n + 7, 9));
      for (int y = 0; y < 15; ++y) {
        for (int x = 0; x < 11; ++x) glyphs_[n][y][x] = c.GetPixel(x, 10 + y);
      }
    }
  }

  int digit(const Picture& s, int cell) const {
    for (int n = 0; n <= 9; ++n) {
      bool same = true;
      for (int y = 0; y < 15 && same; ++y) {
        for (int x = 0; x < 11 && same; ++x) {
          same = s.at(12 * cell + x, 10 + y) == glyphs_[n][y][x];
        }
      }
      if (same) return n;
    }
    return -1;
  }

  // The score in tens as the display reads; -1 when it cannot be read.
  int score(const Picture& s) const {
    if (digit(s, 4) != 0) return -1;
    int v = 0;
    for (int cell = 0; cell < 4; ++cell) {
      const int d = digit(s, cell);
      if (d < 0) return -1;
      v = v * 10 + d;
    }
    return v;
  }

 private:
  std::uint32_t glyphs_[10][15][11] = {};
};

// The hall of fame as the game itself draws it, on the headless host: the
// default table with `score` entered under `name` (no entry when it earns
// no place).
Picture expected_table(int score, const std::string& name) {
  support::Game g;
  g.f().score = score;
  g.host.prompt_answers.push_back(host::PromptResult{true, name});
  g.f().hall_of_fame();
  Picture p;
  p.width = platform::TCanvas::kWidth;
  p.height = platform::TCanvas::kHeight;
  p.pixels.assign(g.f().Canvas.data(),
                  g.f().Canvas.data() + p.width * p.height);
  return p;
}

// Pixels that differ between the surface seen and the one expected, leaving
// out the `start` button, which the window draws over the surface, and the
// window's line of keys at the foot of the table (the rows below 488, where
// the game draws nothing there).
int differences(const Picture& seen, const Picture& expected) {
  int n = 0;
  for (int y = 0; y < 488; ++y) {
    for (int x = 0; x < 640; ++x) {
      if (x >= 264 && x < 264 + 139 && y >= 408 && y < 408 + 25) continue;
      n += seen.at(x, y) != expected.at(x, y);
    }
  }
  return n;
}

bool start_button_shown(const Picture& s) {
  return count_colour(s, 264, 408, 264 + 139, 408 + 25,
                      sdl::SdlLook::kGameFace) > 139 * 25 / 2;
}

class WindowPlay : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string missing = x11::XSession::missing_tools();
    if (!missing.empty()) {
      GTEST_SKIP() << missing << ": the game is not played in its window";
    }
    game_ = SKARVEL_BINARY_DIR "/skarvel";
    ASSERT_EQ(access(game_.c_str(), X_OK), 0) << game_ << " is not built";
    dir_ = fs::temp_directory_path() /
           ("skarvel-play-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    for (const auto& e : fs::directory_iterator(SKARVEL_DATA_DIR)) {
      if (e.is_regular_file())
        fs::copy_file(e.path(), dir_ / e.path().filename());
    }
    x_ = std::make_unique<x11::XSession>();
    ASSERT_TRUE(x_->ok()) << "Xvfb did not start";
    // A panel takes the bottom rows of the screen, as on a desktop: the
    // window opens at the picture's own size, the full screen is twice it.
    ASSERT_TRUE(x_->set_work_area(0, 0, 1280, 1000));
  }

  void TearDown() override {
    game_process_.stop();
    x_.reset();
    if (!dir_.empty()) {
      if (HasFailure()) {
        std::cerr << "game output:\n" << read_file(dir_ / "game.log");
        if (last_) {
          const fs::path kept = fs::path(SKARVEL_BINARY_DIR) /
                                (std::string(::testing::UnitTest::GetInstance()
                                                 ->current_test_info()
                                                 ->name()) +
                                 ".ppm");
          std::ofstream f(kept, std::ios::binary);
          f << "P6\n640 512\n255\n";
          for (std::uint32_t px : last_->pixels) {
            f << static_cast<char>(px >> 16) << static_cast<char>(px >> 8)
              << static_cast<char>(px);
          }
          std::cerr << "the last surface seen is in " << kept << "\n";
        }
      }
      fs::remove_all(dir_);
    }
  }

  void start_game(const std::vector<std::string>& args = {},
                  const std::vector<std::string>& env = {}) {
    env_ = x_->game_environment();
    env_.insert(env_.end(), env.begin(), env.end());
    std::vector<std::string> argv = {game_};
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_TRUE(game_process_.start(argv, dir_.string(), env_,
                                    (dir_ / "game.log").string()));
    // Generous: a loaded machine running the sanitised build is slow to
    // open its first window.
    window_ =
        x_->wait_for_window("^Skarvel 2002$", seconds(60), &game_process_);
    ASSERT_FALSE(window_.empty())
        << "no window captioned \"Skarvel 2002\" appeared; the game "
        << (game_process_.running() ? "still runs" : "has ended");
  }

  // Screenshots of the main window until the surface it shows satisfies
  // `ready`: that surface, or nothing when the time is up. The last surface
  // seen is kept for the failure report.
  std::optional<Picture> surface_when(
      const std::function<bool(const Picture&, const Picture&)>& ready,
      milliseconds timeout = seconds(20)) {
    const auto until = Clock::now() + timeout;
    do {
      if (auto shot = x_->screenshot(window_)) {
        const SurfaceView view = SurfaceView::of(*shot);
        if (view.factor > 0) {
          last_ = view.surface(*shot);
          if (ready(*last_, *shot)) return last_;
        }
      }
      if (!game_process_.running()) break;
    } while (Clock::now() < until);
    return std::nullopt;
  }

  // What the last surface seen showed, for a failure message.
  std::string last_seen() const {
    if (!last_) return "no screenshot";
    std::ostringstream o;
    o << "last seen: " << ground_pixels(*last_) << " ground pixels, gauge "
      << (gauge_shown(*last_) ? "shown" : "not shown") << ", "
      << life_icons(*last_) << " life icons, "
      << count_colour(*last_, 0, 0, 640, 512, kRed) << " red pixels";
    return o.str();
  }

  bool title_shown(const Picture& s) { return s.at(332, 26) == kRed; }

  // The opening screen of a round: ground, gauge, `lives` - 1 icons.
  bool round_shown(const Picture& s, int icons) {
    return ground_pixels(s) > 2000 && gauge_shown(s) && life_icons(s) == icons;
  }

  void expect_clean_close() {
    ASSERT_TRUE(x_->request_close(window_));
    auto status = game_process_.wait_for(seconds(20));
    ASSERT_TRUE(status) << "the game did not end after its window was closed";
    ASSERT_TRUE(WIFEXITED(*status))
        << "the game was ended by signal " << WTERMSIG(*status);
    EXPECT_EQ(WEXITSTATUS(*status), 0);
  }

  void play_named_game(const std::vector<std::string>& args, Picture& seen);
  // Plays a game (with `args`, and `env` added to the environment) into the
  // name prompt, which is open then with Return and Z let go; its window.
  void reach_prompt(const std::vector<std::string>& args,
                    const std::vector<std::string>& env, std::string& prompt);

  std::string game_;
  fs::path dir_;
  std::vector<std::string> env_;
  std::unique_ptr<x11::XSession> x_;
  x11::Process game_process_;
  std::string window_;
  std::optional<Picture> last_;
};

TEST_F(WindowPlay, ThreeCrashesEndTheGameAndF11ScalesTheSameView) {
  start_game();
  const ScoreReader scores(dir_ / "numbers.bmp");
  ASSERT_TRUE(surface_when([&](const Picture& s, const Picture&) {
    return title_shown(s);
  })) << "no title picture; "
      << last_seen();

  // Return on `start`: the opening screen of the first round, the score
  // reading 00000.
  ASSERT_TRUE(x_->tap("Return"));
  ASSERT_TRUE(surface_when([&](const Picture& s, const Picture&) {
    return round_shown(s, 2) && scores.score(s) == 0;
  })) << "no opening screen; "
      << last_seen();

  // Z flies the ship down into the ground: the flash turns the play field
  // red for a moment, and the next round has one spare life less.
  // On a slow machine the flash may be seen only after the next round has
  // begun with Z still down, and the ship dives again, or the ship meets
  // the cave on its own while the test looks: the rounds are counted by the
  // spare lives they show, up to the table.
  for (int spare = 2; spare >= 0;) {
    SCOPED_TRACE(std::to_string(spare) + " spare lives");
    ASSERT_TRUE(x_->key_down("z"));
    // The crash, by its red or, where a loaded machine showed none of it,
    // by the round after it with a life less.
    auto flash = surface_when([&](const Picture& s, const Picture&) {
      return count_colour(s, 0, 0, 640, 512, kRed) > 640 * 512 / 3 ||
             (gauge_shown(s) && life_icons(s) < spare) || start_button_shown(s);
    });
    ASSERT_TRUE(x_->key_up("z"));
    ASSERT_TRUE(flash) << "no red flash; " << last_seen();
    if (spare == 0 || start_button_shown(*flash)) break;
    int next = -1;
    ASSERT_TRUE(surface_when([&](const Picture& s, const Picture&) {
      if (start_button_shown(s)) return true;  // the game is over
      next = life_icons(s);
      return ground_pixels(s) > 2000 && gauge_shown(s) && next < spare;
    })) << "no new round with fewer than "
        << spare << " spare lives; " << last_seen();
    if (start_button_shown(*last_)) break;
    spare = next;
  }

  // No score, no place: the default table exactly as the game draws it, no
  // prompt, and `start` back below it.
  const Picture table = expected_table(0, "");
  auto hall = surface_when([&](const Picture& s, const Picture&) {
    return differences(s, table) == 0 && start_button_shown(s);
  });
  ASSERT_TRUE(hall) << "not the default hall of fame: "
                    << (last_ ? differences(*last_, table) : -1)
                    << " pixels differ";
  EXPECT_FALSE(x_->window_shown("^HISCORES$")) << "a prompt for no place";

  {
    // F11 under a window manager that grants the fullscreen state: the
    // same picture at twice the size, pixel for pixel.
    x11::FullscreenManager wm(x_->display());
    ASSERT_EQ(wm.failure(), "");
    const Picture windowed = *hall;
    ASSERT_TRUE(x_->tap("F11"));
    ASSERT_TRUE(surface_when([&](const Picture& s, const Picture& w) {
      return w.width == 1280 && w.height == 1024 &&
             differences(s, windowed) == 0;
    })) << "no fullscreen view of the table; "
        << last_seen();
    auto shot = x_->screenshot(window_);
    ASSERT_TRUE(shot && shot->width == 1280 && shot->height == 1024);
    int off = 0;
    for (int y = 0; y < 1024; ++y) {
      for (int x = 0; x < 1280; ++x) {
        off += shot->at(x, y) != windowed.at(x / 2, y / 2);
      }
    }
    EXPECT_EQ(off, 0) << "the fullscreen view is not the window's picture "
                         "at twice the size";

    // Return in the fullscreen view starts the next game there, once the
    // table has stood for a second.
    std::this_thread::sleep_for(milliseconds(1100));
    ASSERT_TRUE(x_->tap("Return"));
    ASSERT_TRUE(surface_when([&](const Picture& s, const Picture& w) {
      return w.width == 1280 && round_shown(s, 2) && scores.score(s) == 0;
    })) << "no second game in the fullscreen view; "
        << last_seen();

    // Alt+Enter in the middle of the game: back to the window's own size,
    // the game going on in it.
    ASSERT_TRUE(x_->xdotool({"key", "alt+Return"}));
    ASSERT_TRUE(surface_when([&](const Picture& s, const Picture& w) {
      return w.width == 640 && w.height == 512 && ground_pixels(s) > 2000 &&
             gauge_shown(s);
    })) << "the game is not back in a 640 x 512 window; "
        << last_seen();
  }

  expect_clean_close();
}

// The landscape of this game: 300 rows of flat ground, and three targets
// floating at the height of the ship's shots (rows 200, 230, 260, height
// 170), close enough to be shot at once. Two hits make 30 (300 points),
// a place in the default table. The game is started with `args`; `seen` is
// the surface the window shows at the end, the table with the name.
void WindowPlay::reach_prompt(const std::vector<std::string>& args,
                              const std::vector<std::string>& env,
                              std::string& prompt) {
  {
    std::ofstream f(dir_ / "scape.txt", std::ios::binary | std::ios::trunc);
    f << read_file(fs::path(SKARVEL_SOURCE_DIR) /
                   "tests/fixtures/window_play/scape.txt");
    // Rows of zeros after its 300, up to the last row the stages use,
    // which a landscape file must hold.
    for (int k = 300; k < game::kRowsTheStagesUse; ++k) f << "0 0 0 0\r\n";
  }
  start_game(args, env);
  const ScoreReader scores(dir_ / "numbers.bmp");
  ASSERT_TRUE(surface_when([&](const Picture& s, const Picture&) {
    return title_shown(s);
  })) << "no title picture; "
      << last_seen();
  ASSERT_TRUE(x_->tap("Return"));

  // Shots (Return pressed and released) until the score reads at least 30,
  // two of the three targets.
  int score = -1;
  const auto until = Clock::now() + seconds(40);
  while (score < 30 && Clock::now() < until && game_process_.running()) {
    ASSERT_TRUE(x_->tap("Return", milliseconds(80)));
    // Read off the surface as the window shows it, at whatever scale.
    if (auto shot = x_->screenshot(window_)) {
      const SurfaceView view = SurfaceView::of(*shot);
      if (view.factor > 0) score = scores.score(view.surface(*shot));
    }
  }
  ASSERT_GE(score, 30) << "the targets were not hit";

  // Z into the ground three times. The last time Return and Z stay down
  // while the prompt opens (firing while diving), Z for longer than the
  // keyboard waits before it repeats: neither may reach the prompt, and
  // every key afterwards acts at once, the first letter of the name and
  // Return included.
  // As above, the rounds are counted by the spare lives they show; should a
  // slow machine let the ship dive once more than meant, the prompt comes
  // a round early.
  for (int spare = 2; spare >= 0;) {
    SCOPED_TRACE(std::to_string(spare) + " spare lives");
    ASSERT_TRUE(x_->key_down("z"));
    if (spare == 0) {
      ASSERT_TRUE(x_->key_down("Return"));
    }
    // A loaded machine may show none of the flash's red: then the crash is
    // seen by the round after it, with a life less, or by the prompt of the
    // last crash.
    auto flash = surface_when([&](const Picture& s, const Picture&) {
      return count_colour(s, 0, 0, 640, 512, kRed) > 640 * 512 / 3 ||
             (gauge_shown(s) && life_icons(s) < spare) ||
             x_->window_shown("^HISCORES$");
    });
    if (spare > 0) {
      ASSERT_TRUE(x_->key_up("z"));
    }
    ASSERT_TRUE(flash) << "no red flash; " << last_seen();
    if (spare == 0) break;
    int next = -1;
    bool over = false;
    ASSERT_TRUE(surface_when([&](const Picture& s, const Picture&) {
      next = life_icons(s);
      if (gauge_shown(s) && next < spare) return true;
      over = x_->window_shown("^HISCORES$");
      return over;
    })) << "no new round; "
        << last_seen();
    if (over) break;
    spare = next;
  }
  prompt = x_->wait_for_window("^HISCORES$", seconds(30), &game_process_);
  ASSERT_TRUE(x_->key_up("Return"));
  std::this_thread::sleep_for(milliseconds(1500));
  ASSERT_TRUE(x_->key_up("z"));
  ASSERT_FALSE(prompt.empty()) << "no \"HISCORES\" prompt";
  EXPECT_TRUE(x_->window_shown("^HISCORES$"))
      << "Return held as the prompt opened closed it";
}

void WindowPlay::play_named_game(const std::vector<std::string>& args,
                                 Picture& seen) {
  std::string prompt;
  reach_prompt(args, {}, prompt);
  if (HasFatalFailure()) return;

  const std::string name = "Zed Lovelace";

  ASSERT_TRUE(x_->xdotool({"type", "--delay", "20", name}));
  // Return closes the prompt; tapped again at once, as a player still
  // firing would, it starts no game from the table.
  ASSERT_TRUE(x_->tap("Return", milliseconds(20)));
  ASSERT_TRUE(x_->tap("Return", milliseconds(20)));

  // The table as the game draws it for the final score, two or three
  // targets' worth: the name at its place, the entries below moved down.
  std::vector<Picture> tables;
  for (int hits = 2; hits <= 3; ++hits) {
    tables.push_back(expected_table(15 * hits, name));
  }
  auto table = surface_when([&](const Picture& s, const Picture&) {
    for (const Picture& t : tables) {
      if (differences(s, t) == 0 && start_button_shown(s)) return true;
    }
    return false;
  });
  ASSERT_TRUE(table) << "the table does not show the name at its place: "
                     << (last_ ? differences(*last_, tables.back()) : -1)
                     << " pixels off the table with 450 points";
  seen = *table;
  EXPECT_FALSE(x_->window_shown("^HISCORES$"));
}

// With kept scores, a place is kept as its name prompt opens: a game that
// ends in the prompt keeps it, with the name typed so far where the window
// is still there to say it (the terminal closed), empty where it is not
// (the display gone).
TEST_F(WindowPlay, APlaceEarnedIsKeptWhenTheGameEndsInThePrompt) {
  struct Ending {
    const char* how;
    const char* kept_name;
  };
  for (const Ending& e : {Ending{"SIGHUP", "Ann"}, Ending{"closed", "Ann"},
                          Ending{"display gone", ""}}) {
    SCOPED_TRACE(e.how);
    const fs::path config = dir_ / "config", share = dir_ / "share";
    fs::remove_all(share);
    fs::create_directories(config / "skarvel");
    std::ofstream(config / "skarvel" / "skarvel.conf") << "keep_scores = yes\n";
    std::string prompt;
    reach_prompt({},
                 {"XDG_CONFIG_HOME=" + config.string(),
                  "XDG_DATA_HOME=" + share.string()},
                 prompt);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(x_->xdotool({"type", "--delay", "20", "Ann"}));
    // Time for a loaded machine to put the letters in the field.
    std::this_thread::sleep_for(milliseconds(1000));
    if (std::string(e.how) == "SIGHUP") {
      kill(game_process_.pid(), SIGHUP);
    } else if (std::string(e.how) == "closed") {
      // The main window's close box, the prompt still open.
      ASSERT_TRUE(x_->request_close(window_));
    } else {
      ASSERT_TRUE(x_->xdotool({"windowkill", window_}));
    }
    auto status = game_process_.wait_for(seconds(20));
    ASSERT_TRUE(status) << "the game did not end";
    EXPECT_TRUE(WIFEXITED(*status));
    // The kept table holds the place: a score and the name after it.
    std::istringstream table(read_file(share / "skarvel" / "hall-of-fame"));
    std::string line;
    bool header = false, kept = false;
    while (std::getline(table, line)) {
      header = header || line == "skarvel hall of fame 1";
      const std::size_t space = line.find(' ');
      kept = kept || (space != std::string::npos && space > 0 &&
                      std::isdigit(static_cast<unsigned char>(line[0])) &&
                      line.substr(space + 1) == e.kept_name &&
                      std::stoi(line.substr(0, space)) >= 30);
    }
    EXPECT_TRUE(header);
    EXPECT_TRUE(kept) << read_file(share / "skarvel" / "hall-of-fame");
  }
}

// A kept table that cannot be written is said at the foot of the table's
// screen, in the window's picture, and the game plays on.
TEST_F(WindowPlay, AKeptTableThatCannotBeWrittenIsSaidOnTheTable) {
  const fs::path config = dir_ / "config";
  fs::create_directories(config / "skarvel");
  std::ofstream(config / "skarvel" / "skarvel.conf") << "keep_scores = yes\n";
  // Where the folder of the table should be, a file.
  std::ofstream(dir_ / "share") << "not a folder\n";
  std::string prompt;
  reach_prompt({},
               {"XDG_CONFIG_HOME=" + config.string(),
                "XDG_DATA_HOME=" + (dir_ / "share").string()},
               prompt);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(x_->xdotool({"type", "--delay", "20", "Ann"}));
  ASSERT_TRUE(x_->tap("Return", milliseconds(20)));
  auto table = surface_when([](const Picture& s, const Picture&) {
    return start_button_shown(s) &&
           count_colour(s, 0, 480, 640, 512, 0xFFFF00) > 100;
  });
  ASSERT_TRUE(table) << "no line at the foot of the table; " << last_seen();
  EXPECT_TRUE(game_process_.running());
  EXPECT_NE(read_file(dir_ / "game.log").find("cannot keep the hall of fame"),
            std::string::npos);
}

TEST_F(WindowPlay, NameTypedIntoThePromptStandsInTheTable) {
  Picture table;
  play_named_game({}, table);
  if (HasFatalFailure()) return;
  // The Return right after the prompt's started nothing; a second after
  // the table appeared, Return starts the next game.
  std::this_thread::sleep_for(milliseconds(1200));
  auto still = x_->screenshot(window_);
  ASSERT_TRUE(still);
  EXPECT_TRUE(start_button_shown(SurfaceView::of(*still).surface(*still)))
      << "the Return right after the prompt started a game";
  ASSERT_TRUE(x_->tap("Return"));
  EXPECT_TRUE(surface_when([&](const Picture& s, const Picture&) {
    return gauge_shown(s) && life_icons(s) == 2;
  })) << "no new game; "
      << last_seen();
  expect_clean_close();
}

// The same game recorded: the simulator plays the recording to the very
// picture the window ended on, the typed name included, and so does the
// window's own replay, with no key pressed.
TEST_F(WindowPlay, RecordedGameEndsOnTheSamePictureReplayed) {
  Picture table;
  play_named_game({"--record", "game.keys"}, table);
  if (HasFatalFailure()) return;
  expect_clean_close();
  const std::string recording = read_file(dir_ / "game.keys");
  EXPECT_NE(recording.find("\ngame\n"), std::string::npos) << recording;
  EXPECT_NE(recording.find("\nprompt ok Zed\\x20Lovelace\n"), std::string::npos)
      << recording;
  EXPECT_EQ(recording.find("\nend "), std::string::npos);

  const fs::path shot = dir_ / "replayed.bmp";
  ASSERT_TRUE(
      x11::output_of({SKARVEL_BINARY_DIR "/skarvel-sim", "--data",
                      dir_.string(), "--keys", (dir_ / "game.keys").string(),
                      "--clock-step", "50", "--screenshot", shot.string()},
                     seconds(120)))
      << "the simulator did not replay the recording";
  platform::TBitmap replayed;
  replayed.LoadFromFile(shot.string());
  ASSERT_EQ(replayed.Width, 640);
  ASSERT_EQ(replayed.Height, 512);
  Picture simulated;
  simulated.width = 640;
  simulated.height = 512;
  simulated.pixels = replayed.pixels;
  EXPECT_EQ(differences(table, simulated), 0)
      << "the simulator's last picture is not the window's";

  // In the window: the keys held now do nothing, the games start by
  // themselves and end on the same table.
  start_game({"--replay", "game.keys"});
  ASSERT_TRUE(x_->key_down("a"));
  ASSERT_TRUE(surface_when(
      [&](const Picture& s, const Picture&) {
        return differences(s, table) == 0 && start_button_shown(s);
      },
      seconds(90)))
      << "the replay does not end on the recorded table: "
      << (last_ ? differences(*last_, table) : -1) << " pixels differ";
  ASSERT_TRUE(x_->key_up("a"));
  EXPECT_FALSE(x_->window_shown("^HISCORES$")) << "a prompt in a replay";
  expect_clean_close();
}

// Without a window manager (a kiosk, xinit) F11 makes the window the whole
// screen itself: the picture twice its size in the middle, black round it,
// nothing shifted or cut; F11 again gives the window back.
TEST_F(WindowPlay, F11OnABareServerCoversTheScreenWithThePictureCentred) {
  x_ = std::make_unique<x11::XSession>(1920, 1080);
  ASSERT_TRUE(x_->ok()) << "Xvfb did not start";
  start_game();
  auto windowed = surface_when([&](const Picture& s, const Picture& w) {
    return title_shown(s) && w.width == 1280 && w.height == 1024;
  });
  ASSERT_TRUE(windowed) << "no title at twice the size; " << last_seen();
  ASSERT_TRUE(x_->tap("F11"));
  std::optional<Picture> full;
  const auto until = Clock::now() + seconds(20);
  while (!full && Clock::now() < until) {
    auto shot = x_->screenshot(window_);
    if (shot && shot->width == 1920 && shot->height == 1080 &&
        SurfaceView::of(*shot).factor == 2) {
      full = shot;
    }
  }
  ASSERT_TRUE(full) << "the window did not become the screen";
  const SurfaceView view = SurfaceView::of(*full);
  EXPECT_EQ(view.left, 320);
  EXPECT_EQ(view.top, 28);
  int off = 0, border = 0;
  for (int y = 0; y < 1080; ++y) {
    for (int x = 0; x < 1920; ++x) {
      const bool inside = x >= 320 && x < 1600 && y >= 28 && y < 1052;
      if (inside) {
        off += full->at(x, y) != windowed->at((x - 320) / 2, (y - 28) / 2);
      } else {
        border += full->at(x, y) != kBlack;
      }
    }
  }
  EXPECT_EQ(off, 0) << "the picture in the middle is not the window's";
  EXPECT_EQ(border, 0) << "something stands round the picture";

  ASSERT_TRUE(x_->tap("F11"));
  ASSERT_TRUE(surface_when([&](const Picture& s, const Picture& w) {
    return w.width == 1280 && w.height == 1024 && title_shown(s);
  })) << "the window did not come back";
  expect_clean_close();
}

// A player's first start, with a home holding nothing of the game: the
// scores are kept without any setting, so the place earned is in the table
// when the program starts again; the title's notice that the game flashes
// was answered by starting the game, and that answer is kept too.
TEST_F(WindowPlay, AFreshHomeKeepsAGamesPlaceAfterTheProgramEnds) {
  const fs::path home = dir_ / "home";
  fs::create_directories(home);
  const std::vector<std::string> fresh = {"HOME=" + home.string(),
                                          "XDG_CONFIG_HOME=", "XDG_DATA_HOME="};
  std::string prompt;
  reach_prompt({}, fresh, prompt);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(x_->xdotool({"type", "--delay", "20", "Ann"}));
  std::this_thread::sleep_for(milliseconds(500));
  ASSERT_TRUE(x_->tap("Return", milliseconds(20)));
  ASSERT_TRUE(surface_when([](const Picture& s, const Picture&) {
    return start_button_shown(s);
  })) << "no table after the prompt; "
      << last_seen();
  expect_clean_close();

  const fs::path table = home / ".local/share/skarvel/hall-of-fame";
  const std::string kept = read_file(table);
  int score = -1;
  std::istringstream lines(kept);
  for (std::string line; std::getline(lines, line);) {
    if (line.size() > 4 && line.substr(line.size() - 4) == " Ann") {
      score = std::stoi(line.substr(0, line.size() - 4));
    }
  }
  ASSERT_GE(score, 30) << "no place kept for Ann:\n" << kept;
  EXPECT_NE(read_file(home / ".config/skarvel/skarvel.conf")
                .find("reduce_flashing = no"),
            std::string::npos)
      << "the first start's answer is not kept";

  // The next run reads the table: a game without a score ends on it, Ann
  // in her place.
  start_game({}, fresh);
  ASSERT_TRUE(surface_when([&](const Picture& s, const Picture&) {
    return title_shown(s);
  })) << "no title; "
      << last_seen();
  ASSERT_TRUE(x_->tap("Return"));
  const Picture expected = expected_table(score, "Ann");
  ASSERT_TRUE(x_->key_down("z"));
  auto hall = surface_when(
      [&](const Picture& s, const Picture&) {
        return differences(s, expected) == 0 && start_button_shown(s);
      },
      seconds(60));
  ASSERT_TRUE(x_->key_up("z"));
  ASSERT_TRUE(hall) << "the kept place is not in the next run's table: "
                    << (last_ ? differences(*last_, expected) : -1)
                    << " pixels differ";
  expect_clean_close();
}

// The options screen (O): the volume lowered and a new key for up, both
// kept in the settings file as the screen sets them; after a restart the
// new key flies the ship up and the old one no longer does.
TEST_F(WindowPlay,
       TheOptionsScreenChangesTheVolumeAndAKeyThatFliesAfterARestart) {
  const fs::path conf = fs::path(x_->home()) / ".config/skarvel/skarvel.conf";
  start_game();
  ASSERT_TRUE(surface_when([&](const Picture& s, const Picture&) {
    return title_shown(s);
  })) << "no title; "
      << last_seen();
  ASSERT_TRUE(x_->tap("o"));
  // The screen's chosen row: its bar under the first row.
  ASSERT_TRUE(surface_when([](const Picture& s, const Picture&) {
    return count_colour(s, 0, 0, 640, 512, 0x30343C) > 1000;
  })) << "no options screen; "
      << last_seen();
  auto settings_say = [&](const std::string& line) {
    const auto until = Clock::now() + seconds(10);
    while (Clock::now() < until) {
      if (read_file(conf).find(line) != std::string::npos) return true;
      std::this_thread::sleep_for(milliseconds(50));
    }
    return false;
  };
  // Down to the volume, three steps down from 100.
  for (const char* key : {"Down", "Down", "Left", "Left", "Left"}) {
    ASSERT_TRUE(x_->tap(key));
  }
  EXPECT_TRUE(settings_say("volume = 70")) << read_file(conf);
  // Down to the up key, Return, and the new key.
  for (const char* key : {"Down", "Down", "Down", "Return"}) {
    ASSERT_TRUE(x_->tap(key));
  }
  std::this_thread::sleep_for(milliseconds(300));
  ASSERT_TRUE(x_->tap("Up"));
  EXPECT_TRUE(settings_say("key_up = Up")) << read_file(conf);
  // What the player's file held stays.
  EXPECT_EQ(read_file(conf).rfind("# the tests' own settings", 0), 0u);
  ASSERT_TRUE(x_->tap("Escape"));
  expect_clean_close();

  start_game();
  ASSERT_TRUE(surface_when([&](const Picture& s, const Picture&) {
    return title_shown(s);
  })) << "no title; "
      << last_seen();
  ASSERT_TRUE(x_->tap("Return"));
  // The ship where a round starts it (its picture in rows 312 .. 336).
  auto ship_rows = [](const Picture& s, int top, int bottom) {
    return count_in(s, 46, top, 118, bottom,
                    [](std::uint32_t p) { return p != kBlack; });
  };
  ASSERT_TRUE(surface_when([&](const Picture& s, const Picture&) {
    return round_shown(s, 2) && ship_rows(s, 312, 337) > 150;
  })) << "no round with the ship at its start; "
      << last_seen();
  // A, the old key, flies nothing now.
  ASSERT_TRUE(x_->key_down("a"));
  std::this_thread::sleep_for(milliseconds(600));
  auto shot = x_->screenshot(window_);
  ASSERT_TRUE(x_->key_up("a"));
  ASSERT_TRUE(shot);
  const Picture still = SurfaceView::of(*shot).surface(*shot);
  EXPECT_GT(ship_rows(still, 312, 337), 150) << "A still flies the ship";
  // Up, the new key, takes the ship up to the top of its room.
  ASSERT_TRUE(x_->key_down("Up"));
  auto up = surface_when([&](const Picture& s, const Picture&) {
    return ship_rows(s, 60, 90) > 150 && ship_rows(s, 300, 340) < 20;
  });
  ASSERT_TRUE(x_->key_up("Up"));
  EXPECT_TRUE(up) << "the new key does not fly the ship up; " << last_seen();
  expect_clean_close();
}

// The name prompt stands at the picture's scale: in a window twice the
// picture's size it is twice its own size. Tab (the bomb key, still being
// pressed as a game ends) moves nothing in it: the name typed after it
// lands in the table.
TEST_F(WindowPlay, ThePromptStandsAtThePicturesScaleAndTabMovesNothing) {
  x_ = std::make_unique<x11::XSession>(1920, 1080);
  ASSERT_TRUE(x_->ok()) << "Xvfb did not start";
  std::string prompt;
  reach_prompt({}, {}, prompt);
  if (HasFatalFailure()) return;
  const auto size = x_->window_size(prompt);
  ASSERT_TRUE(size);
  // 380 pixels wide, 124 high and a line more for the score, each doubled.
  EXPECT_EQ(size->first, 2 * 380);
  EXPECT_TRUE(size->second == 2 * 124 || size->second == 2 * (124 + 18))
      << size->second;
  ASSERT_TRUE(x_->tap("Tab"));
  ASSERT_TRUE(x_->xdotool({"type", "--delay", "20", "Ann"}));
  std::this_thread::sleep_for(milliseconds(500));
  ASSERT_TRUE(x_->tap("Return", milliseconds(20)));
  std::vector<Picture> tables;
  for (int hits = 2; hits <= 3; ++hits) {
    tables.push_back(expected_table(15 * hits, "Ann"));
  }
  ASSERT_TRUE(surface_when([&](const Picture& s, const Picture&) {
    for (const Picture& t : tables) {
      if (differences(s, t) == 0 && start_button_shown(s)) return true;
    }
    return false;
  })) << "the name typed after Tab is not in the table; "
      << last_seen();
  expect_clean_close();
}

}  // namespace
