/*
 * Runs a private X server and lets a test act on it from outside, as a user and a desktop would. A
 * session starts Xvfb through Process, learns the display number over a pipe, and from then on
 * sends keys and window queries through short xdotool runs and reads pictures from import as PPM
 * bytes. Window manager duties and a few direct X requests go through libX11, loaded at run time
 * into a table of function pointers. The fullscreen manager has its own connection, which its
 * thread uses alone between construction and the join in the destructor.
 */
#include "tests/support/x11_session.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <type_traits>

// Types only: libX11 itself is opened at run time, so that the tests need
// no link to it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace x11 {

namespace fs = std::filesystem;

// Follows the shell's rule that an empty PATH entry means the current folder. An unset PATH falls
// back to /usr/bin:/bin.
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

namespace {

// In a forked child: becomes the program argv[0] with its arguments, or ends
// the child with status 127.
[[noreturn]] void exec_or_exit(const std::vector<std::string>& argv) {
  // The pointers borrow the strings in argv, which live until execv replaces the process. execv
  // does not search PATH, hence the full path callers must give.
  std::vector<char*> args;
  for (const std::string& a : argv) {
    args.push_back(const_cast<char*>(a.c_str()));
  }
  args.push_back(nullptr);
  execv(args[0], args.data());
  // _exit rather than exit: the child is a copy of the test, and must not run its exit handlers or
  // write out its buffered output a second time.
  _exit(127);
}

}  // namespace

bool Process::start(const std::vector<std::string>& argv,
                    const std::string& dir, const std::vector<std::string>& env,
                    const std::string& log, int keep_fd) {
  // One object looks after one child, so an earlier one is ended before its pid is overwritten.
  stop();
  status_.reset();
  started_ = Clock::now();
  pid_ = fork();
  if (pid_ < 0) return false;
  if (pid_ == 0) {
    // The child leads a new group whose id is its own pid, which is what lets stop() signal its
    // descendants too.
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
    // Descriptors inherited from the test would otherwise stay open in the child, and a pipe held
    // open this way never reports its end to the reader. keep_fd is spared for a child that must
    // write to it, as Xvfb does.
    for (int fd = 3; fd < 1024; ++fd) {
      if (fd != keep_fd) close(fd);
    }
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
    // putenv stores the pointer itself, not a copy; the strings in env last until the exec, which
    // is long enough.
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    exec_or_exit(argv);
  }
  return true;
}

// Polls every 10 ms and returns the raw wait status, to be read with WIFEXITED and the like. A
// child can be reaped once only, so the status is remembered and pid_ set to -1; later calls
// answer from memory and never signal a pid the system may have given to another process.
std::optional<int> Process::wait_for(milliseconds timeout) {
  if (pid_ <= 0) return status_;
  const auto until = Clock::now() + timeout;
  for (;;) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      status_ = status;
      return status_;
    }
    // Checked after waitpid, so that a timeout of 0 still looks once; running() depends on this.
    if (Clock::now() >= until) return std::nullopt;
    std::this_thread::sleep_for(milliseconds(10));
  }
}

void Process::stop() {
  if (pid_ <= 0) return;
  // The whole group: whatever the child started goes with it.
  const pid_t group = pid_;
  // The child is signalled by itself as well, since right after the fork it may not have reached
  // setpgid and the group may not exist yet.
  kill(-group, SIGTERM);
  kill(group, SIGTERM);
  if (!wait_for(milliseconds(3000))) {
    kill(-group, SIGKILL);
    kill(group, SIGKILL);
    wait_for(milliseconds(3000));
  }
}

// Reads the child's output through a pipe until end of file, then collects its exit status.
// Reading goes on while the child runs, because a child that fills the pipe would block and never
// end.
std::optional<std::string> output_of(const std::vector<std::string>& argv,
                                     milliseconds timeout) {
  int fds[2];
  if (pipe(fds) != 0) return std::nullopt;
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return std::nullopt;
  }
  if (pid == 0) {
    dup2(fds[1], 1);
    int err = open("/dev/null", O_WRONLY);
    if (err >= 0) dup2(err, 2);
    int in = open("/dev/null", O_RDONLY);
    if (in >= 0) dup2(in, 0);
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    exec_or_exit(argv);
  }
  // The parent's copy of the writing end must go, or read would never report end of file after the
  // child has closed its own.
  close(fds[1]);
  std::string out;
  const auto until = Clock::now() + timeout;
  bool timed_out = false;
  for (;;) {
    // Worked out anew each round, so the timeout covers the whole run and not each wait. A poll
    // that times out or is interrupted comes back here.
    const auto left =
        std::chrono::duration_cast<milliseconds>(until - Clock::now()).count();
    if (left <= 0) {
      timed_out = true;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char buf[65536];
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  // The kill has to come before the blocking waitpid, which would otherwise wait for a child that
  // may never end.
  if (timed_out) kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  // Output read before a timeout or a failure is dropped, so a caller never gets a cut-off picture
  // or list.
  if (timed_out || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return std::nullopt;
  }
  return out;
}

// Reads the text header token by token, then packs the binary samples. Bytes after the last sample
// are ignored; too few make it fail.
std::optional<Picture> parse_ppm(const std::string& bytes) {
  std::size_t i = 0;
  // Skips whitespace and # comments, then takes the text up to the next whitespace. At the end of
  // the data it gives an empty string, which atoi turns into 0 and the checks below refuse.
  auto token = [&]() -> std::string {
    for (;;) {
      while (i < bytes.size() &&
             std::isspace(static_cast<unsigned char>(bytes[i]))) {
        ++i;
      }
      if (i < bytes.size() && bytes[i] == '#') {
        while (i < bytes.size() && bytes[i] != '\n') ++i;
        continue;
      }
      break;
    }
    const std::size_t from = i;
    while (i < bytes.size() &&
           !std::isspace(static_cast<unsigned char>(bytes[i]))) {
      ++i;
    }
    return bytes.substr(from, i - from);
  };
  if (token() != "P6") return std::nullopt;
  Picture p;
  p.width = std::atoi(token().c_str());
  p.height = std::atoi(token().c_str());
  // The size limit is checked before any multiplication: 8192 x 8192 pixels at 3 bytes are
  // 201326592 bytes, so the sums below cannot overflow.
  if (std::atoi(token().c_str()) != 255 || p.width <= 0 || p.height <= 0 ||
      p.width > 8192 || p.height > 8192) {
    return std::nullopt;
  }
  ++i;  // the one whitespace byte before the samples
  const std::size_t n = static_cast<std::size_t>(p.width) * p.height;
  if (bytes.size() < i + 3 * n) return std::nullopt;
  p.pixels.resize(n);
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data() + i);
  for (std::size_t k = 0; k < n; ++k) {
    // Red, green and blue bytes 12, 34, 56 (hex) become 0x123456, with the top byte left 0.
    p.pixels[k] = (static_cast<std::uint32_t>(s[3 * k]) << 16) |
                  (static_cast<std::uint32_t>(s[3 * k + 1]) << 8) |
                  static_cast<std::uint32_t>(s[3 * k + 2]);
  }
  return p;
}

SurfaceView SurfaceView::of(const Picture& window) {
  SurfaceView v;
  // The smaller quotient is the largest whole factor that fits both ways. A 1920 x 1080 window
  // gives min(3, 2) = 2, then left = (1920 - 1280) / 2 = 320 and top = (1080 - 1024) / 2 = 28.
  v.factor = std::min(window.width / 640, window.height / 512);
  if (v.factor < 1) {
    v.factor = 0;
    return v;
  }
  v.left = (window.width - 640 * v.factor) / 2;
  v.top = (window.height - 512 * v.factor) / 2;
  return v;
}

// Undoes the window's scaling, so that pictures of different window sizes can be compared. At
// factor 2, surface column 10 is read from window column left + 21.
Picture SurfaceView::surface(const Picture& window) const {
  Picture s;
  s.width = 640;
  s.height = 512;
  s.pixels.resize(640 * 512);
  for (int y = 0; y < 512; ++y) {
    for (int x = 0; x < 640; ++x) {
      s.pixels[static_cast<std::size_t>(y) * 640 + x] = at(window, x, y);
    }
  }
  return s;
}

// ---- libX11, opened at run time.

namespace {

// Holds the library open and its functions as pointers. Test ok() before calling through any of
// them; they are valid only while this object lives.
struct Xlib {
  void* handle = nullptr;
  Display* (*OpenDisplay)(const char*) = nullptr;
  int (*CloseDisplay)(Display*) = nullptr;
  Window (*RootOf)(Display*) = nullptr;
  int (*ScreenOf)(Display*) = nullptr;
  int (*WidthOf)(Display*, int) = nullptr;
  int (*HeightOf)(Display*, int) = nullptr;
  int (*FdOf)(Display*) = nullptr;
  Atom (*InternAtom)(Display*, const char*, Bool) = nullptr;
  Status (*SendEvent)(Display*, Window, Bool, long, XEvent*) = nullptr;
  int (*Flush)(Display*) = nullptr;
  int (*Sync)(Display*, Bool) = nullptr;
  int (*SelectInput)(Display*, Window, long) = nullptr;
  int (*Pending)(Display*) = nullptr;
  int (*NextEvent)(Display*, XEvent*) = nullptr;
  int (*MapWindow)(Display*, Window) = nullptr;
  int (*ConfigureWindow)(Display*, Window, unsigned, XWindowChanges*) = nullptr;
  int (*MoveResizeWindow)(Display*, Window, int, int, unsigned,
                          unsigned) = nullptr;
  Status (*GetWindowAttributes)(Display*, Window, XWindowAttributes*) = nullptr;
  int (*ChangeProperty)(Display*, Window, Atom, Atom, int, int,
                        const unsigned char*, int) = nullptr;
  int (*DeleteProperty)(Display*, Window, Atom) = nullptr;
  XErrorHandler (*SetErrorHandler)(XErrorHandler) = nullptr;
  int (*SetInputFocus)(Display*, Window, int, Time) = nullptr;

  Xlib() {
    handle = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return;
    // The pointer's declared type supplies the cast, so each declaration above must match the real
    // function's signature.
    auto get = [&](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(
          dlsym(handle, name));
      return fn != nullptr;
    };
    const bool all =
        get(OpenDisplay, "XOpenDisplay") &&
        get(CloseDisplay, "XCloseDisplay") &&
        get(RootOf, "XDefaultRootWindow") && get(ScreenOf, "XDefaultScreen") &&
        get(WidthOf, "XDisplayWidth") && get(HeightOf, "XDisplayHeight") &&
        get(FdOf, "XConnectionNumber") && get(InternAtom, "XInternAtom") &&
        get(SendEvent, "XSendEvent") && get(Flush, "XFlush") &&
        get(Sync, "XSync") && get(SelectInput, "XSelectInput") &&
        get(Pending, "XPending") && get(NextEvent, "XNextEvent") &&
        get(MapWindow, "XMapWindow") &&
        get(ConfigureWindow, "XConfigureWindow") &&
        get(MoveResizeWindow, "XMoveResizeWindow") &&
        get(GetWindowAttributes, "XGetWindowAttributes") &&
        get(ChangeProperty, "XChangeProperty") &&
        get(DeleteProperty, "XDeleteProperty") &&
        get(SetErrorHandler, "XSetErrorHandler") &&
        get(SetInputFocus, "XSetInputFocus");
    // All or nothing: one missing function closes the library, and ok() is then false.
    if (!all) {
      dlclose(handle);
      handle = nullptr;
    }
  }
  ~Xlib() {
    if (handle != nullptr) dlclose(handle);
  }
  Xlib(const Xlib&) = delete;
  Xlib& operator=(const Xlib&) = delete;
  bool ok() const { return handle != nullptr; }
};

// Errors of the window manager's requests (a window gone meanwhile, or
// another manager on the screen) are noted, not fatal.
std::atomic<int> x_errors{0};
// Cleared before the manager asks for control of the root window and read after the Sync that
// follows, when an error from that request has already arrived.
std::atomic<bool> redirect_refused{false};

// Xlib's own handler would end the whole test process. BadAccess is the server's answer when
// another client already holds the redirect on the root window.
int note_error(Display*, XErrorEvent* e) {
  ++x_errors;
  if (e->error_code == BadAccess) redirect_refused = true;
  return 0;
}

}  // namespace

// Filled by the constructor, then used by the manager's thread alone until the destructor has
// joined it, which is why it needs no lock.
struct FullscreenManager::State {
  Xlib x;
  Display* d = nullptr;
  Window root = 0;
  int screen_w = 0, screen_h = 0;
  Atom wm_state = 0, fullscreen = 0, wm_check = 0;
  // The place of each window in the fullscreen state, to give back.
  std::map<Window, XRectangle> saved;

  // Xlib takes 32-bit property data as an array of longs, even where a long has 64 bits. With a
  // count of 0 the property stays but is empty, which says that no state is set.
  void set_state(Window w, bool full) {
    const unsigned long atoms[1] = {fullscreen};
    x.ChangeProperty(d, w, wm_state, XA_ATOM, 32, PropModeReplace,
                     reinterpret_cast<const unsigned char*>(atoms),
                     full ? 1 : 0);
  }

  // The action is 0 to remove, 1 to add, 2 to toggle. A window counts as fullscreen exactly when
  // it has an entry in `saved`, so a toggle with an entry gives now = true and want = false, and
  // the old place comes back.
  void fullscreen_request(Window w, long action) {
    const bool now = saved.count(w) != 0;
    const bool want = action == 1 || (action == 2 && !now);
    // A repeated request to add must stop here, or the full screen's size would be saved over the
    // window's old place.
    if (want == now) return;
    if (want) {
      XWindowAttributes a{};
      // The window may have gone since it asked; nothing has been changed yet, so there is nothing
      // to undo.
      if (x.GetWindowAttributes(d, w, &a) == 0) return;
      saved[w] = XRectangle{static_cast<short>(a.x), static_cast<short>(a.y),
                            static_cast<unsigned short>(a.width),
                            static_cast<unsigned short>(a.height)};
      set_state(w, true);
      x.MoveResizeWindow(d, w, 0, 0, static_cast<unsigned>(screen_w),
                         static_cast<unsigned>(screen_h));
    } else {
      const XRectangle r = saved[w];
      saved.erase(w);
      set_state(w, false);
      x.MoveResizeWindow(d, w, r.x, r.y, r.width, r.height);
    }
  }

  void handle(XEvent& e) {
    switch (e.type) {
      case MapRequest:
        // With the redirect selected, the server passes the request on instead of showing the
        // window, so it stays hidden until the manager maps it.
        x.MapWindow(d, e.xmaprequest.window);
        break;
      case ConfigureRequest: {
        const XConfigureRequestEvent& r = e.xconfigurerequest;
        XWindowChanges c{};
        c.x = r.x;
        c.y = r.y;
        c.width = r.width;
        c.height = r.height;
        c.border_width = r.border_width;
        c.sibling = r.above;
        c.stack_mode = r.detail;
        // The fields are all filled in, but the mask makes the server apply just those the client
        // asked to change.
        x.ConfigureWindow(d, r.window, static_cast<unsigned>(r.value_mask), &c);
        break;
      }
      case ClientMessage:
        // One message can name two states to change at once, in l[1] and l[2]; l[0] is the action.
        if (e.xclient.message_type == wm_state && e.xclient.format == 32 &&
            (static_cast<Atom>(e.xclient.data.l[1]) == fullscreen ||
             static_cast<Atom>(e.xclient.data.l[2]) == fullscreen)) {
          fullscreen_request(e.xclient.window, e.xclient.data.l[0]);
        }
        break;
      case DestroyNotify:
        // The server may give a destroyed window's id to a new one, which would then wrongly count
        // as fullscreen.
        saved.erase(e.xdestroywindow.window);
        break;
      default:
        break;
    }
  }
};

// Each early return leaves failure_ set and no thread running. The thread starts last, when
// everything it reads is in place.
FullscreenManager::FullscreenManager(const std::string& display)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  if (!s.x.ok()) {
    failure_ = "libX11 cannot be opened";
    return;
  }
  s.d = s.x.OpenDisplay(display.c_str());
  if (s.d == nullptr) {
    failure_ = "the display " + display + " cannot be opened";
    return;
  }
  // Set before the redirect is asked for, because a refusal comes back as an X error. Xlib keeps
  // one handler for the whole process, not one for each connection.
  s.x.SetErrorHandler(note_error);
  redirect_refused = false;
  const int screen = s.x.ScreenOf(s.d);
  s.root = s.x.RootOf(s.d);
  s.screen_w = s.x.WidthOf(s.d, screen);
  s.screen_h = s.x.HeightOf(s.d, screen);
  s.wm_state = s.x.InternAtom(s.d, "_NET_WM_STATE", False);
  s.fullscreen = s.x.InternAtom(s.d, "_NET_WM_STATE_FULLSCREEN", False);
  s.x.SelectInput(s.d, s.root,
                  SubstructureRedirectMask | SubstructureNotifyMask);
  // Requests are sent without waiting for an answer; Sync waits until the server has handled them,
  // so a refusal has reached note_error by the next line.
  s.x.Sync(s.d, False);
  if (redirect_refused) {
    failure_ = "another window manager runs on " + display;
    return;
  }
  // Said on the root window, as window managers say that they run (the
  // root stands for the manager's own window, which this one has none of).
  s.wm_check = s.x.InternAtom(s.d, "_NET_SUPPORTING_WM_CHECK", False);
  const unsigned long self[1] = {s.root};
  s.x.ChangeProperty(s.d, s.root, s.wm_check, XA_WINDOW, 32, PropModeReplace,
                     reinterpret_cast<const unsigned char*>(self), 1);
  s.x.Sync(s.d, False);
  thread_ = std::thread([this] {
    State& st = *state_;
    const int fd = st.x.FdOf(st.d);
    while (!stop_) {
      // Xlib may have read events into its own queue already, and poll sees only the socket. The
      // queue is therefore emptied before each wait.
      while (st.x.Pending(st.d) > 0) {
        XEvent e;
        st.x.NextEvent(st.d, &e);
        st.handle(e);
      }
      st.x.Flush(st.d);
      pollfd p{fd, POLLIN, 0};
      // The wait is short because nothing wakes it when stop_ is set: the destructor's join is
      // held up by about 20 ms.
      poll(&p, 1, 20);
    }
  });
}

FullscreenManager::~FullscreenManager() {
  stop_ = true;
  // Joined before the connection is used below, as the thread uses it without a lock.
  if (thread_.joinable()) thread_.join();
  if (state_ && state_->d != nullptr) {
    // Still 0 when another manager was found, so that manager's own property is left in place.
    if (state_->wm_check != 0) {
      state_->x.DeleteProperty(state_->d, state_->root, state_->wm_check);
    }
    state_->x.CloseDisplay(state_->d);
  }
}

// ---- The session.

std::string XSession::missing_tools() {
  // With Xvfb and import missing, the sentence starts "Xvfb, import not installed".
  std::string missing;
  for (const char* tool : {"Xvfb", "xdotool", "import"}) {
    if (find_program(tool).empty()) {
      missing += missing.empty() ? "" : ", ";
      missing += tool;
    }
  }
  if (missing.empty()) return {};
  return missing +
         " not installed (packages xvfb, xdotool, imagemagick; "
         "scripts/install-deps installs them)";
}

// display_ is set last, so each early return leaves ok() false. The steps depend on each other:
// tools, pipe, server, then the number read back.
XSession::XSession(int width, int height)
    : xvfb_(find_program("Xvfb")),
      xdotool_(find_program("xdotool")),
      import_(find_program("import")) {
  // A home of the session's own: the games keep their scores and options
  // there, never in the tester's, and start from the usual table. It has
  // settings already, so that the title shows no first start's notice.
  {
    std::string dir =
        (std::filesystem::temp_directory_path() / "skarvel-home-XXXXXX")
            .string();
    // mkdtemp writes the real name over the XXXXXX in place, so it needs a string that can be
    // changed.
    if (mkdtemp(dir.data()) != nullptr) {
      home_ = dir;
      std::filesystem::create_directories(dir + "/.config/skarvel");
      std::FILE* f =
          std::fopen((dir + "/.config/skarvel/skarvel.conf").c_str(), "w");
      if (f != nullptr) {
        std::fputs("# the tests' own settings: none\n", f);
        std::fclose(f);
      }
    }
  }
  if (xvfb_.empty() || xdotool_.empty() || import_.empty()) return;
  // Xvfb picks a free display number itself and writes it to the pipe.
  int fds[2];
  if (pipe(fds) != 0) return;
  // -noreset: the server keeps what a client set up (the keyboard layout)
  // when that client disconnects.
  if (!server_.start(
          {xvfb_, "-noreset", "-displayfd", std::to_string(fds[1]), "-screen",
           "0", std::to_string(width) + "x" + std::to_string(height) + "x24",
           "-nolisten", "tcp"},
          "", {}, "", fds[1])) {
    close(fds[0]);
    close(fds[1]);
    return;
  }
  // With this copy closed, a server that dies makes read return 0 instead of leaving the loop to
  // wait for its deadline.
  close(fds[1]);
  std::string number;
  const auto until = Clock::now() + milliseconds(20000);
  // The number may arrive in pieces; the newline is the sign that it is complete.
  while (Clock::now() < until && number.find('\n') == std::string::npos) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) {
      // Woken at least every 200 ms to notice a server that has ended without writing a number.
      if (!server_.running()) break;
      continue;
    }
    char buf[32];
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    number.append(buf, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  if (number.find('\n') == std::string::npos) {
    server_.stop();
    return;
  }
  // Built as a new string, not ":" + substr(...) nor assigned into
  // display_: GCC 12 at -O2 reports an overlap that cannot happen in the
  // string's replace there (-Werror=restrict).
  std::string display(1, ':');
  // The bytes "99\n" give the display ":99".
  display.append(number, 0, number.find('\n'));
  display_ = std::move(display);
}

XSession::~XSession() {
  // The server goes first, so that its clients lose their display before the home folder is
  // removed. The error code form keeps remove_all from throwing out of the destructor when a file
  // cannot be deleted.
  server_.stop();
  if (!home_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(home_, ec);
  }
}

std::vector<std::string> XSession::game_environment() const {
  // The tester's own options are kept and ours comes last, where it wins over an earlier setting
  // of the same name: "ASAN_OPTIONS=verbosity=1:detect_leaks=0".
  std::string asan = "ASAN_OPTIONS=";
  if (const char* old = std::getenv("ASAN_OPTIONS")) {
    asan += std::string(old) + ":";
  }
  asan += "detect_leaks=0";
  return {"DISPLAY=" + display_,
          "SDL_AUDIODRIVER=dummy",
          asan,
          "HOME=" + home_,
          "XDG_CONFIG_HOME=" + home_ + "/.config",
          "XDG_DATA_HOME=" + home_ + "/.local/share"};
}

std::optional<std::string> XSession::xdotool(std::vector<std::string> args) {
  // xdotool finds the display in the environment.
  setenv("DISPLAY", display_.c_str(), 1);
  // output_of runs args[0], so the full path goes in front. The child inherits the DISPLAY just
  // set in the test's own environment, which is set on each call in case another session changed
  // it.
  args.insert(args.begin(), xdotool_);
  return output_of(args);
}

bool XSession::key_down(const std::string& key) {
  return xdotool({"keydown", key}).has_value();
}

bool XSession::key_up(const std::string& key) {
  return xdotool({"keyup", key}).has_value();
}

bool XSession::tap(const std::string& key, milliseconds hold) {
  const bool down = key_down(key);
  std::this_thread::sleep_for(hold);
  // The release is sent even when the press failed, so that no key stays down for the next step;
  // `down` is tested second for that reason.
  return key_up(key) && down;
}

std::string XSession::wait_for_window(const std::string& name_regex,
                                      milliseconds timeout, Process* alive) {
  const auto until = Clock::now() + timeout;
  // Searches before looking at the clock, so even a timeout of 0 gets one try. Ids come one to a
  // line, and "123\n456\n" gives "123".
  do {
    auto ids = xdotool({"search", "--onlyvisible", "--name", name_regex});
    if (ids && !ids->empty()) return ids->substr(0, ids->find('\n'));
    if (alive != nullptr && !alive->running()) break;
    std::this_thread::sleep_for(milliseconds(20));
  } while (Clock::now() < until);
  return {};
}

bool XSession::window_shown(const std::string& name_regex) {
  auto ids = xdotool({"search", "--onlyvisible", "--name", name_regex});
  return ids && !ids->empty();
}

std::optional<std::pair<int, int>> XSession::window_size(
    const std::string& id) {
  auto out = xdotool({"getwindowgeometry", "--shell", id});
  if (!out) return std::nullopt;
  // -1 marks a line not seen, so output without both sizes gives nothing rather than a zero size.
  int w = -1, h = -1;
  std::stringstream lines(*out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("WIDTH=", 0) == 0) w = std::atoi(line.c_str() + 6);
    if (line.rfind("HEIGHT=", 0) == 0) h = std::atoi(line.c_str() + 7);
  }
  if (w < 0 || h < 0) return std::nullopt;
  return std::make_pair(w, h);
}

std::optional<Picture> XSession::screenshot(const std::string& id) {
  setenv("DISPLAY", display_.c_str(), 1);
  // Depth 8 gives the maxval of 255 that parse_ppm insists on, and "ppm:-" sends the picture to
  // standard output, where output_of collects it.
  auto ppm =
      output_of({import_, "-silent", "-window", id, "-depth", "8", "ppm:-"});
  if (!ppm) return std::nullopt;
  return parse_ppm(*ppm);
}

bool XSession::request_close(const std::string& id) {
  Xlib x;
  if (!x.ok()) return false;
  Display* d = x.OpenDisplay(display_.c_str());
  if (d == nullptr) return false;
  // The id is the decimal text that wait_for_window returns; stoul throws on an empty one, so test
  // for that first.
  const Window w = std::stoul(id);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = x.InternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] =
      static_cast<long>(x.InternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the message to the client that created the
  // window, which is how a close request reaches the game without a window manager.
  const bool sent = x.SendEvent(d, w, False, NoEventMask, &e) != 0;
  x.Flush(d);
  x.CloseDisplay(d);
  return sent;
}

bool XSession::set_work_area(int x, int y, int width, int height) {
  Xlib xl;
  if (!xl.ok()) return false;
  Display* d = xl.OpenDisplay(display_.c_str());
  if (d == nullptr) return false;
  const long area[4] = {x, y, width, height};
  xl.ChangeProperty(d, xl.RootOf(d), xl.InternAtom(d, "_NET_WORKAREA", False),
                    XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(area), 4);
  // Waits until the server has the property, so that a game started right after this call can read
  // it.
  xl.Sync(d, False);
  xl.CloseDisplay(d);
  return true;
}

bool XSession::focus_nowhere() {
  Xlib x;
  if (!x.ok()) return false;
  Display* d = x.OpenDisplay(display_.c_str());
  if (d == nullptr) return false;
  // With the focus on None the server discards key events until a focus is set again, so keys sent
  // meanwhile reach no window.
  x.SetInputFocus(d, None, RevertToNone, CurrentTime);
  x.Sync(d, False);
  x.CloseDisplay(d);
  return true;
}

}  // namespace x11
