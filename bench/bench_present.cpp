// One present of the real window on SDL's dummy video driver (asked for by
// name): the rows drawn since the last present scaled straight into the
// window's own pixels with the start button over it and handed on, at the
// window's own size and at twice it. And the scaling alone: whole factors, and
// the sharp scaling of a picture that does not fit twice (1366 x 768: up by 2,
// down to 960 x 768).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <vector>

#include "host/forms.h"
#include "sdl/host.h"
#include "sdl/view.h"

namespace {

// A busy scene: a different colour in every row.
void busy_scene(platform::TCanvas& canvas) {
  for (int y = 0; y < platform::TCanvas::kHeight; ++y) {
    canvas.Brush.Color = platform::rgb(y, 255 - y, y * 3);
    canvas.FillRect(0, y, platform::TCanvas::kWidth, y + 1);
  }
}

void BM_SdlPresent(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  host::WindowOptions options;
  options.scale = static_cast<int>(state.range(0));
  std::unique_ptr<sdl::SdlHost> host;
  try {
    host = std::make_unique<sdl::SdlHost>(options);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  {
    host::TForm form(*host);
    form.Caption = "Skarvel 2002";
    host::TButton start;
    start.Caption = "Press Return to start";
    start.Left = 264;
    start.Top = 408;
    start.Width = 139;
    start.Height = 25;
    start.FontColor = platform::clWhite;
    start.Visible = state.range(1) != 0;
    form.Controls = {&start};
    try {
      host->attach(&form);
    } catch (const std::exception& e) {
      state.SkipWithError(e.what());
      return;
    }
    busy_scene(form.Canvas);
    host->present();  // the button's picture is made once, before timing
    std::int64_t n = 0;
    const int rows = static_cast<int>(state.range(2));
    for (auto _ : state) {
      // Rows change between presents, as in a game's frame: the ground
      // along the bottom and the ship's band (rows 96: about as many as in
      // a frame of the mission's first stage), or the whole picture.
      const platform::TColor c = (n & 1) != 0 ? 0x102030u : 0x203010u;
      form.Canvas.Brush.Color = c;
      if (rows >= platform::TCanvas::kHeight) {
        form.Canvas.FillRect(0, 0, platform::TCanvas::kWidth,
                             platform::TCanvas::kHeight);
      } else {
        form.Canvas.FillRect(0, platform::TCanvas::kHeight - rows * 2 / 3,
                             platform::TCanvas::kWidth,
                             platform::TCanvas::kHeight);
        form.Canvas.FillRect(100, 200, 300, 200 + rows / 3);
      }
      host->present();
      ++n;
    }
    host->attach(nullptr);
  }
}
// Scale 1 and 2; in flight (no button) and on the title (the button over
// the picture); 96 rows changed or all 512.
BENCHMARK(BM_SdlPresent)
    ->ArgNames({"scale", "button", "rows"})
    ->Args({1, 0, 96})
    ->Args({1, 0, 512})
    ->Args({1, 1, 96})
    ->Args({2, 0, 96})
    ->Args({2, 0, 512})
    ->Unit(benchmark::kMicrosecond);

void BM_Scale(benchmark::State& state) {
  platform::TCanvas canvas;
  busy_scene(canvas);
  const int w = static_cast<int>(state.range(0));
  const int h = static_cast<int>(state.range(1));
  sdl::View v = sdl::view_for(w, h, 0, false);
  std::vector<std::uint32_t> window(static_cast<std::size_t>(w) * h);
  sdl::Scaler scaler;
  for (auto _ : state) {
    scaler.draw(canvas.data(), window.data(), w, v);
    benchmark::DoNotOptimize(window.data());
  }
}
BENCHMARK(BM_Scale)
    ->ArgNames({"w", "h"})
    ->Args({640, 512})
    ->Args({1280, 1024})
    ->Args({1366, 768})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
