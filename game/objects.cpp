// The ground objects of the landscape: their pictures and motions in the
// column pass, and the hits of shots and bombs on them.
//
// An object is nothing but the pair obj_code, obj_height of the row a column
// shows; everything here changes that pair in place. The code and height are
// read through references into the arrays, so whatever an earlier step of the
// same column changed is what the later steps see.
//
// Heights and projectile coordinates are plain 32-bit values that may hold
// anything the landscape file gave. Every rectangle is therefore worked out
// in 64 bits and clamped into the canvas's 32-bit range (the canvas clips),
// and the 2-pixel moves of rockets and floaters wrap around like the 32-bit
// registers they model (INT32_MAX + 2 becomes INT32_MIN + 1) instead of
// overflowing.
#include <cstdint>

#include "game/form1.h"
#include "game/sprite_sheet.h"
#include "game/wrap_and_clamp.h"

namespace game {

namespace {

// An object code's kind: its tens digit.
constexpr std::int32_t kind(std::int32_t code) { return code / 10; }

}  // namespace

void TForm1::object_step(int i) {
  const std::int64_t row = static_cast<std::int64_t>(scroll_pos) + i + 1;
  std::int32_t& C = obj_code[row];
  std::int32_t& H = obj_height[row];
  const std::int64_t x = 4 * static_cast<std::int64_t>(i);

  // The standing pictures: 54 pixels wide, 33 high, foot at 510 - H.
  auto standing = [&](const platform::TRect& source) {
    std::int64_t h = H;
    copy_sprite(rect64(x - 54, 477 - h, x, 510 - h), source);
  };

  // Targets, fuel tanks and the base just stand there.
  if (C == OBJ_TARGET) standing(kTarget.rect);
  if (C == OBJ_FUEL) standing(kFuelTank.rect);
  if (C == OBJ_BASE) standing(kBase.rect);

  // Rockets: one draw in 200 launches a rocket on its pad, in the open stages
  // only; a rocket in flight climbs 2 pixels a frame, from its launch frame on.
  if (C == OBJ_ROCKET || C == OBJ_ROCKET_UP) {
    if (C == OBJ_ROCKET && roof[row] == 0 && (stage == 1 || stage == 4)) {
      if (Random(200) == 1) {
        C = OBJ_ROCKET_UP;
        play_sound(rocket_sound.get());
      }
    }
    if (C == OBJ_ROCKET_UP) {
      H = wrap_add(H, 2);
      std::int64_t h = H;
      copy_sprite(rect64(x - 27, 466 - h, x, 512 - h), kRocket.rect);
    }
    if (C == OBJ_ROCKET) {
      std::int64_t h = H;
      copy_sprite(rect64(x - 27, 466 - h, x, 510 - h), kRocketOnPad);
    }
  }

  // A rocket above height 414 has left the play field: black it out (all
  // but its top two and bottom two rows) and forget it.
  if (C == OBJ_ROCKET_UP && H > 414) {
    std::int64_t h = H;
    Canvas.Brush.Color = clBlack;
    Canvas.FillRect(rect64(x - 27, 468 - h, x, 510 - h));
    C = OBJ_ROCKET_GONE;
  }

  // Floaters bob: a sinking one turns when its foot comes within 10 pixels of
  // the ground, a rising one when its top comes within 12 pixels of the roof,
  // looking at its own row and at the row five columns behind it. Any other
  // code of the floaters' kind (43..49, which only a landscape file can
  // hold) shows a floater that stands still.
  if (kind(C) == kind(OBJ_FLOATER_UP) && C != OBJ_FLOATER_GONE) {
    if (C == OBJ_FLOATER_DOWN) H = wrap_add(H, -2);
    if (C == OBJ_FLOATER_UP) H = wrap_add(H, 2);
    const std::int64_t behind = row - 5;
    std::int64_t h = H;
    if (h < static_cast<std::int64_t>(ground[row]) + 10 &&
        C == OBJ_FLOATER_DOWN)
      C = OBJ_FLOATER_UP;
    if (h < static_cast<std::int64_t>(ground[behind]) + 10 &&
        C == OBJ_FLOATER_DOWN)
      C = OBJ_FLOATER_UP;
    if (h > 432 - static_cast<std::int64_t>(roof[row]) && C == OBJ_FLOATER_UP)
      C = OBJ_FLOATER_DOWN;
    if (h > 432 - static_cast<std::int64_t>(roof[behind]) &&
        C == OBJ_FLOATER_UP)
      C = OBJ_FLOATER_DOWN;
    copy_sprite(rect64(x - 28, 494 - h, x, 512 - h), kFloater.rect);
  }
}

void TForm1::hit_tests(int i) {
  const std::int64_t row = static_cast<std::int64_t>(scroll_pos) + i + 1;
  std::int32_t& C = obj_code[row];
  std::int32_t& H = obj_height[row];
  const std::int64_t x = 4 * static_cast<std::int64_t>(i);

  // Every shot in slot order, then every bomb, that is in flight and inside
  // the window left <= x < right, top < y < bottom. The code is not looked at
  // again between projectiles: all of them inside the window score.
  auto each_hit = [&](std::int64_t left, std::int64_t right, std::int64_t top,
                      std::int64_t bottom, auto&& hit) {
    auto inside = [&](std::int64_t px, std::int64_t py) {
      return left <= px && px < right && top < py && py < bottom;
    };
    for (int k = 1; k <= 5; ++k) {
      if (shot_on[k] > 0 && inside(shot_x[k], shot_y[k])) hit(false, k);
    }
    for (int k = 1; k <= 3; ++k) {
      if (bomb_on[k] > 0 && inside(bomb_x[k], bomb_y[k])) hit(true, k);
    }
  };
  // What every hit does after its own first steps: the object's black erase
  // rectangle, then the projectile's own black patch (a shot that hits a
  // rocket leaves the wider 8 x 8 one), the projectile out of flight, and the
  // hit sound.
  auto knock_out = [&](const platform::TRect& object, bool bomb, int k,
                       bool wide_shot) {
    Canvas.Brush.Color = clBlack;
    Canvas.FillRect(object);
    if (bomb) {
      const std::int64_t px = bomb_x[k], py = bomb_y[k];
      Canvas.FillRect(rect64(px - 1, py - 5, px + 6, py + 5));
      bomb_on[k] = 0;
      bombs_out = wrap_add(bombs_out, -1);
    } else {
      const std::int64_t px = shot_x[k], py = shot_y[k];
      const std::int64_t r = wide_shot ? 4 : 2;
      Canvas.FillRect(rect64(px - r, py - r, px + 4, py + r));
      shot_on[k] = 0;
      shots_out = wrap_add(shots_out, -1);
    }
    play_sound(hit_obj_sound.get());
  };

  // Targets, fuel tanks and the base; the test also lets through any other
  // whole ten below the rockets, negative ones included, which only a
  // landscape file can hold.
  if ((C < OBJ_ROCKET || C == OBJ_BASE) && C % 10 == 0 && C != OBJ_NONE) {
    const std::int64_t h = H;
    each_hit(x - 54, x, 477 - h, 510 - h, [&](bool bomb, int k) {
      if (C == OBJ_BASE) {
        mission_done = 1;
        score = wrap_add(score, 135);
      }
      if (C == OBJ_FUEL) {
        // The tank refills only while the ship is under control; the last 50
        // pixels of the bar are painted green in any case.
        if (controls_on == 1) fuel = wrap_add(fuel, 50);
        if (fuel > 500) fuel = 500;
        const std::int64_t f = fuel;
        Canvas.Brush.Color = clGreen;
        Canvas.FillRect(rect64(f - 50, 40, f, 48));
      }
      C = OBJ_WRECK;
      knock_out(rect64(x - 58, 470 - h, x, 510 - h), bomb, k, false);
      score = wrap_add(score, 15);
      change_score.Click();
    });
  }

  // Floaters.
  if (C == OBJ_FLOATER_UP || C == OBJ_FLOATER_DOWN) {
    const std::int64_t h = H;
    each_hit(x - 34, x, 492 - h, 512 - h, [&](bool bomb, int k) {
      C = OBJ_FLOATER_GONE;
      knock_out(rect64(x - 36, 492 - h, x, 512 - h), bomb, k, false);
      score = wrap_add(score, 10);
      change_score.Click();
    });
  }

  // Rockets, on the pad or in flight.
  if (C == OBJ_ROCKET || C == OBJ_ROCKET_UP) {
    const std::int64_t h = H;
    each_hit(x - 27, x, 467 - h, 510 - h, [&](bool bomb, int k) {
      score = wrap_add(score, 5);
      if (C == OBJ_ROCKET_UP) score = wrap_add(score, 3);
      C = OBJ_ROCKET_GONE;
      knock_out(rect64(x - 38, 466 - h, x, 510 - h), bomb, k, true);
      change_score.Click();
    });
  }
}

}  // namespace game
