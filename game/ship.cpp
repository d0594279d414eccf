// One frame of the player's ship: the collision probes around the hull, the
// steering keys, the crash when a probe found something, sinking without
// fuel, the pictures that move the ship and wipe its trail, and then the
// shots and bombs.
//
// The window surface is the collision map: a probe point that reads anything
// but black (a point off the surface included) is an obstacle.
//
// The ship's place is a pair of 32-bit numbers; the pictures are placed in
// 64 bits and clamped (the canvas clips), and sinking wraps around like the
// 32-bit register it models instead of overflowing.
#include <array>
#include <cstdint>

#include "game/form1.h"
#include "game/ship_flight.h"
#include "game/sprite_sheet.h"
#include "game/wrap_and_clamp.h"

namespace game {

namespace {

// The ship's pictures, all parts of its region on the sheet. The moving ones
// leave out the black margin on the side the ship moves to, and the sideways
// ones a row at the top and the bottom too; the one that stays put leaves
// out both margins above and below.
constexpr platform::TRect kForward =
    inset(kShip.rect, 0, 1, kShip.clear_right, 1);
constexpr platform::TRect kBack = inset(kShip.rect, kShip.clear_left, 1, 0, 1);
constexpr platform::TRect kUp = inset(kShip.rect, 0, kShip.clear_top, 0, 0);
constexpr platform::TRect kDown =
    inset(kShip.rect, 0, 0, 0, kShip.clear_bottom);
constexpr platform::TRect kStill =
    inset(kShip.rect, 0, kShip.clear_top, 0, kShip.clear_bottom);

bool obstacle(const platform::TCanvas& c, std::int32_t x, std::int32_t y,
              Offset o) {
  return c.GetPixel(static_cast<std::int64_t>(x) + o.dx,
                    static_cast<std::int64_t>(y) + o.dy) != clBlack;
}

}  // namespace

void TForm1::move_shipClick() {
  crashed = 0;
  // Units: 0 none, 1 back, 2 forward. Tens: 0 none, 1 up, 2 down, 3 both.
  std::int32_t move_code = 0;

  // They see the screen as the last frame left it.
  for (const Offset& o : kShipProbes) {
    if (obstacle(Canvas, ship_x, ship_y, o)) crashed = 1;
  }

  if (controls_on == 1 && crashed == 0) {
    if (key_down(host::VK_SPACE) && ship_x >= kBackLimit) {
      ship_x -= kSideStep;
      move_code = 1;
    }
    if (key_down(host::VK_SHIFT) && ship_x < kForwardLimit) {
      ship_x += kSideStep;
      move_code = 2;  // Space and Shift together: forward picture in place
    }
    if (key_down(host::VK_A) && ship_y > kTopLimit) {
      ship_y -= kClimbStep;
      move_code += 10;
      if (obstacle(Canvas, ship_x, ship_y, kUpProbe)) crashed = 1;
    }
    if (key_down(host::VK_Z)) {
      ship_y = wrap_add(ship_y, kClimbStep);
      move_code += 20;
      if (obstacle(Canvas, ship_x, ship_y, kDownProbe)) crashed = 1;
    }
  }

  if (crashed == 1) crash.Click();

  // Out of fuel: the keys are dead for the rest of the round and the ship
  // sinks until the probes find the ground.
  if (fuel < 7) {
    controls_on = 0;
    ship_y = wrap_add(ship_y, 2);
    move_code = 20;
  }

  // Each picture keeps the black edge on the side the ship has left, which
  // wipes the trail, and drops the edge on the side it moves to, so nothing
  // ahead of the ship is painted over before the next frame's probes.
  const std::int64_t x = ship_x;
  const std::int64_t y = ship_y;
  if (move_code % 10 == 2) {  // forward
    copy_sprite(rect64(x - 4, y + 13, x + 62, y + 35), kForward);
  }
  if (move_code % 10 == 1) {  // back
    copy_sprite(rect64(x, y + 13, x + 67, y + 35), kBack);
  }
  if (move_code / 10 == 1) {  // up
    copy_sprite(rect64(x - 4, y + 14, x + 67, y + 36), kUp);
  }
  if (move_code / 20 == 1) {  // down, also for A and Z together
    copy_sprite(rect64(x - 4, y + 12, x + 67, y + 34), kDown);
  }

  key_latches();

  // A ship that stays put is redrawn one frame in twenty, which repairs
  // whatever was drawn over it meanwhile.
  if (move_code == 0 && scroll_pos % 20 == 1) {
    copy_sprite(rect64(x - 4, y + 14, x + 67, y + 34), kStill);
  }

  launches_and_flights();
}

}  // namespace game
