// Where the ground objects' pictures lie on the sprite sheet. The column
// pass draws them (objects.cpp); the cave map draws them the same way.
#pragma once

#include "platform/canvas.h"

namespace game {

constexpr platform::TRect kTarget{0, 15, 53, 48};
constexpr platform::TRect kFuelTank{54, 15, 107, 48};
constexpr platform::TRect kBase{404, 6, 458, 39};
constexpr platform::TRect kRocketOnPad{182, 2, 209, 46};
constexpr platform::TRect kRocketFlying{182, 2, 209, 48};
constexpr platform::TRect kFloater{240, 12, 268, 30};

}  // namespace game
