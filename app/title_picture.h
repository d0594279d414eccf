// The title picture, built into the program.
#pragma once

#include "platform/canvas.h"

namespace app {

// Decoded once on first use. An unreadable built-in picture (which the build
// does not let happen) would give an empty bitmap.
const platform::TBitmap& title_picture();

}  // namespace app
