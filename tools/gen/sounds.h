// The game's six sound effects, synthesised with integer arithmetic only, so
// that every build writes the same bytes.
#pragma once

#include <cstdint>
#include <vector>

namespace gen {

constexpr int kSoundRate = 22050;

// Samples of mono 16-bit sound at kSoundRate.
using Samples = std::vector<std::int16_t>;

Samples fire_sound();     // a short laser blip
Samples bomb_sound();     // a falling whistle
Samples hit_sound();      // a dull click
Samples hit_obj_sound();  // an explosion
Samples dead_sound();     // a long, heavy explosion
Samples rocket_sound();   // a rising whoosh

}  // namespace gen
