// The colours of the game: the sky and its black margins, the white rims
// that stop shots and bombs, the stage colours of the ground and the green
// of the fuel bar.
#pragma once

#include "platform/canvas.h"

namespace game {

using platform::TColor;

constexpr TColor clBlack = platform::rgb(0, 0, 0);
constexpr TColor clWhite = platform::rgb(255, 255, 255);
constexpr TColor clRed = platform::rgb(255, 0, 0);
constexpr TColor clBlue = platform::rgb(0, 0, 255);
constexpr TColor clYellow = platform::rgb(255, 255, 0);
constexpr TColor clFuchsia = platform::rgb(255, 0, 255);
constexpr TColor clLime = platform::rgb(100, 255, 0);  // stage 3
constexpr TColor clGrey = platform::rgb(100, 100, 100);
constexpr TColor clGreen = platform::rgb(0, 255, 0);  // the fuel bar

}  // namespace game
