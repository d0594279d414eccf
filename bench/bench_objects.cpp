// The column pass of one frame: for all 160 columns the terrain, the object
// step and the hit tests, with 40 objects on the screen and five shots and
// three bombs in flight; and the same without the terrain.
#include <benchmark/benchmark.h>

#include <memory>

#include "game/form1.h"
#include "game/sprite_sheet.h"
#include "host/headless_host.h"

namespace {

// A sheet with something in it, so every copy moves real pixels.
std::unique_ptr<platform::TBitmap> patterned_sheet() {
  auto b = std::make_unique<platform::TBitmap>();
  b->Width = game::kSheetWidth;
  b->Height = game::kSheetHeight;
  b->pixels.resize(game::kSheetWidth * game::kSheetHeight);
  for (int y = 0; y < game::kSheetHeight; ++y)
    for (int x = 0; x < game::kSheetWidth; ++x)
      b->pixels[static_cast<std::size_t>(y) * game::kSheetWidth + x] =
          platform::rgb(x & 255, y * 5, (x ^ y) & 255);
  return b;
}

struct ObjectScene {
  static constexpr int kScroll = 1000;
  host::HeadlessHost host;
  game::TForm1 form{host};

  ObjectScene() {
    auto& f = form;
    f.sprites = patterned_sheet();
    f.stage = 2;  // rockets stay on their pads: the scene does not change
    f.scroll_pos = kScroll;
    f.controls_on = 1;
    f.fuel = 300;
    // Ground and roof change height in every column, so each column's
    // terrain paints something.
    for (int r = kScroll - 10; r <= kScroll + 170; ++r) {
      f.ground[r] = 60 + (r % 8 < 4 ? 0 : 8);
      f.roof[r] = 40 + (r % 6) * 2;
    }
    // Forty objects, one every fourth row, of every kind that is drawn.
    const std::int32_t kinds[] = {10, 20, 30, 40, 41, 50};
    for (int j = 0; j < 40; ++j) {
      const int row = kScroll + 2 + 4 * j;
      f.obj_code[row] = kinds[j % 6];
      f.obj_height[row] = f.ground[row] + (kinds[j % 6] >= 40 ? 150 : 0);
    }
    // Five shots and three bombs in flight, above every hit window so that
    // the scene stays the same from one pass to the next.
    for (int k = 1; k <= 5; ++k) {
      f.shot_on[k] = 1, f.shot_x[k] = 80 + 100 * k, f.shot_y[k] = 100;
    }
    for (int k = 1; k <= 3; ++k) {
      f.bomb_on[k] = 1, f.bomb_x[k] = 100 + 150 * k, f.bomb_y[k] = 95;
    }
    f.shots_out = 5;
    f.bombs_out = 3;
  }
};

void BM_ColumnPass(benchmark::State& state) {
  ObjectScene s;
  auto& f = s.form;
  for (auto _ : state) {
    for (int i = 1; i <= 160; ++i) {
      f.column_terrain(i);
      f.object_step(i);
      f.hit_tests(i);
    }
    benchmark::ClobberMemory();
  }
  if (f.shots_out != 5 || f.bombs_out != 3) state.SkipWithError("a hit");
}
BENCHMARK(BM_ColumnPass)->Unit(benchmark::kMicrosecond);

void BM_ObjectsAndHitsOnly(benchmark::State& state) {
  ObjectScene s;
  auto& f = s.form;
  for (auto _ : state) {
    for (int i = 1; i <= 160; ++i) {
      f.object_step(i);
      f.hit_tests(i);
    }
    benchmark::ClobberMemory();
  }
  if (f.shots_out != 5 || f.bombs_out != 3) state.SkipWithError("a hit");
}
BENCHMARK(BM_ObjectsAndHitsOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
