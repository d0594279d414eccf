// Set-up and checks shared by the tests of the round and of the frame loop:
// the stage starts a new game fills in, a colour no picture of the game
// uses, and a check that a block of the window is one colour.
#pragma once

#include <gtest/gtest.h>

#include "game/form1.h"
#include "game/stages.h"
#include "platform/canvas.h"

namespace support {

// Painted over the window before a handler runs, to see which pixels it
// left alone.
constexpr platform::TColor kMarker = platform::rgb(0, 0, 170);

// The scroll positions where the stages begin, as a new game fills them.
inline void fill_stage_starts(game::TForm1& f) {
  f.stage_start = game::kStageStarts;
}

// Expects x_from..x_to, rows y_from..y_to (inclusive) to be `c`; reports
// the first pixel that is not.
inline void expect_block(const platform::TCanvas& cv, int x_from, int x_to,
                         int y_from, int y_to, platform::TColor c) {
  for (int x = x_from; x <= x_to; ++x) {
    for (int y = y_from; y <= y_to; ++y) {
      if (cv.GetPixel(x, y) != c) {
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex
                      << cv.GetPixel(x, y) << ", expected " << c;
        return;
      }
    }
  }
}

}  // namespace support
