// The canvas operations a frame leans on hardest: the stage-change recolour
// (a flood fill over most of the surface), sprite copies, and the text of
// the hall of fame.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/canvas.h"

namespace {

// The whole open surface, nothing white on it: the largest fill there is.
void BM_FloodFillWholeSurface(benchmark::State& state) {
  platform::TCanvas c;
  platform::TColor colours[2] = {0xFF00FF, 0x0000FF};
  int k = 0;
  for (auto _ : state) {
    c.Brush.Color = colours[k ^= 1];
    c.FloodFill(320, 256, platform::clWhite, platform::TFillStyle::fsBorder);
    benchmark::DoNotOptimize(c.data());
  }
}
BENCHMARK(BM_FloodFillWholeSurface);

platform::TBitmap sheet_500x48() {
  platform::TBitmap sheet;
  sheet.Width = 500;
  sheet.Height = 48;
  for (int i = 0; i < 500 * 48; ++i) {
    sheet.pixels.push_back(static_cast<platform::TColor>(i * 2654435761u) &
                           0xFFFFFF);
  }
  return sheet;
}

// The ship, 71 x 24, from a 500 x 48 sheet.
void BM_SpriteCopy(benchmark::State& state) {
  const platform::TBitmap sheet = sheet_500x48();
  platform::TCanvas c;
  int y = 300;
  for (auto _ : state) {
    y = y == 300 ? 302 : 300;
    c.CopyRect(platform::Rect(46, y + 12, 117, y + 36), sheet,
               platform::Rect(105, 12, 176, 36));
    benchmark::DoNotOptimize(c.data());
  }
}
BENCHMARK(BM_SpriteCopy);

// The ship's forward picture, widened from 60 to 66 columns.
void BM_SpriteCopyStretched(benchmark::State& state) {
  const platform::TBitmap sheet = sheet_500x48();
  platform::TCanvas c;
  int y = 300;
  for (auto _ : state) {
    y = y == 300 ? 302 : 300;
    c.CopyRect(platform::Rect(46, y + 13, 112, y + 35), sheet,
               platform::Rect(105, 13, 165, 35));
    benchmark::DoNotOptimize(c.data());
  }
}
BENCHMARK(BM_SpriteCopyStretched);

// A hall of fame: a headline and eight rows of score and name.
void BM_HallOfFameText(benchmark::State& state) {
  platform::TCanvas c;
  c.Brush.Color = platform::clBlack;
  for (auto _ : state) {
    c.Font.Size = 25;
    c.Font.Color = 0xFF0000;
    c.TextOut(200, 60, "Hall of fame");
    c.Font.Size = 15;
    c.Font.Color = platform::clWhite;
    for (int p = 1; p <= 8; ++p) {
      c.TextOut(180, 100 + 30 * p, std::to_string(1000 - 100 * p));
      c.TextOut(280, 100 + 30 * p, "Tarskell");
    }
    benchmark::DoNotOptimize(c.data());
  }
}
BENCHMARK(BM_HallOfFameText);

}  // namespace
