// The frame loop: every pass is one frame of the game. The landscape is
// never kept as a picture; each frame paints, into every screen column, the
// difference between the row it shows and the next one, so the cave seems to
// move left by 4 pixels a frame.
#include <algorithm>
#include <cstdint>

#include "game/form1.h"
#include "game/stages.h"
#include "game/wrap_and_clamp.h"
#include "platform/errors.h"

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

  stage_changes();
  stage_six_end(frame_start);
  column_pass();
  enemy_step();
  housekeeping();
  host.frame_end();
  return crash_exit();
}

// A stage's recolouring of the ground body, in the brush colour, from a
// point inside it. The fill is bounded only by white, so where it would go
// is found before anything is painted. Where it stays inside the ground it
// is painted by the plain flood fill. Where it would reach the sky (the left
// edge was closed in black, or a bomb's black erase cut the rim), it is kept
// below the ground surface of every column: the ground body is recoloured,
// the sky keeps its colour, and the ship is not killed by a sky in the
// stage colour.
void TForm1::stage_fill(std::int32_t x, std::int32_t y) {
  constexpr int kH = platform::TCanvas::kHeight;
  // Screen column c (x 4c .. 4c+3) shows row scroll_pos + c; column 0 holds
  // the left-edge rim of row scroll_pos. A column of height g has its rim at
  // rows 509 - g .. 511 - g and its body below; a step's white edge reaches
  // up to the rim of the higher neighbour. Above every rim lies the sky.
  platform::TCanvas::TColumnRows sky_end{}, body_top{};
  for (int c = 0; c < platform::TCanvas::kWidth / 4; ++c) {
    const std::int64_t row = static_cast<std::int64_t>(scroll_pos) + c;
    const std::int64_t g = ground[row];
    const std::int64_t high =
        std::max<std::int64_t>({ground[row - 1], g, ground[row + 1]});
    for (int px = 4 * c; px < 4 * c + 4; ++px) {
      sky_end[static_cast<std::size_t>(px)] = static_cast<std::int32_t>(
          std::clamp<std::int64_t>(509 - high, 0, kH));
      body_top[static_cast<std::size_t>(px)] =
          static_cast<std::int32_t>(std::clamp<std::int64_t>(512 - g, 0, kH));
    }
  }
  if (Canvas.FloodReaches(x, y, clWhite, platform::TFillStyle::fsBorder,
                          sky_end)) {
    Canvas.FloodFillBelow(x, y, clWhite, platform::TFillStyle::fsBorder,
                          body_top);
  } else {
    Canvas.FloodFill(x, y, clWhite, platform::TFillStyle::fsBorder);
  }
}

// Stage changes: the ground body is recoloured at the first row of each
// stage, and the left-edge rim is painted in every frame. The changes to
// stages 2..5 come at their fixed rows; the one to stage 6 at the row
// stage_start[6] holds, after that frame's rim.
void TForm1::stage_changes() {
  auto enter = [this](int next) {
    const Stage& s = kStages[next];
    Canvas.Brush.Color = s.colour;
    stage_fill(s.fill_x, s.fill_y);
    stage = next;
  };
  for (int next = 2; next <= 5; ++next) {
    if (scroll_pos != kStages[next].start) continue;
    if (kStages[next].rim_before_fill) left_edge_rim();
    enter(next);
  }
  left_edge_rim();
  if (scroll_pos == stage_start[6]) enter(6);
}

// The end of stage 6: with the base destroyed the mission is complete and
// the game goes round again from stage 1; without it stage 6 is flown again.
void TForm1::stage_six_end(std::uint32_t frame_start) {
  if (stage != 6 ||
      static_cast<std::int64_t>(scroll_pos) <=
          static_cast<std::int64_t>(stage_start[6]) + kStageSixLength) {
    return;
  }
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
      host.waiting();
    }
    Canvas.Brush.Color = clBlack;
    Canvas.Font.Color = clBlack;
    Canvas.TextOut(40, 200, kMissionText);
    Canvas.Brush.Color = clWhite;
    left_edge_rim();
    Canvas.Brush.Color = kStages[1].colour;
    stage_fill(kStages[1].fill_x, kStages[1].fill_y);
    initialise.Click();
  }
  scroll_pos = stage_start[stage];
}

// The column pass: each screen column's terrain, then its object and the
// hit tests against it.
void TForm1::column_pass() {
  for (int i = 1; i <= 160; ++i) {
    column_terrain(i);
    object_step(i);
    hit_tests(i);
  }
}

// The left strip's wipe, the frame's sleep and the fuel drain.
void TForm1::housekeeping() {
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
}

// A crash has already run its sequence; the round is set up again, also for
// the last life, before the game ends. When that last set-up cannot read the
// landscape, the player still gets the hall-of-fame place the game earned,
// and the error box comes after it.
bool TForm1::crash_exit() {
  if (crashed != 1) return true;
  if (lives != 0) {
    initialise.Click();
    return true;
  }
  try {
    initialise.Click();
  } catch (const platform::EPlatformError&) {
    hall_of_fame();
    throw;
  }
  return false;
}

}  // namespace game
