// A private X server for tests that drive the real game window from outside:
// Xvfb on a display number of its own, xdotool for keys and window queries,
// ImageMagick's import for screenshots, and child processes that are always
// stopped when the test lets go of them, so that no failure leaves a server
// or a game behind.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace x11 {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The full path of a program found on PATH, or empty.
std::string find_program(const std::string& name);

// A child process in a process group of its own. Stopped (TERM, then KILL)
// when it goes out of scope.
class Process {
 public:
  Process() = default;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process() { stop(); }

  // Starts argv[0] (a full path) in `dir` (empty: this one) with `env`
  // added; stdout and stderr go to `log` (empty: nowhere); `keep_fd` stays
  // open in the child.
  bool start(const std::vector<std::string>& argv, const std::string& dir,
             const std::vector<std::string>& env, const std::string& log,
             int keep_fd = -1);
  // Waits up to `timeout` for the end; the wait status, or nothing.
  std::optional<int> wait_for(milliseconds timeout);
  bool running() { return !wait_for(milliseconds(0)); }
  void stop();
  pid_t pid() const { return pid_; }
  // When the process was started.
  Clock::time_point started() const { return started_; }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  Clock::time_point started_{};
};

// Runs a program to its end and returns its standard output; nothing when it
// fails, or is killed after `timeout`.
std::optional<std::string> output_of(
    const std::vector<std::string>& argv,
    milliseconds timeout = milliseconds(10000));

// A screenshot: 0x00RRGGBB pixels row by row.
struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
  // Outside the picture: a value no pixel has.
  std::uint32_t at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0xFFFFFFFFu;
    return pixels[static_cast<std::size_t>(y) * width + x];
  }
};

// A binary PPM (P6, maxval 255).
std::optional<Picture> parse_ppm(const std::string& bytes);

// Where the game's 640 x 512 surface lies in a window picture: the window
// shows it at a whole factor where one fits, centred, black around it.
struct SurfaceView {
  int left = 0, top = 0, factor = 0;  // factor 0: no whole factor fits

  static SurfaceView of(const Picture& window);
  // Surface pixel (x, y) as the window shows it: the middle of its square.
  std::uint32_t at(const Picture& window, int x, int y) const {
    return window.at(left + x * factor + factor / 2,
                     top + y * factor + factor / 2);
  }
  // The surface as the window shows it, one sample per surface pixel.
  Picture surface(const Picture& window) const;
};

// A window manager of the least kind, for the time a test needs one: it maps
// and configures windows as they ask and grants the fullscreen state
// (_NET_WM_STATE_FULLSCREEN) by giving the window the whole screen, and
// gives its old place back when the state is taken away. Runs on a thread of
// its own with its own connection; libX11 is opened at run time.
class FullscreenManager {
 public:
  explicit FullscreenManager(const std::string& display);
  ~FullscreenManager();
  FullscreenManager(const FullscreenManager&) = delete;
  FullscreenManager& operator=(const FullscreenManager&) = delete;

  // Empty when it manages the screen; otherwise why not.
  const std::string& failure() const { return failure_; }

  struct State;

 private:
  std::string failure_;
  std::unique_ptr<State> state_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class XSession {
 public:
  // The programs this needs that are not installed, as a sentence; empty
  // when all are there.
  static std::string missing_tools();

  // Starts the server (a screen of width x height, 24 bits); `ok()` tells
  // whether it came up.
  explicit XSession(int width = 1280, int height = 1024);
  ~XSession();
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;

  bool ok() const { return !display_.empty(); }
  const std::string& display() const { return display_; }

  // The environment the game is started with on this server: its display,
  // the silent audio driver, and no leak report at the end (the X libraries
  // keep some memory to the end of the process; the game's own memory is
  // checked by the in-process tests), and a home folder of the session's
  // own with a settings file in it (HOME, XDG_CONFIG_HOME, XDG_DATA_HOME).
  std::vector<std::string> game_environment() const;
  const std::string& home() const { return home_; }

  std::optional<std::string> xdotool(std::vector<std::string> args);
  // Presses or releases a key (XTEST, to the window with the focus).
  bool key_down(const std::string& key);
  bool key_up(const std::string& key);
  // Down, a short hold, up.
  bool tap(const std::string& key, milliseconds hold = milliseconds(60));

  // The first visible window whose name matches the regular expression, as
  // soon as one is there; empty after `timeout` or once `alive` has ended.
  std::string wait_for_window(const std::string& name_regex,
                              milliseconds timeout, Process* alive = nullptr);
  // Whether a window with this name is still mapped.
  bool window_shown(const std::string& name_regex);
  // Width and height of the window; nothing when it is gone.
  std::optional<std::pair<int, int>> window_size(const std::string& id);

  std::optional<Picture> screenshot(const std::string& id);

  // Sends the close request of a window manager's close box
  // (WM_DELETE_WINDOW).
  bool request_close(const std::string& id);
  // Says that only this part of the screen is usable (_NET_WORKAREA), as a
  // desktop with a panel does.
  bool set_work_area(int x, int y, int width, int height);
  // Takes the keyboard's focus away from every window, as clicking another
  // program's window would.
  bool focus_nowhere();

 private:
  std::string xvfb_, xdotool_, import_;
  std::string display_;
  Process server_;
  // The games' own home folder, made with the session and removed with it.
  std::string home_;
};

}  // namespace x11
