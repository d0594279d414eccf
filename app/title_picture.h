// The title picture, built into the program.
#pragma once

#include "game/form1.h"
#include "platform/canvas.h"

namespace app {

// The part of the picture its control on the window shows (Image1, which
// only ever shrinks): the picture is shown at its natural size cut to this.
constexpr int kTitleShownWidth = game::TForm1::kImage1Width;
constexpr int kTitleShownHeight = game::TForm1::kImage1Height;

// Decoded once on first use, and only the part that is shown: the picture's
// top-left kTitleShownWidth x kTitleShownHeight pixels, which is what the
// window draws, from less memory and in less time as the program starts. An
// unreadable built-in picture (which the build does not let happen) would
// give an empty bitmap.
const platform::TBitmap& title_picture();
// Gives back the decoded picture's memory, once it is drawn and no longer
// shown (the window's program, after start-up); it reads as empty after.
void release_title_picture();

}  // namespace app
