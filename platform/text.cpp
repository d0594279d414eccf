// Text on the canvas: an opaque box one line high in the brush colour with
// the glyphs in the font colour on it, nothing in between (no smoothing), so
// that text leaves only those two colours on the surface.
#include <algorithm>
#include <limits>

#include "platform/canvas.h"
#include "platform/font.h"
#include "platform/utf8.h"

namespace plat {

namespace {

// The characters of `text`, read as UTF-8 (malformed bytes as Latin-1).
std::vector<char32_t> characters(const std::string& text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char c = decode_utf8(text, i);
    out.push_back(c.code);
    i += c.length;
  }
  return out;
}

std::int32_t clamp32(std::int64_t v) {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                               std::numeric_limits<std::int32_t>::max()));
}

// Without any font each character still takes half a line of width.
std::int64_t advance_of(TFontFace* face, char32_t ch, int line_height) {
  return face != nullptr ? face->Glyph(ch).advance : line_height / 2;
}

}  // namespace

TRect TCanvas::TextExtent(std::int32_t x, std::int32_t y,
                          const std::string& text) const {
  const int h = LineHeightForPoints(Font.Size);
  TFontFace* face = FindFontFace(Font.Name, h);
  std::int64_t width = 0;
  for (char32_t ch : characters(text)) width += advance_of(face, ch, h);
  return Rect(x, y, clamp32(std::int64_t{x} + width),
              clamp32(std::int64_t{y} + h));
}

void TCanvas::TextOut(std::int32_t x, std::int32_t y, const std::string& text) {
  const int h = LineHeightForPoints(Font.Size);
  TFontFace* face = FindFontFace(Font.Name, h);
  const std::vector<char32_t> chars = characters(text);
  std::int64_t width = 0;
  for (char32_t ch : chars) width += advance_of(face, ch, h);
  // The box, clipped to the surface; glyphs are clipped to both.
  const std::int64_t bx0 = std::max<std::int64_t>(x, 0);
  const std::int64_t by0 = std::max<std::int64_t>(y, 0);
  const std::int64_t bx1 =
      std::min<std::int64_t>(std::int64_t{x} + width, kWidth);
  const std::int64_t by1 = std::min<std::int64_t>(std::int64_t{y} + h, kHeight);
  if (bx0 >= bx1 || by0 >= by1) return;
  const TColor paper = Brush.Color;
  for (std::int64_t py = by0; py < by1; ++py) {
    std::fill(pixels_.data() + py * kWidth + bx0,
              pixels_.data() + py * kWidth + bx1, paper);
  }
  if (face == nullptr) return;
  const TColor ink = Font.Color;
  std::int64_t pen = x;
  for (char32_t ch : chars) {
    const TGlyph& g = face->Glyph(ch);
    const std::int64_t gx = pen + g.left, gy = std::int64_t{y} + g.top;
    pen += g.advance;
    if (gx >= bx1) continue;  // right of the box
    const std::int64_t c0 = std::max<std::int64_t>(0, bx0 - gx);
    const std::int64_t c1 = std::min<std::int64_t>(g.width, bx1 - gx);
    const std::int64_t r0 = std::max<std::int64_t>(0, by0 - gy);
    const std::int64_t r1 = std::min<std::int64_t>(g.height, by1 - gy);
    for (std::int64_t r = r0; r < r1; ++r) {
      const std::uint8_t* m = g.ink.data() + r * g.width;
      TColor* row = pixels_.data() + (gy + r) * kWidth;
      for (std::int64_t c = c0; c < c1; ++c) {
        if (m[c] != 0) row[gx + c] = ink;
      }
    }
  }
}

}  // namespace plat
