// The sprite sheet, "sprites2.bmp": where each picture lies on it and the
// black margins it keeps inside its region. The game copies its pictures
// from these places; the generator (tools/gen) paints each picture inside
// its region's margins, and the tests hold the committed sheet to them.
#pragma once

#include "platform/canvas.h"

namespace game {

// A picture's region on the sheet (left, top, right, bottom; right and
// bottom exclusive) and the black columns and rows kept inside it at its
// edges. A copy that moves with its picture keeps the margin on the side it
// has left, which wipes the trail of the copy before.
struct SheetRegion {
  const char* name;
  platform::TRect rect;
  int clear_left;    // black columns kept at its left edge
  int clear_top;     // black rows kept at its top edge
  int clear_right;   // black columns kept at its right edge
  int clear_bottom;  // black rows kept at its bottom edge
};

constexpr int kSheetWidth = 500;
constexpr int kSheetHeight = 48;

// Every picture on the sheet; outside them the sheet is black. The rocket's
// region is the one it has in flight; on its pad it is copied without its
// two black rows at the bottom (kRocketOnPad).
inline constexpr SheetRegion kSheetRegions[] = {
    // name, rect, clear_left, clear_top, clear_right, clear_bottom
    {"ship", {105, 12, 170, 36}, 4, 2, 5, 2},
    {"life_icon", {465, 25, 500, 40}, 0, 0, 0, 0},
    {"target", {0, 15, 53, 48}, 0, 0, 5, 0},
    {"fuel_tank", {54, 15, 107, 48}, 0, 0, 5, 0},
    {"base", {404, 6, 458, 39}, 0, 0, 4, 0},
    {"rocket", {182, 2, 209, 48}, 0, 0, 4, 2},
    {"floater", {240, 12, 268, 30}, 0, 2, 4, 2},
    {"enemy", {360, 12, 400, 36}, 0, 0, 6, 0},
    {"explosion", {268, 8, 347, 40}, 0, 0, 0, 0},
};
inline constexpr const SheetRegion& kShip = kSheetRegions[0];
inline constexpr const SheetRegion& kLifeIcon = kSheetRegions[1];
inline constexpr const SheetRegion& kTarget = kSheetRegions[2];
inline constexpr const SheetRegion& kFuelTank = kSheetRegions[3];
inline constexpr const SheetRegion& kBase = kSheetRegions[4];
inline constexpr const SheetRegion& kRocket = kSheetRegions[5];
inline constexpr const SheetRegion& kFloater = kSheetRegions[6];
inline constexpr const SheetRegion& kEnemy = kSheetRegions[7];
inline constexpr const SheetRegion& kExplosion = kSheetRegions[8];

// Part of a picture: its region less the given columns and rows at its
// edges.
constexpr platform::TRect inset(const platform::TRect& r, int left, int top,
                                int right, int bottom) {
  return {r.Left + left, r.Top + top, r.Right - right, r.Bottom - bottom};
}

// The row a standing picture's foot is drawn on: the last one above its
// black bottom margin. It sits right on the ground's rim.
constexpr int foot_row(const SheetRegion& r) {
  return r.rect.Bottom - r.clear_bottom - 1;
}

// The rocket standing on its pad: its picture down to its foot.
inline constexpr platform::TRect kRocketOnPad =
    inset(kRocket.rect, 0, 0, 0, kRocket.clear_bottom);

}  // namespace game
