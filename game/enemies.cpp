// The flying enemies of stage 3: six slots that cross the screen from the
// right edge, 6 pixels a frame, in a straight line. They are obstacles only;
// nothing hits them. Every round set-up clears the slots, so an enemy that
// hit the ship cannot wait for it at its start place.
#include <cstdint>

#include "game/form1.h"
#include "game/sprite_sheet.h"
#include "game/wrap_and_clamp.h"

namespace game {

void TForm1::enemy_step() {
  for (int k = 1; k <= 6; ++k) {
    if (enemy_on[k] > 0) {
      // Moves on first, then is drawn; its black margin wipes the trail.
      enemy_x[k] = wrap_add(enemy_x[k], -6);
      const std::int64_t ex = enemy_x[k], ey = enemy_y[k];
      copy_sprite(rect64(ex, ey, ex + 40, ey + 24), kEnemy.rect);
      if (enemy_x[k] < -30) enemy_on[k] = 0;
    }
    // A free slot, also one freed just now, may take a new enemy at the
    // right edge; it is first drawn in the next frame.
    if (enemy_on[k] == 0 && stage == 3) {
      if (Random(200) == 1) {
        enemy_on[k] = 1;
        enemy_x[k] = 600;
        enemy_y[k] = Random(220) + 100;
      }
    }
  }
}

}  // namespace game
