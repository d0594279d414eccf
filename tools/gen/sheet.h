// The sprite sheet and the digit strip, drawn by the generator. Where each
// picture goes on the sheet is the game's own table (game/sprite_sheet.h).
#pragma once

#include "game/sprite_sheet.h"
#include "platform/canvas.h"

namespace gen {

// kSheetWidth x kSheetHeight: every picture inside its region's margins,
// exact black everywhere else. No picture uses the fuel bar's green.
platform::TBitmap make_sprite_sheet();

// 80 x 9: the digits 0..9, each 7 x 9 at x 8n, with column 8n + 7 black.
platform::TBitmap make_digit_strip();

}  // namespace gen
