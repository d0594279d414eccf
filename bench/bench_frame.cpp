// Loading the landscape of the round set-up, and frames of the frame loop
// over a screen whose ground and roof change height in every column.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "game/form1.h"
#include "game/sprite_sheet.h"
#include "game/stages.h"
#include "host/headless_host.h"

namespace {

namespace fs = std::filesystem;

// A scratch working directory holding "scape.txt": the committed landscape
// when there is one, otherwise 15001 generated rows of varied values.
class LandscapeDir {
 public:
  LandscapeDir() {
    old_cwd_ = fs::current_path();
    std::string tmpl = (fs::temp_directory_path() / "skarvel-bench-XXXXXX");
    if (mkdtemp(tmpl.data()) == nullptr) std::abort();
    path_ = tmpl;
    const fs::path committed = fs::path(SKARVEL_DATA_DIR) / "scape.txt";
    std::error_code ec;
    if (fs::is_regular_file(committed, ec)) {
      fs::copy_file(committed, path_ / "scape.txt", ec);
      source_ = "committed";
    } else {
      generate(path_ / "scape.txt");
      source_ = "generated";
    }
    fs::current_path(path_);
  }
  ~LandscapeDir() {
    std::error_code ec;
    fs::current_path(old_cwd_, ec);
    fs::remove_all(path_, ec);
  }
  const std::string& source() const { return source_; }

 private:
  static void generate(const fs::path& file) {
    std::ofstream out(file, std::ios::binary);
    std::uint32_t seed = 12345;
    auto next = [&seed](std::uint32_t n) {
      seed = seed * 1664525u + 1013904223u;
      return static_cast<std::int32_t>((seed >> 8) % n);
    };
    for (int k = 1; k <= game::kFileRows; ++k) {
      const int code = next(8) == 0 ? 10 * (1 + next(5)) : 0;
      out << 20 + next(150) << ' ' << next(120) << ' ' << code << ' '
          << (code != 0 ? 20 + next(150) : 0) << "\r\n";
    }
  }

  fs::path path_, old_cwd_;
  std::string source_;
};

void BM_LoadLandscape(benchmark::State& state) {
  LandscapeDir dir;
  host::HeadlessHost host;
  game::TForm1 form(host);
  for (auto _ : state) {
    form.load_landscape();
    benchmark::DoNotOptimize(form.ground[game::kFileRows]);
  }
  state.SetLabel(dir.source());
}
BENCHMARK(BM_LoadLandscape)->Unit(benchmark::kMillisecond);

// One pass of the frame loop per iteration, over the same 100 rows again
// and again; the headless host's sleep costs nothing.
void BM_FrameLoop(benchmark::State& state) {
  constexpr int kBatch = 100;
  constexpr int kStart = 1000;
  host::HeadlessHost host;
  game::TForm1 form(host);
  auto sheet = std::make_unique<platform::TBitmap>();
  sheet->Width = game::kSheetWidth;
  sheet->Height = game::kSheetHeight;
  sheet->pixels.assign(game::kSheetWidth * game::kSheetHeight,
                       platform::clBlack);
  form.sprites = std::move(sheet);
  form.stage_start = game::kStageStarts;
  form.stage = 1;
  form.lives = 3;
  // Every row differs from the next in both ground and roof, by 1 up to
  // max_step pixels up or down, so every column paints its ground and its
  // roof in every frame. Both stay clear of the ship's rows (y 312..337), so
  // it never crashes.
  const std::int32_t max_step = static_cast<std::int32_t>(state.range(0));
  std::uint32_t seed = 777;
  auto next = [&seed](std::uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<std::int32_t>((seed >> 8) % n);
  };
  auto walk = [&](std::int32_t v, std::int32_t lo, std::int32_t hi) {
    const std::int32_t step = 1 + next(static_cast<std::uint32_t>(max_step));
    const bool up = v - step < lo || (v + step <= hi && next(2) == 0);
    return up ? v + step : v - step;
  };
  std::int32_t g = 80, rf = 90;
  for (int r = 1; r <= kStart + kBatch + 200; ++r) {
    g = walk(g, 20, 140);
    rf = walk(rf, 1, 180);
    form.ground[r] = g;
    form.roof[r] = rf;
  }
  form.Canvas.Clear(platform::clBlack);

  form.scroll_pos = kStart;
  form.fuel = 495;
  form.controls_on = 1;
  form.ship_x = 50;
  form.ship_y = 300;
  for (auto _ : state) {
    if (form.scroll_pos >= kStart + kBatch) {
      form.scroll_pos = kStart;
      form.fuel = 495;
      form.controls_on = 1;
    }
    benchmark::DoNotOptimize(form.frame());
  }
  if (form.crashed != 0) state.SkipWithError("the ship crashed");
}

// Steps of up to 4 pixels, a little rougher than the committed landscape;
// then steps of up to 60 pixels, where nearly every column is repainted over
// a good part of its height in every frame.
BENCHMARK(BM_FrameLoop)->Arg(4)->Arg(60)->Unit(benchmark::kMicrosecond);

}  // namespace
