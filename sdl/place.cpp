/*
 * Works out the size first, from the usable area and the scale, then centres the window, and last
 * moves it to the form's own place if the scale was not lowered and the window fits there whole.
 */
#include "sdl/place.h"

#include <algorithm>

namespace sdl {

namespace {

constexpr int kW = 640;
constexpr int kH = 512;

}  // namespace

WindowPlace place_window(const Area& screen, const Area& usable, int left,
                         int top, int scale) {
  WindowPlace p;
  // At least 1, so that an empty usable area still gives a 1 x 1 window.
  const int uw = std::max(usable.w, 1);
  const int uh = std::max(usable.h, 1);
  // Whole division: 1920 x 1040 gives min(3, 2) = 2; 0 means the picture itself does not fit.
  const int fits = std::min(uw / kW, uh / kH);
  int w = 0, h = 0;
  if (fits >= 1) {
    const int f = scale > 0 ? std::min(scale, fits) : fits;
    w = kW * f;
    h = kH * f;
    if (scale > 0) p.scale = f;
    if (scale > f) {
      p.lowered = "the window at scale " + std::to_string(scale) + " (" +
                  std::to_string(kW * scale) + " x " +
                  std::to_string(kH * scale) + ") does not fit the screen (" +
                  std::to_string(uw) + " x " + std::to_string(uh) +
                  " usable); it opens at scale " + std::to_string(f);
    }
  } else {
    // Smaller than the picture itself: the picture's shape, shrunk.
    if (static_cast<long long>(uw) * kH <= static_cast<long long>(uh) * kW) {
      // The width is the tighter side: 600 x 500 compares 307200 with 320000 and gives 600 x 480.
      w = uw;
      h = std::max(1, static_cast<int>(static_cast<long long>(uw) * kH / kW));
    } else {
      h = uh;
      w = std::max(1, static_cast<int>(static_cast<long long>(uh) * kW / kH));
    }
    if (scale > 0) {
      p.scale = 1;
      p.lowered = "the window at scale " + std::to_string(scale) +
                  " does not fit the screen (" + std::to_string(uw) + " x " +
                  std::to_string(uh) +
                  " usable); it opens at the screen's size";
    }
  }
  p.window = Area{usable.x + (uw - w) / 2, usable.y + (uh - h) / 2, w, h};
  if (scale > 0 && p.lowered.empty()) {
    // The form's own place, where the whole window is usable there.
    const int x = screen.x + left, y = screen.y + top;
    // Touching the usable area's edges counts as inside; otherwise the centred place stays.
    if (x >= usable.x && y >= usable.y && x + w <= usable.x + uw &&
        y + h <= usable.y + uh) {
      p.window.x = x;
      p.window.y = y;
    }
  }
  return p;
}

}  // namespace sdl
