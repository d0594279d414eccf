// The frame loop: every pass is one frame of the game. The landscape is
// never kept as a picture; each frame paints, into every screen column, the
// difference between the row it shows and the next one, so the cave seems to
// move left by 4 pixels a frame.
#include <algorithm>
#include <cstdint>

#include "game/coords.h"
#include "game/form1.h"

namespace game {

namespace {

const char kMissionText[] = "Congratulations: Mission Completed";

}  // namespace

// The rim of the step between rows scroll_pos and scroll_pos + 1 at x 0..3,
// in whatever colour the brush holds.
void TForm1::left_edge_rim() {
  const std::int64_t g0 = ground[scroll_pos];
  const std::int64_t g1 = ground[static_cast<std::int64_t>(scroll_pos) + 1];
  fill64(Canvas, 0, 511 - g0, 4, 513 - g1);
  fill64(Canvas, 0, 510 - g1, 4, 512 - g0);
}

// Switches screen column i from row scroll_pos + i to the next row: the
// ground first, then the roof. Where the surface steps, its vertical white
// edge is painted into the column to the left. The brush is left as the last
// fill set it.
void TForm1::column_terrain(int i) {
  const std::int64_t row = static_cast<std::int64_t>(scroll_pos) + i;
  const std::int64_t g0 = ground[row];
  const std::int64_t g1 = ground[row + 1];
  const std::int64_t r0 = roof[row];
  const std::int64_t r1 = roof[row + 1];
  const std::int64_t x = 4 * static_cast<std::int64_t>(i);

  if (g1 > g0) {
    // The body grows upwards; the rim follows it in the column to the left.
    Canvas.Brush.Color = stage_colour(stage);
    fill64(Canvas, x, 513 - g0, x + 4, 513 - g1);
    Canvas.Brush.Color = clWhite;
    fill64(Canvas, x - 4, 510 - g1, x, 512 - g0);
  } else if (g1 < g0) {
    // The ground falls away: black down to the new rim.
    Canvas.Brush.Color = clBlack;
    fill64(Canvas, x, 510 - g1, x + 4, 508 - g0);
    Canvas.Brush.Color = clWhite;
    fill64(Canvas, x - 4, 511 - g0, x, 513 - g1);
  }

  if (r1 > r0) {
    // The roof hangs lower: body, its lower rim, and the edge to the left.
    Canvas.Brush.Color = stage_colour(stage);
    fill64(Canvas, x, r0 + 50, x + 4, r1 + 50);
    Canvas.Brush.Color = clWhite;
    fill64(Canvas, x + 1, r1 + 50, x - 4, r1 + 53);
    fill64(Canvas, x - 4, r1 + 52, x, r0 + 53);
  } else if (r1 < r0) {
    // The roof rises: cleared down past its old rim. Where it ends (depth
    // 0) no new rim is drawn, but the brush is white all the same.
    Canvas.Brush.Color = clBlack;
    fill64(Canvas, x, r1 + 50, x + 4, r0 + 54);
    Canvas.Brush.Color = clWhite;
    if (r1 > 0) {
      fill64(Canvas, x - 4, r0 + 51, x, r1 + 50);
      fill64(Canvas, x, r1 + 50, x + 4, r1 + 53);
    }
  }
}

void TForm1::main_loopClick() {
  while (frame()) {
  }
  hall_of_fame();
}

// One pass of the frame loop. False when the pass has taken the last life
// and the loop must end; the round has then been set up again all the same.
bool TForm1::frame() {
  host.frame_begin();
  ++frames;

  const std::uint32_t frame_start = host.time_ms();
  flush_keys();
  move_ship.Click();

  // On the counter's own 32 bits: the end of stage 6 sends it back long
  // before, but a position set from outside wraps instead of overflowing.
  scroll_pos = wrap_add(scroll_pos, 1);

  // Stage changes: the ground body is recoloured by a fill bounded by the
  // white rims.
  if (scroll_pos == 3001) {
    Canvas.Brush.Color = clRed;
    Canvas.FloodFill(300, 450, clWhite, plat::TFillStyle::fsBorder);
    stage = 2;
  }
  if (scroll_pos == 5501) {
    left_edge_rim();
    Canvas.Brush.Color = clLime;
    Canvas.FloodFill(300, 480, clWhite, plat::TFillStyle::fsBorder);
    stage = 3;
  }
  if (scroll_pos == 8001) {
    left_edge_rim();
    Canvas.Brush.Color = clBlue;
    Canvas.FloodFill(300, 480, clWhite, plat::TFillStyle::fsBorder);
    stage = 4;
  }
  if (scroll_pos == 11001) {
    Canvas.Brush.Color = clYellow;
    Canvas.FloodFill(300, 480, clWhite, plat::TFillStyle::fsBorder);
    stage = 5;
  }
  left_edge_rim();
  if (scroll_pos == stage_start[6]) {
    Canvas.Brush.Color = clGrey;
    Canvas.FloodFill(300, 480, clWhite, plat::TFillStyle::fsBorder);
    stage = 6;
  }

  // The end of stage 6: with the base destroyed the mission is complete
  // and the game goes round again from stage 1; without it stage 6 is
  // flown again.
  if (stage == 6 && static_cast<std::int64_t>(scroll_pos) >
                        static_cast<std::int64_t>(stage_start[6]) + 1000) {
    if (mission_done == 1) {
      // The message stands on a box of whatever colour the brush holds.
      Canvas.Font.Color = clRed;
      Canvas.Font.Size = 25;
      Canvas.TextOut(40, 200, kMissionText);
      mission_done = 0;
      stage = 1;
      ++missions;
      // Four seconds from the frame's start, on the wrapping counter: the
      // wait ends at the first reading past frame_start + 4000, and at once
      // when that sum wraps past 2^32. A counter that itself wraps during the
      // wait (it reads below frame_start again) also ends it: otherwise an
      // end at 0xFFFFFFFF could never be passed and the game would hang.
      const std::uint32_t until = frame_start + 4000u;
      for (;;) {
        const std::uint32_t now = host.time_ms();
        if (until < now) break;
        if (until >= frame_start && now < frame_start) break;
      }
      Canvas.Brush.Color = clBlack;
      Canvas.Font.Color = clBlack;
      Canvas.TextOut(40, 200, kMissionText);
      Canvas.Brush.Color = clWhite;
      left_edge_rim();
      Canvas.Brush.Color = clFuchsia;
      Canvas.FloodFill(300, 480, clWhite, plat::TFillStyle::fsBorder);
      initialise.Click();
    }
    scroll_pos = stage_start[stage];
  }

  // The column pass.
  for (int i = 1; i <= 160; ++i) {
    column_terrain(i);
    object_step(i);
    hit_tests(i);
  }

  enemy_step();

  // The left strip gets only rim pieces; a wipe now and then clears it.
  if (scroll_pos % 20 == 3) {
    Canvas.Brush.Color = clBlack;
    Canvas.FillRect(0, 50, 4, 512);
  }

  host.sleep_ms(8);

  // The fuel drains by 7 every 30 rows; below 7 the keys stop steering.
  // The gauge is blackened right of the fuel left in every such frame.
  if (scroll_pos % 30 == 0) {
    if (fuel > 6) fuel -= 7;
    if (fuel < 7) controls_on = 0;
    Canvas.Brush.Color = clBlack;
    Canvas.FillRect(500, 40, fuel, 48);
  }

  // A crash has already run its sequence; the round is set up again, also
  // for the last life, before the game ends.
  if (crashed == 1) {
    initialise.Click();
    if (lives == 0) return false;
  }
  return true;
}

}  // namespace game
