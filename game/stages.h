// The six stages of the cave: where each starts, the colour of its ground
// and where the stage change's flood fill recolours the ground body. The
// frame loop, the round set-up, the landscape writer, the cave map, the
// benchmarks, the fuzz targets and the tests all read this one table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "game/colours.h"

namespace game {

struct Stage {
  std::int32_t start;  // the stage's first scroll position
  TColor colour;       // the colour of its ground body
  // Where the flood fill that recolours the ground at the stage's first
  // row starts; for stage 1, the fill after a completed mission.
  std::int32_t fill_x, fill_y;
  // The stage changes to 3 and 4 paint the left-edge rim once more, in the
  // passing brush, before their fill.
  bool rim_before_fill;
};

// Stages 1..6; element 0 stands for a stage outside 1..6, whose ground is
// white.
constexpr std::array<Stage, 7> kStages = {{
    {0, clWhite, 0, 0, false},
    {1, clFuchsia, 300, 480, false},
    {3001, clRed, 300, 450, false},
    {5501, clLime, 300, 480, true},
    {8001, clBlue, 300, 480, true},
    {11001, clYellow, 300, 480, false},
    {13301, clGrey, 300, 480, false},
}};

// Stage 6 ends 1000 rows after its start: its last scroll position is
// kStages[6].start + kStageSixLength, and the next frame completes the
// mission or flies stage 6 again.
constexpr std::int32_t kStageSixLength = 1000;

// The highest landscape row the game reads: the column pass looks at rows
// up to scroll_pos + 161, and scroll_pos goes no further than the end of
// stage 6. A landscape file must hold rows 1 to this one.
constexpr std::int32_t kRowsTheStagesUse =
    kStages[6].start + kStageSixLength + 161;

// The first scroll position of each stage 1..6 (element 0 unused), as every
// game start fills `stage_start`.
constexpr std::array<std::int32_t, 7> kStageStarts = [] {
  std::array<std::int32_t, 7> starts{};
  for (std::size_t s = 1; s < kStages.size(); ++s) {
    starts[s] = kStages[s].start;
  }
  return starts;
}();

// The colour of the ground body in each stage; white outside 1..6.
constexpr TColor stage_colour(int stage) {
  return kStages[stage >= 1 && stage <= 6 ? static_cast<std::size_t>(stage) : 0]
      .colour;
}

}  // namespace game
