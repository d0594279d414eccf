// Where the main window opens and how large: plain arithmetic on the
// screen's size, no SDL, so that every screen can be tried in a test.
#pragma once

#include <string>

namespace sdl {

// A rectangle of the screen in pixels.
struct Area {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Area&) const = default;
};

struct WindowPlace {
  Area window;    // the window's drawable area on the screen
  int scale = 0;  // the whole scale it opens at; 0 when none was asked for
  // What the player hears when the scale asked for does not fit (one line,
  // no newline); empty otherwise.
  std::string lowered;
  bool operator==(const WindowPlace&) const = default;
};

// The 640 x 512 picture's window on a screen whose usable part (without
// panels and docks) is `usable`, with the scale asked for (0: none) and the
// form's own place (`left`, `top`) on the screen `screen`:
// - a scale that fits the usable area opens at that size, at the form's
//   place when the window lies wholly in the usable area there, else
//   centred in it;
// - a scale that does not fit is lowered to the largest that does, and
//   `lowered` says so; the window is centred;
// - no scale (or --fit) opens at the largest whole factor that fits,
//   centred;
// - a usable area smaller than the picture gets the largest window of the
//   picture's shape that fits, centred.
WindowPlace place_window(const Area& screen, const Area& usable, int left,
                         int top, int scale);

}  // namespace sdl
