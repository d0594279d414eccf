// The portable layer linked on its own: a canvas drawn on, filled and read
// back, and a text measured in the built-in font.
#include <cstdio>

#include "platform/canvas.h"
#include "platform/font.h"

int main() {
  constexpr platform::TColor kRed = 0x0000FF;
  platform::TCanvas canvas;
  canvas.Brush.Color = platform::clWhite;
  canvas.FillRect(10, 10, 30, 30);
  canvas.Brush.Color = kRed;
  canvas.FloodFill(0, 0, platform::clWhite, platform::TFillStyle::fsBorder);
  const platform::TFontFace* face = platform::BuiltinFace(8);
  const bool ok = canvas.GetPixel(20, 20) == platform::clWhite &&
                  canvas.GetPixel(5, 5) == kRed && face != nullptr &&
                  platform::TextWidth(*face, "Skarvel") > 0;
  if (!ok) std::fprintf(stderr, "link_platform: the canvas drew wrongly\n");
  return ok ? 0 : 1;
}
