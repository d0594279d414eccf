// The program's icon: the player's ship from the sprite sheet on a dark
// rounded tile, at every size the desktop asks for.
#pragma once

#include "tools/gen/files.h"

namespace gen {

// The icon theme sizes, in pixels square.
inline constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
// The size of the picture the window shows as its own icon.
inline constexpr int kWindowIconSize = 64;

// The icon at `size` x `size`. The ship is scaled by the largest whole
// factor that fits, pixel for pixel, and where not even its own size fits,
// shrunk by averaging the area each icon pixel covers.
AlphaPicture make_icon(int size);

}  // namespace gen
