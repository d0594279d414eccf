// A game and its rounds: startClick plays one whole game, initialiseClick
// sets a round up and draws its opening screen.
#include <algorithm>
#include <cstdint>

#include "game/form1.h"
#include "game/sprite_sheet.h"
#include "game/stages.h"
#include "game/wrap_and_clamp.h"

namespace game {

void TForm1::startClick() {
  start.Enabled = false;
  start.Visible = false;

  lives = 3;
  stage = 1;
  score = 0;
  change_score.Click();

  for (int e = 1; e <= 6; ++e) enemy_on[e] = 0;
  mission_done = 0;

  stage_start = kStageStarts;

  initialise.Click();
  main_loop.Click();

  start.Enabled = true;
  start.Visible = true;
}

void TForm1::initialiseClick() {
  // The title picture goes for good; the repaint leaves the whole surface in
  // the window's black.
  Image1.Width = 1;
  Image1.Height = 1;
  Repaint();

  // A stage outside 1..6 cannot occur; such a round starts where stage 1
  // does rather than reading outside the table.
  scroll_pos = stage_start[stage >= 1 && stage <= 6 ? stage : 1];
  load_landscape();
  fuel = 495;

  // The play field.
  Canvas.Brush.Color = clBlack;
  Canvas.FillRect(0, 46, 640, 560);

  // The ship at its start place, stretched from 65 to 71 pixels wide.
  copy_sprite(platform::Rect(ship_x - 4, ship_y + 12, ship_x + 67, ship_y + 36),
              kShip.rect);

  // The fuel gauge: white frame (bottom, top, left, right), full green bar.
  Canvas.Brush.Color = clWhite;
  Canvas.FillRect(50, 48, 500, 50);
  Canvas.FillRect(50, 38, 500, 40);
  Canvas.FillRect(48, 38, 50, 50);
  Canvas.FillRect(500, 38, 502, 50);
  Canvas.Brush.Color = clGreen;
  Canvas.FillRect(50, 40, 500, 48);

  // The ground of the opening screen: column i's body for row
  // scroll_pos + i + 1, the rim of column i - 1 and, where the ground falls
  // into column i, a white stroke down column i - 1. No roof, no objects.
  for (int i = 1; i <= 160; ++i) {
    const std::int64_t row = static_cast<std::int64_t>(scroll_pos) + i;
    const std::int64_t g_here = ground[row];
    const std::int64_t g_next = ground[row + 1];
    const std::int64_t x = 4 * i;
    Canvas.Brush.Color = stage_colour(stage);
    fill64(Canvas, x, 512, x + 4, 512 - g_next);
    Canvas.Brush.Color = clWhite;
    fill64(Canvas, x - 4, 509 - g_next, x, 512 - g_here);
    if (g_next < g_here) {
      Canvas.Brush.Color = clWhite;
      fill64(Canvas, x - 4, 511 - g_here, x, 513 - g_next);
    }
  }

  // The spare lives. An icon from the fourth on would start past the right
  // edge, so the count is bounded there.
  const std::int64_t icons =
      std::min<std::int64_t>(static_cast<std::int64_t>(lives) - 1, 4);
  for (int c = 1; c <= icons; ++c) {
    copy_sprite(platform::Rect(515 + 35 * c, 35, 550 + 35 * c, 50),
                kLifeIcon.rect);
  }

  for (int b = 1; b <= 3; ++b) bomb_on[b] = 0;
  for (int s = 1; s <= 5; ++s) shot_on[s] = 0;
  shots_out = 0;
  bombs_out = 0;
  // The enemies go too: the ship starts again at (50, 300), where the one
  // that hit it may still be flying, and it would take every life left.
  for (int e = 1; e <= 6; ++e) enemy_on[e] = 0;

  change_score.Click();
}

}  // namespace game
