// The real window, seen from outside: the built game runs on a private X
// server, and the test finds its window, reads its caption and place, takes
// screenshots (also after resizing it), and closes it the way a window
// manager's close box does. Skips when the X tools are not installed or the
// game's data files are not there yet.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/sdl_host.h"

// Types only: libX11 itself is opened at run time.
#include <X11/Xlib.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    fs::path p = fs::path(dir.empty() ? "." : dir) / name;
    if (access(p.c_str(), X_OK) == 0) return p.string();
  }
  return {};
}

// A child process that is stopped (TERM, then KILL) when it goes out of
// scope, so that no failure leaves a server or a game behind.
class Child {
 public:
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() { stop(); }

  // Starts argv[0] (a full path) in `dir` with `env` added; its stdout and
  // stderr go to `log` (or nowhere); `keep_fd` stays open in the child.
  bool start(const std::vector<std::string>& argv, const std::string& dir,
             const std::vector<std::string>& env, const std::string& log,
             int keep_fd = -1) {
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      setpgid(0, 0);
      int out = log.empty()
                    ? open("/dev/null", O_WRONLY)
                    : open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out >= 0) {
        dup2(out, 1);
        dup2(out, 2);
      }
      int in = open("/dev/null", O_RDONLY);
      if (in >= 0) dup2(in, 0);
      for (int fd = 3; fd < 256; ++fd) {
        if (fd != keep_fd) close(fd);
      }
      if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
      for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
      std::vector<char*> args;
      for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    return true;
  }

  // Waits up to `timeout` for the child to end; its wait status, or nothing.
  std::optional<int> wait_for(std::chrono::milliseconds timeout) {
    if (pid_ <= 0) return status_;
    auto until = Clock::now() + timeout;
    do {
      int status = 0;
      pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        pid_ = -1;
        status_ = status;
        return status_;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (Clock::now() < until);
    return std::nullopt;
  }

  bool running() { return !wait_for(std::chrono::milliseconds(0)); }

  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    if (!wait_for(std::chrono::seconds(3))) {
      kill(pid_, SIGKILL);
      wait_for(std::chrono::seconds(3));
    }
  }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// Runs a program to its end and returns its standard output; nothing when
// it fails or takes longer than `timeout`.
std::optional<std::string> output_of(
    const std::vector<std::string>& argv,
    std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  int fds[2];
  if (pipe(fds) != 0) return std::nullopt;
  pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return std::nullopt;
  }
  if (pid == 0) {
    dup2(fds[1], 1);
    int err = open("/dev/null", O_WRONLY);
    if (err >= 0) dup2(err, 2);
    close(fds[0]);
    std::vector<char*> args;
    for (const std::string& a : argv)
      args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(fds[1]);
  std::string out;
  auto until = Clock::now() + timeout;
  bool timed_out = false;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - Clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[65536];
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  if (timed_out) kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  if (timed_out || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return std::nullopt;
  }
  return out;
}

struct Shot {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;  // 0x00RRGGBB, row by row
  std::uint32_t at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0xFFFFFFFFu;
    return pixels[static_cast<std::size_t>(y) * width + x];
  }
};

// Reads a binary PPM (P6, maxval 255) as `import ... ppm:-` writes it.
std::optional<Shot> parse_ppm(const std::string& bytes) {
  std::size_t i = 0;
  auto token = [&]() -> std::string {
    for (;;) {
      while (i < bytes.size() &&
             std::isspace(static_cast<unsigned char>(bytes[i])))
        ++i;
      if (i < bytes.size() && bytes[i] == '#') {
        while (i < bytes.size() && bytes[i] != '\n') ++i;
        continue;
      }
      break;
    }
    std::size_t from = i;
    while (i < bytes.size() &&
           !std::isspace(static_cast<unsigned char>(bytes[i])))
      ++i;
    return bytes.substr(from, i - from);
  };
  if (token() != "P6") return std::nullopt;
  Shot s;
  s.width = std::atoi(token().c_str());
  s.height = std::atoi(token().c_str());
  if (std::atoi(token().c_str()) != 255 || s.width <= 0 || s.height <= 0) {
    return std::nullopt;
  }
  ++i;  // the one whitespace byte before the samples
  std::size_t n = static_cast<std::size_t>(s.width) * s.height;
  if (bytes.size() < i + 3 * n) return std::nullopt;
  s.pixels.resize(n);
  for (std::size_t k = 0; k < n; ++k) {
    auto c = [&](std::size_t o) {
      return static_cast<std::uint32_t>(
          static_cast<unsigned char>(bytes[i + 3 * k + o]));
    };
    s.pixels[k] = (c(0) << 16) | (c(1) << 8) | c(2);
  }
  return s;
}

// Sends the window the close request a window manager's close box sends
// (WM_DELETE_WINDOW); destroying the window instead would only make the
// game's X connection fail.
bool request_close(const std::string& display, unsigned long window) {
  void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (x11 == nullptr) return false;
  auto open_display =
      reinterpret_cast<Display* (*)(const char*)>(dlsym(x11, "XOpenDisplay"));
  auto intern = reinterpret_cast<Atom (*)(Display*, const char*, int)>(
      dlsym(x11, "XInternAtom"));
  auto send = reinterpret_cast<int (*)(Display*, Window, int, long, XEvent*)>(
      dlsym(x11, "XSendEvent"));
  auto flush = reinterpret_cast<int (*)(Display*)>(dlsym(x11, "XFlush"));
  auto close_display =
      reinterpret_cast<int (*)(Display*)>(dlsym(x11, "XCloseDisplay"));
  bool sent = false;
  if (open_display && intern && send && flush && close_display) {
    if (Display* d = open_display(display.c_str())) {
      XEvent e{};
      e.xclient.type = ClientMessage;
      e.xclient.window = window;
      e.xclient.message_type = intern(d, "WM_PROTOCOLS", 0);
      e.xclient.format = 32;
      e.xclient.data.l[0] = static_cast<long>(intern(d, "WM_DELETE_WINDOW", 0));
      e.xclient.data.l[1] = CurrentTime;
      sent = send(d, window, 0, NoEventMask, &e) != 0;
      flush(d);
      close_display(d);
    }
  }
  dlclose(x11);
  return sent;
}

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
    for (const char* tool : {"Xvfb", "xdotool", "import"}) {
      std::string p = find_program(tool);
      if (p.empty()) {
        GTEST_SKIP() << tool << " is not installed (packages xvfb, xdotool, "
                     << "imagemagick); the window is not tested";
      }
      tools_[tool] = p;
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
    start_server();
  }

  void TearDown() override {
    game_process_.stop();
    server_.stop();
    if (!log_.empty()) {
      if (HasFailure()) std::cerr << "game output:\n" << read_file(log_);
      fs::remove(log_);
    }
  }

  // A private X server on a display number it picks itself.
  void start_server() {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_TRUE(
        server_.start({tools_["Xvfb"], "-displayfd", std::to_string(fds[1]),
                       "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
                      "", {}, "", fds[1]));
    close(fds[1]);
    std::string number;
    auto until = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < until && number.find('\n') == std::string::npos) {
      pollfd p{fds[0], POLLIN, 0};
      if (poll(&p, 1, 200) <= 0) continue;
      char buf[32];
      ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      number.append(buf, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    ASSERT_NE(number.find('\n'), std::string::npos)
        << "Xvfb did not report its display";
    display_ = ":" + number.substr(0, number.find('\n'));
    setenv("DISPLAY", display_.c_str(), 1);
  }

  void start_game() {
    std::string asan = "ASAN_OPTIONS=";
    if (const char* old = std::getenv("ASAN_OPTIONS")) {
      asan += std::string(old) + ":";
    }
    // The X, D-Bus and font libraries keep a few allocations to the end of
    // the process; the game's own memory is checked by the other tests.
    asan += "detect_leaks=0";
    env_ = {"DISPLAY=" + display_, "SDL_AUDIODRIVER=dummy", asan};
    ASSERT_TRUE(game_process_.start({game_}, SKARVEL_DATA_DIR, env_, log_));
  }

  std::optional<std::string> xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), tools_["xdotool"]);
    return output_of(args);
  }

  // The game's main window, once it is shown.
  std::string find_window() {
    auto until = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < until && game_process_.running()) {
      auto ids =
          xdotool({"search", "--onlyvisible", "--name", "^Skarvel 2002$"});
      if (ids && !ids->empty()) return ids->substr(0, ids->find('\n'));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return {};
  }

  std::optional<Shot> screenshot(const std::string& id) {
    auto ppm = output_of(
        {tools_["import"], "-silent", "-window", id, "-depth", "8", "ppm:-"});
    if (!ppm) return std::nullopt;
    return parse_ppm(*ppm);
  }

  // Screenshots until `ready` holds (the first pictures may come a moment
  // after the window is mapped or resized).
  template <typename Ready>
  std::optional<Shot> screenshot_when(const std::string& id, Ready ready) {
    std::optional<Shot> shot;
    auto until = Clock::now() + std::chrono::seconds(20);
    do {
      shot = screenshot(id);
      if (shot && ready(*shot)) return shot;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (Clock::now() < until);
    return shot;
  }

  std::map<std::string, std::string> tools_;
  std::string game_, log_, display_;
  std::vector<std::string> env_;
  Child server_, game_process_;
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
  EXPECT_NE(geometry.find("Position: 315,105"), std::string::npos) << geometry;
  EXPECT_NE(geometry.find("Geometry: 640x512"), std::string::npos) << geometry;

  // The title picture (at (32, 16), cut to 545 x 449) and `start` (at
  // (264, 408), 139 x 25), first at the window's own size, then in larger
  // windows: a whole factor where it fits, centred, the rest black.
  const Placement placements[] = {
      {640, 512, 0, 0, 1},
      {1000, 700, 180, 94, 1},
      {1280, 1024, 0, 0, 2},
  };
  for (const Placement& p : placements) {
    SCOPED_TRACE(std::to_string(p.window_w) + "x" + std::to_string(p.window_h));
    if (p.window_w != 640 || p.window_h != 512) {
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
    auto shot = screenshot_when(id, [&](const Shot& s) {
      return s.width == p.window_w && s.height == p.window_h &&
             px(s, 332, 26) == kRed &&
             px(s, 265, 409) == plat::SdlLook::kGameLight;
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
    EXPECT_EQ(px(s, 264 + 1, 408 + 1), plat::SdlLook::kGameLight);
    EXPECT_EQ(px(s, 264 + 137, 408 + 23), plat::SdlLook::kGameDarkShadow);
    EXPECT_EQ(px(s, 263, 420), kBlack);
    EXPECT_EQ(px(s, 264 + 139, 420), kBlack);
    EXPECT_EQ(px(s, 334, 407), kBlack);
    EXPECT_EQ(px(s, 334, 408 + 25), kBlack);
    int face = 0, white = 0;
    for (int y = 408; y < 408 + 25; ++y) {
      for (int x = 264; x < 264 + 139; ++x) {
        face += px(s, x, y) == plat::SdlLook::kGameFace;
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
  EXPECT_NE(surface_pixel(*game, p, 265, 409), plat::SdlLook::kGameLight);

  // Closed in the middle of the game, the program still ends cleanly.
  ASSERT_TRUE(request_close(display_, std::stoul(id)));
  auto status = game_process_.wait_for(std::chrono::seconds(20));
  ASSERT_TRUE(status) << "the game did not end after its window was closed";
  ASSERT_TRUE(WIFEXITED(*status)) << "the game was killed by a signal";
  EXPECT_EQ(WEXITSTATUS(*status), 0);
}

}  // namespace
