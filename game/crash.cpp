// The crash: the explosion over the ship, one life less, the death sound, and
// about a second of red flashing of the two regions around (300, 480) and
// (300, 0), bounded by the white rims, before the frame goes on.
#include <cstdint>

#include "game/form1.h"
#include "game/sprite_sheet.h"
#include "game/wrap_and_clamp.h"

namespace game {

namespace {

constexpr std::uint32_t kFlashMs = 1000;

}  // namespace

void TForm1::crashClick() {
  const std::uint32_t start_time = host.time_ms();

  // The 79 x 32 explosion fitted to 75 x 36 over the ship's footprint,
  // placed in 64 bits so a ship at the end of the range cannot overflow.
  auto explosion = [this] {
    const std::int64_t x = ship_x, y = ship_y;
    copy_sprite(rect64(x - 8, y + 8, x + 67, y + 44), kExplosion.rect);
  };

  explosion();
  lives = wrap_add(lives, -1);
  play_sound(dead_sound.get());
  flush_keys();

  // Each region is red only between its red and its black fill, so the
  // screen flickers once per pass. The game spins on the clock meanwhile,
  // and tells the host after every fill, so that the window can show each
  // as it lands. Time is compared as the distance from the start, so the
  // sequence ends after the same second when the millisecond counter wraps.
  auto flash = [this](platform::TColor colour, std::int32_t y) {
    Canvas.Brush.Color = colour;
    Canvas.FloodFill(300, y, clWhite, platform::TFillStyle::fsBorder);
    host.waiting();
  };
  do {
    flash(clRed, 480);
    flash(clBlack, 480);
    flash(clRed, 0);
    flash(clBlack, 0);
    explosion();
  } while (static_cast<std::uint32_t>(host.time_ms() - start_time) <= kFlashMs);
}

}  // namespace game
