// The ship's frame with every shot and bomb in flight, and one pass of the
// crash flash over an open screen.
#include <benchmark/benchmark.h>

#include <memory>

#include "game/form1.h"
#include "game/sprite_sheet.h"
#include "host/headless_host.h"

namespace {

std::unique_ptr<platform::TBitmap> black_sheet() {
  auto b = std::make_unique<platform::TBitmap>();
  b->Width = game::kSheetWidth;
  b->Height = game::kSheetHeight;
  b->pixels.assign(game::kSheetWidth * game::kSheetHeight, platform::clBlack);
  return b;
}

std::unique_ptr<platform::TMemoryStream> sound(const char* name) {
  auto s = std::make_unique<platform::TMemoryStream>();
  s->FileName = name;
  s->bytes = {0};
  return s;
}

struct ShipScene {
  host::HeadlessHost host;
  game::TForm1 form{host};
  ShipScene() {
    form.sprites = black_sheet();
    form.hit_sound = sound("hit.wav");
    form.dead_sound = sound("dead.wav");
    form.lives = 3;
    form.controls_on = 1;
    form.fuel = 495;
    form.ship_x = 50;
    form.ship_y = 300;
    form.scroll_pos = 2;
  }
};

// A and Z held: both move probes are read and the down picture is drawn.
// Shots and bombs that reach the far side are put back (and their last
// picture wiped) outside the timing, once every hundred frames or so.
void BM_MoveShipFullSalvo(benchmark::State& state) {
  ShipScene s;
  auto& f = s.form;
  s.host.hold_now({host::VK_A, host::VK_Z});
  for (int k = 1; k <= 5; ++k) {
    f.shot_on[k] = 1;
    f.shot_x[k] = 150 + 8 * k;
    f.shot_y[k] = 52 + 8 * k;  // rows of their own above the bombs
  }
  f.shots_out = 5;
  for (int k = 1; k <= 3; ++k) {
    f.bomb_on[k] = 1;
    f.bomb_x[k] = 200 + 60 * k;
    f.bomb_y[k] = 100 + 30 * k;
  }
  f.bombs_out = 3;
  for (auto _ : state) {
    f.move_shipClick();
    benchmark::DoNotOptimize(f.crashed);
    if (f.shot_x[1] > 600 || f.bomb_y[1] > 470) {
      state.PauseTiming();
      f.Canvas.Clear(platform::clBlack);
      for (int k = 1; k <= 5; ++k) f.shot_x[k] = 150 + 8 * k;
      for (int k = 1; k <= 3; ++k) f.bomb_y[k] = 100 + 30 * k;
      for (int k = 1; k <= 3; ++k) f.bomb_x[k] = 200 + 60 * k;
      state.ResumeTiming();
    }
  }
  if (f.shots_out != 5 || f.bombs_out != 3 || f.crashed != 0) {
    state.SkipWithError("a shot, bomb or the ship was stopped");
  }
}
BENCHMARK(BM_MoveShipFullSalvo);

// A clock step past the flash's second makes crashClick run exactly one
// pass: four fills of the whole open screen and the explosion.
void BM_CrashFlashPass(benchmark::State& state) {
  ShipScene s;
  auto& f = s.form;
  s.host.clock_step = 1001;
  for (auto _ : state) {
    f.lives = 3;
    f.crashClick();
    benchmark::DoNotOptimize(f.Canvas.GetPixel(300, 480));
    s.host.sounds.clear();
  }
}
BENCHMARK(BM_CrashFlashPass)->Unit(benchmark::kMillisecond);

}  // namespace
