// What must hold between any two frames of a game, whatever the keys and the
// landscape: the shot and bomb counters match the slots in flight, and fuel,
// lives and stage stay in their ranges. The soak, the golden replays and the
// hostile-data tests check it at the top of every frame.
#pragma once

#include "game/form1.h"

namespace soak {

// The first rule `f` breaks, in words; nullptr when all hold.
inline const char* broken_invariant(const game::TForm1& f) {
  int shots = 0, bombs = 0;
  for (int k = 1; k <= 5; ++k) shots += f.shot_on[k] == 1;
  for (int k = 1; k <= 3; ++k) bombs += f.bomb_on[k] == 1;
  if (shots != f.shots_out) return "shots_out counts the shots in flight";
  if (bombs != f.bombs_out) return "bombs_out counts the bombs in flight";
  if (f.fuel < 0 || f.fuel > 500) return "fuel within 0..500";
  if (f.lives < 0 || f.lives > 3) return "lives within 0..3";
  if (f.stage < 1 || f.stage > 6) return "stage within 1..6";
  return nullptr;
}

}  // namespace soak
