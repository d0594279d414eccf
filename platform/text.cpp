// Text on the canvas: an opaque box one line high in the brush colour with
// the glyphs of the built-in font in the font colour on it, nothing in
// between (no smoothing), so that text leaves only those two colours on the
// surface.
#include <algorithm>
#include <limits>

#include "platform/canvas.h"
#include "platform/font.h"

namespace platform {

namespace {

std::int32_t clamp32(std::int64_t v) {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                               std::numeric_limits<std::int32_t>::max()));
}

std::int64_t width_of(const TFontFace* face, const std::string& text) {
  return face != nullptr ? TextWidth(*face, text) : 0;
}

}  // namespace

TRect TCanvas::TextExtent(std::int32_t x, std::int32_t y,
                          const std::string& text) const {
  const int h = LineHeightForPoints(Font.Size);
  const std::int64_t width = width_of(BuiltinFace(Font.Size), text);
  return Rect(x, y, clamp32(std::int64_t{x} + width),
              clamp32(std::int64_t{y} + h));
}

void TCanvas::TextOut(std::int32_t x, std::int32_t y, const std::string& text) {
  const int h = LineHeightForPoints(Font.Size);
  const TFontFace* face = BuiltinFace(Font.Size);
  const std::int64_t width = width_of(face, text);
  // The box, clipped to the surface; glyphs are clipped to both.
  const TRect box{
      clamp32(std::max<std::int64_t>(x, 0)),
      clamp32(std::max<std::int64_t>(y, 0)),
      clamp32(std::min<std::int64_t>(std::int64_t{x} + width, kWidth)),
      clamp32(std::min<std::int64_t>(std::int64_t{y} + h, kHeight))};
  if (box.Left >= box.Right || box.Top >= box.Bottom) return;
  mark_rows(box.Top, box.Bottom);  // the glyphs stay inside the box
  for (std::int32_t py = box.Top; py < box.Bottom; ++py) {
    std::fill(pixels_.data() + py * kWidth + box.Left,
              pixels_.data() + py * kWidth + box.Right, Brush.Color);
  }
  if (face == nullptr) return;
  // A face whose line is lower than the box stands in its middle.
  const int top = std::max(0, (h - face->LineHeight()) / 2);
  DrawText(TPixelBuffer{pixels_.data(), kWidth, kHeight, kWidth}, *face, x,
           std::int64_t{y} + top, text, Font.Color, box);
}

}  // namespace platform
