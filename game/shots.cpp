// Shots and bombs: the fire and bomb keys latch while there is fuel and
// launch on release; every frame each shot and bomb erases itself, looks
// ahead for white (the rims of ground and roof, or anything else white) and
// either stops there or moves on and draws itself again.
//
// Coordinates are 32-bit and move with 32-bit wrap-around, like the
// registers they model; the squares and crosses are placed in 64 bits and
// clamped (they are a few pixels across, so one that is clamped lies wholly
// off the surface anyway).
#include <array>
#include <cstdint>

#include "game/form1.h"
#include "game/ship_flight.h"
#include "game/wrap_and_clamp.h"

namespace game {

namespace {

// Where a shot looks before it moves: the top and third rows of its next
// square and the column beyond it.
constexpr std::array<Offset, 6> kShotProbes = {{
    {6, 0},
    {6, -2},
    {8, 0},
    {8, -2},
    {5, -2},
    {5, 0},
}};

// Where a bomb looks: below and to the right, the way it falls.
constexpr std::array<Offset, 4> kBombProbes = {{
    {6, 8},
    {6, 6},
    {7, 8},
    {7, 6},
}};

constexpr int kShots = 5;
constexpr int kBombs = 3;

// Only exact white stops a shot or bomb; off the surface is nothing.
template <std::size_t N>
bool meets_white(const platform::TCanvas& c, std::int32_t x, std::int32_t y,
                 const std::array<Offset, N>& probes) {
  for (const Offset& o : probes) {
    if (c.GetPixel(static_cast<std::int64_t>(x) + o.dx,
                   static_cast<std::int64_t>(y) + o.dy) == clWhite) {
      return true;
    }
  }
  return false;
}

void shot_square(platform::TCanvas& c, std::int64_t x, std::int64_t y) {
  fill64(c, x, y - 2, x + 4, y + 2);
}

// The pen width and colour are set by the caller.
void bomb_cross(platform::TCanvas& c, std::int64_t x, std::int64_t y) {
  c.MoveTo(clamp32(x), clamp32(y));
  c.LineTo(clamp32(x + 5), clamp32(y));
  c.MoveTo(clamp32(x + 3), clamp32(y - 3));
  c.LineTo(clamp32(x + 3), clamp32(y + 3));
}

}  // namespace

void TForm1::key_latches() {
  if (key_down(host::VK_TAB) && fuel >= 7) bomb_held = 1;
  if (key_down(host::VK_RETURN) && fuel >= 7) fire_held = 1;
}

void TForm1::launches_and_flights() {
  // A release launches; with every slot busy it is used up all the same.
  if (fire_held == 1 && !key_down(host::VK_RETURN)) {
    fire_held = 0;
    if (shots_out < kShots) {
      shots_out += 1;
      play_sound(fire_sound.get());
      int k = 1;
      while (k <= kShots && shot_on[k] != 0) ++k;
      if (k <= kShots) {
        shot_x[k] = wrap_add(ship_x, 66);
        shot_y[k] = wrap_add(ship_y, 24);
        shot_on[k] = 1;
      } else {
        shots_out -= 1;  // the count was off; it never goes past the slots
      }
    }
  }
  if (bomb_held == 1 && !key_down(host::VK_TAB)) {
    bomb_held = 0;
    if (bombs_out < kBombs) {
      bombs_out += 1;
      int k = 1;
      while (k <= kBombs && bomb_on[k] != 0) ++k;
      if (k <= kBombs) {
        bomb_x[k] = wrap_add(ship_x, 27);
        bomb_y[k] = wrap_add(ship_y, 36);
        bomb_on[k] = 1;
      } else {
        bombs_out -= 1;
      }
      play_sound(bomb_sound.get());
    }
  }

  if (shots_out > 0) {
    for (int k = 1; k <= kShots; ++k) {
      if (shot_on[k] != 1) continue;
      Canvas.Brush.Color = clBlack;
      shot_square(Canvas, shot_x[k], shot_y[k]);
      if (meets_white(Canvas, shot_x[k], shot_y[k], kShotProbes)) {
        shot_on[k] = 0;
        shots_out -= 1;
        play_sound(hit_sound.get());
        continue;
      }
      shot_x[k] = wrap_add(shot_x[k], 4);
      Canvas.Brush.Color = clWhite;
      shot_square(Canvas, shot_x[k], shot_y[k]);
      // Past the right edge: the last square is off the surface anyway.
      if (shot_x[k] > 650) {
        shot_on[k] = 0;
        shots_out -= 1;
      }
    }
  }

  if (bombs_out > 0) {
    for (int k = 1; k <= kBombs; ++k) {
      if (bomb_on[k] != 1) continue;
      Canvas.Pen.Width = 2;
      Canvas.Pen.Color = clBlack;
      bomb_cross(Canvas, bomb_x[k], bomb_y[k]);
      if (meets_white(Canvas, bomb_x[k], bomb_y[k], kBombProbes)) {
        bomb_on[k] = 0;
        bombs_out -= 1;
        play_sound(hit_sound.get());
        continue;
      }
      bomb_x[k] = wrap_add(bomb_x[k], 1);
      bomb_y[k] = wrap_add(bomb_y[k], 2);
      Canvas.Pen.Color = clWhite;
      bomb_cross(Canvas, bomb_x[k], bomb_y[k]);
      if (bomb_y[k] > 550) {
        bomb_on[k] = 0;
        bombs_out -= 1;
      }
    }
  }
}

}  // namespace game
