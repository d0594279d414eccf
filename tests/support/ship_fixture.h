// The ship on its own for the frame tests: a game at (50, 300) in open
// black space with full fuel and the controls on, and what those tests read
// back (the sounds played in order, pixels changed).
#pragma once

#include <string>
#include <vector>

#include "host/headless_host.h"
#include "platform/canvas.h"
#include "tests/support/fixture.h"

namespace support {

// A ship in open black space at (50, 300) with full fuel, three lives and
// the controls on; the sprite sheet is the blank (black) one.
struct ShipInSpace : Game {
  ShipInSpace() {
    f().lives = 3;
    f().controls_on = 1;
    f().fuel = 495;
    f().ship_x = 50;
    f().ship_y = 300;
    f().scroll_pos = 2;
  }
};

inline int differing_pixels(const platform::TCanvas& a,
                            const platform::TCanvas& b) {
  int n = 0;
  for (int i = 0; i < platform::TCanvas::kWidth * platform::TCanvas::kHeight;
       ++i) {
    if (a.data()[i] != b.data()[i]) ++n;
  }
  return n;
}

// The sounds played so far, by file name, in order.
inline std::vector<std::string> sound_names(const host::HeadlessHost& h) {
  std::vector<std::string> names;
  for (const auto& s : h.sounds) names.push_back(s.name);
  return names;
}

}  // namespace support
