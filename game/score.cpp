// The score display: five digit cells at the top left, copied enlarged from
// the digit strip. `score` counts tens of points, so the fifth cell always
// shows 0.
#include <cstdint>

#include "game/form1.h"

namespace game {

namespace {

// The glyph of digit n in the strip: 7 x 9 pixels on a pitch of 8. Digits
// outside 0..9 point past the ten glyphs (or before the first), where the
// canvas draws black.
platform::TRect glyph(std::int64_t n) {
  const std::int64_t left = 8 * n;
  return platform::Rect(static_cast<std::int32_t>(left), 0,
                        static_cast<std::int32_t>(left + 7), 9);
}

}  // namespace

// Cell 1 shows score div 1000 unreduced: from 10000 on its glyph lies past
// the strip and the cell is black. A negative score (it cannot occur in play)
// gives negative digits by truncating division, whose glyphs lie left of the
// strip, so those cells are black too; cell 5 still shows 0.
void TForm1::change_scoreClick() {
  Canvas.Brush.Color = clBlack;
  Canvas.FillRect(0, 10, 36, 22);

  const std::int64_t s = score;
  const std::int64_t units = s % 10;
  const std::int64_t tens = (s / 10) % 10;
  const std::int64_t hundreds = (s / 100) % 10;
  const std::int64_t thousands = s / 1000;

  // Without a digit strip there is nothing to copy from.
  if (!digits) return;
  const platform::TBitmap& strip = *digits;
  Canvas.CopyRect(platform::Rect(48, 10, 59, 25), strip, glyph(0));
  Canvas.CopyRect(platform::Rect(36, 10, 47, 25), strip, glyph(units));
  Canvas.CopyRect(platform::Rect(24, 10, 35, 25), strip, glyph(tens));
  Canvas.CopyRect(platform::Rect(12, 10, 23, 25), strip, glyph(hundreds));
  Canvas.CopyRect(platform::Rect(0, 10, 11, 25), strip, glyph(thousands));
}

}  // namespace game
