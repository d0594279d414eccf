// The title picture, built into the program.
#pragma once

#include "platform/canvas.h"

namespace app {

// Decoded once on first use. An unreadable built-in picture (which the build
// does not let happen) would give an empty bitmap.
const platform::TBitmap& title_picture();
// Gives back the decoded picture's memory, once it is drawn and no longer
// shown (the window's program, after start-up); it reads as empty after.
void release_title_picture();

}  // namespace app
