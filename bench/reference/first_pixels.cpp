// Start-up as the player sees it: runs a program on the X display and
// prints how long it took until its window was mapped and until the window
// first showed anything but black, in milliseconds from starting it, then
// ends the program. The window is found by the process id SDL puts on it
// (_NET_WM_PID). Nothing is polled: the server tells of each new top-level
// window, each change of its properties, its mapping and (through the
// DAMAGE extension) each drawing into it, and only a drawing makes this
// program read the window's pixels back. So the clock stops when the
// drawing reaches the server, whenever in the program's start-up that is,
// and the watcher adds no load of its own to the server while the program
// starts. Run it on a server with a black root window (Xvfb -br) and no
// window manager, so that the program's windows are children of the root.
//
//   first_pixels PROGRAM [ARGS...]
//
// Prints "mapped_ms M first_pixels_ms P"; exits 1 when the program ended
// or showed nothing within 20 seconds.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

namespace {

double now_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e3 +
         static_cast<double>(t.tv_nsec) / 1e6;
}

int ignore_errors(Display*, XErrorEvent*) { return 0; }

// Whether window w carries the process id pid.
bool belongs_to(Display* d, Window w, Atom pid_atom, pid_t pid) {
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  bool ours = false;
  if (XGetWindowProperty(d, w, pid_atom, 0, 1, False, XA_CARDINAL, &type,
                         &format, &items, &after, &data) == Success &&
      data != nullptr) {
    ours = items == 1 && format == 32 &&
           static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid;
    XFree(data);
  }
  return ours;
}

// Whether the mapped window shows anything but black.
bool drawn(Display* d, Window win) {
  XWindowAttributes a{};
  if (XGetWindowAttributes(d, win, &a) == 0 || a.map_state != IsViewable) {
    return false;
  }
  const int w = a.width, h = a.height;
  XImage* image = XGetImage(d, win, 0, 0, static_cast<unsigned>(w),
                            static_cast<unsigned>(h), AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  bool any = false;
  for (int j = 0; j < h && !any; ++j) {
    if (image->bits_per_pixel == 32) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(
          image->data + static_cast<long>(j) * image->bytes_per_line);
      for (int i = 0; i < w && !any; ++i) any = (row[i] & 0xFFFFFF) != 0;
    } else {
      for (int i = 0; i < w && !any; ++i) {
        any = (XGetPixel(image, i, j) & 0xFFFFFF) != 0;
      }
    }
  }
  XDestroyImage(image);
  return any;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: first_pixels PROGRAM [ARGS...]\n");
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) {
    std::fprintf(stderr, "first_pixels: no X display\n");
    return 1;
  }
  int damage_event = 0, damage_error = 0;
  if (!XDamageQueryExtension(d, &damage_event, &damage_error)) {
    std::fprintf(stderr, "first_pixels: the X server has no DAMAGE\n");
    return 1;
  }
  XSetErrorHandler(ignore_errors);
  const Atom pid_atom = XInternAtom(d, "_NET_WM_PID", False);
  // New top-level windows, before the program can make one.
  XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
  XSync(d, False);
  const double start = now_ms();
  const pid_t pid = fork();
  if (pid == 0) {
    execvp(argv[1], argv + 1);
    _exit(127);
  }
  double mapped = -1, first = -1;
  Window ours = 0;
  // Takes window w as the program's once it carries the program's id: from
  // then on its mapping and drawing are watched. A drawing made before the
  // watch began is looked for at once.
  auto claim = [&](Window w) {
    if (ours != 0 || !belongs_to(d, w, pid_atom, pid)) return;
    ours = w;
    XDamageCreate(d, w, XDamageReportNonEmpty);
    XWindowAttributes a{};
    if (XGetWindowAttributes(d, w, &a) != 0 && a.map_state == IsViewable) {
      mapped = now_ms() - start;
      if (drawn(d, w)) first = mapped;
    }
  };
  const pollfd connection{ConnectionNumber(d), POLLIN, 0};
  while (first < 0 && now_ms() - start < 20000) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) break;
    if (XPending(d) == 0) {
      pollfd p = connection;
      poll(&p, 1, 5);
      continue;
    }
    XEvent e;
    XNextEvent(d, &e);
    const double at = now_ms() - start;
    if (e.type == CreateNotify && ours == 0) {
      // Its properties from now on; the id may be there already.
      XSelectInput(d, e.xcreatewindow.window,
                   PropertyChangeMask | StructureNotifyMask);
      claim(e.xcreatewindow.window);
    } else if (e.type == PropertyNotify && ours == 0 &&
               e.xproperty.atom == pid_atom) {
      claim(e.xproperty.window);
    } else if (e.type == MapNotify && e.xmap.window == ours && mapped < 0) {
      mapped = at;
    } else if (e.type == damage_event + XDamageNotify) {
      const auto& damage = reinterpret_cast<const XDamageNotifyEvent&>(e);
      if (damage.drawable != ours) continue;
      // Emptied before the pixels are read, so that a drawing after the
      // read tells of itself again; the whole window is read, as more may
      // have been drawn since the event.
      XDamageSubtract(d, damage.damage, None, None);
      if (mapped >= 0 && drawn(d, ours)) first = at;
    }
  }
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  XCloseDisplay(d);
  if (first < 0) {
    std::fprintf(stderr, "first_pixels: %s showed nothing\n", argv[1]);
    return 1;
  }
  std::printf("mapped_ms %.1f first_pixels_ms %.1f\n", mapped, first);
  return 0;
}
