// Start-up as the player sees it: runs a program on the X display and
// prints how long it took until its window was mapped and until the window
// first showed anything but black, in milliseconds from starting it, then
// ends the program. The window is found by the process id SDL puts on it
// (_NET_WM_PID); it is looked at every half millisecond. Run it on a server
// with a black root window (Xvfb -br), so that an undrawn window reads
// black.
//
//   first_pixels PROGRAM [ARGS...]
//
// Prints "mapped_ms M first_pixels_ms P"; exits 1 when the program ended
// or showed nothing within 20 seconds.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

namespace {

double now_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e3 +
         static_cast<double>(t.tv_nsec) / 1e6;
}

int ignore_errors(Display*, XErrorEvent*) { return 0; }

// The top-level window of process pid, or 0.
Window window_of(Display* d, Atom pid_atom, pid_t pid) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int n = 0;
  Window found = 0;
  if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n) == 0) {
    return 0;
  }
  for (unsigned int i = 0; i < n && found == 0; ++i) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, children[i], pid_atom, 0, 1, False, XA_CARDINAL,
                           &type, &format, &items, &after, &data) == Success &&
        data != nullptr) {
      if (items == 1 && format == 32 &&
          static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid) {
        found = children[i];
      }
      XFree(data);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

// Whether the mapped window shows anything but black.
bool drawn(Display* d, Window w) {
  XWindowAttributes a{};
  if (XGetWindowAttributes(d, w, &a) == 0 || a.map_state != IsViewable) {
    return false;
  }
  XImage* image =
      XGetImage(d, w, 0, 0, static_cast<unsigned>(a.width),
                static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  bool any = false;
  for (int y = 0; y < a.height && !any; y += 2) {
    for (int x = 0; x < a.width && !any; ++x) {
      any = (XGetPixel(image, x, y) & 0xFFFFFF) != 0;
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
  XSetErrorHandler(ignore_errors);
  const Atom pid_atom = XInternAtom(d, "_NET_WM_PID", False);
  const double start = now_ms();
  const pid_t pid = fork();
  if (pid == 0) {
    execvp(argv[1], argv + 1);
    _exit(127);
  }
  double mapped = -1, first = -1;
  Window w = 0;
  while (first < 0 && now_ms() - start < 20000) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) break;
    if (w == 0) w = window_of(d, pid_atom, pid);
    if (w != 0) {
      XWindowAttributes a{};
      if (mapped < 0 && XGetWindowAttributes(d, w, &a) != 0 &&
          a.map_state == IsViewable) {
        mapped = now_ms() - start;
      }
      if (mapped >= 0 && drawn(d, w)) first = now_ms() - start;
    }
    if (first < 0) usleep(500);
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
