// The sprite sheet and the digit strip, drawn by the generator.
#pragma once

#include "platform/canvas.h"

namespace gen {

// Where each picture lies on the sprite sheet (left, top, right, bottom;
// right and bottom exclusive). The game copies exactly these rectangles.
struct SheetRegion {
  const char* name;
  platform::TRect rect;
  int clear_right;   // black columns kept at its right edge
  int clear_bottom;  // black rows kept at its bottom edge
  int clear_top;     // black rows kept at its top edge
};

constexpr int kSheetWidth = 500;
constexpr int kSheetHeight = 48;

// The rocket's region is the one it has in flight (rows 2..47); on its pad
// the game copies rows 2..45 only.
inline constexpr SheetRegion kSheetRegions[] = {
    {"ship", {105, 12, 170, 36}, 5, 2, 2},
    {"life_icon", {465, 25, 500, 40}, 0, 0, 0},
    {"target", {0, 15, 53, 48}, 5, 0, 0},
    {"fuel_tank", {54, 15, 107, 48}, 5, 0, 0},
    {"base", {404, 6, 458, 39}, 4, 0, 0},
    {"rocket", {182, 2, 209, 48}, 4, 2, 0},
    {"floater", {240, 12, 268, 30}, 4, 2, 2},
    {"enemy", {360, 12, 400, 36}, 6, 0, 0},
    {"explosion", {268, 8, 347, 40}, 0, 0, 0},
};

// The foot row of each standing picture: it sits right on the ground's rim.
constexpr int kTargetFootRow = 47;
constexpr int kFuelFootRow = 47;
constexpr int kBaseFootRow = 38;
constexpr int kRocketPadFootRow = 45;

// The green of the fuel bar, which no picture may use.
constexpr platform::TColor kFuelGreen = platform::rgb(0, 255, 0);

// 500 x 48: every picture in its region, exact black everywhere else.
platform::TBitmap make_sprite_sheet();

// 80 x 9: the digits 0..9, each 7 x 9 at x 8n, with column 8n + 7 black.
platform::TBitmap make_digit_strip();

}  // namespace gen
