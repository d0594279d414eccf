// One present of the real window: the surface uploaded to its texture, copied
// to the window with the start button over it, and shown. Two video drivers
// without a screen: "dummy", where SDL draws with its software renderer, and
// "offscreen", where it picks the OpenGL renderer when EGL is there (on a
// machine without a graphics card that is a software rasterizer too).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <exception>
#include <memory>

#include "platform/forms.h"
#include "platform/sdl_host.h"

namespace {

void BM_SdlPresent(benchmark::State& state, const char* driver) {
  setenv("SDL_VIDEODRIVER", driver, 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::unique_ptr<plat::SdlHost> host;
  try {
    host = std::make_unique<plat::SdlHost>();
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  {
    plat::TForm form(*host);
    form.Caption = "Skarvel 2002";
    plat::TButton start;
    start.Caption = "Press Return to start";
    start.Left = 264;
    start.Top = 408;
    start.Width = 139;
    start.Height = 25;
    start.FontColor = plat::clWhite;
    form.Controls = {&start};
    try {
      host->attach(&form);
    } catch (const std::exception& e) {
      state.SkipWithError(e.what());
      return;
    }
    // A busy scene: a different colour in every row.
    for (int y = 0; y < plat::TCanvas::kHeight; ++y) {
      form.Canvas.Brush.Color = plat::rgb(y, 255 - y, y * 3);
      form.Canvas.FillRect(0, y, plat::TCanvas::kWidth, y + 1);
    }
    host->present();  // the button's picture is made once, before timing
    std::int64_t n = 0;
    for (auto _ : state) {
      // Something changes between presents, as in a game's frame.
      form.Canvas.SetPixel(n % plat::TCanvas::kWidth, 100, plat::clWhite);
      host->present();
      ++n;
    }
  }
}
BENCHMARK_CAPTURE(BM_SdlPresent, dummy, "dummy")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SdlPresent, offscreen, "offscreen")
    ->Unit(benchmark::kMicrosecond);

}  // namespace
