// Placeholder until the font lands: draws the box only.
#include "platform/canvas.h"
namespace plat {
TRect TCanvas::TextExtent(std::int32_t x, std::int32_t y,
                          const std::string& text) const {
  int h = LineHeightForPoints(Font.Size);
  return Rect(x, y, x + static_cast<std::int32_t>(text.size()) * h / 2, y + h);
}
void TCanvas::TextOut(std::int32_t x, std::int32_t y, const std::string& text) {
  TRect r = TextExtent(x, y, text);
  FillRect(r);
}
}  // namespace plat
