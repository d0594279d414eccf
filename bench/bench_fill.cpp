// The flood fill beside OpenCV's cv::floodFill giving the same pixels, on
// four surfaces: a blank one (the whole surface filled), at frame 3100 of
// the committed mission the ground body and the sky, each filled from where
// a crash's flashes fill them, and a speckled one, black with one pixel in
// eight white here and there, where the region winds around every speck
// and the fill's runs are short. The peer is told the border through a
// mask, which it needs and which is built in every call from the surface
// (the white pixels), as the game's fill finds the border itself. Both fill
// the same region over and over in two colours, neither white. Without
// OpenCV (libopencv-imgproc-dev) only the game's fill is measured.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "host/key_script.h"
#include "platform/canvas.h"
#include "tools/sim/sim.h"

#if SKARVEL_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

using platform::TCanvas;
using platform::TColor;
constexpr int W = TCanvas::kWidth;
constexpr int H = TCanvas::kHeight;

struct Scene {
  std::vector<TColor> pixels;
  int x = 0, y = 0;
};

// The surface at frame 3100 of the committed mission.
const std::vector<TColor>& frame_3100() {
  static const std::vector<TColor> pixels = [] {
    std::string text, why;
    std::vector<host::KeyHold> keys;
    host::read_key_script_file(
        std::string(SKARVEL_SOURCE_DIR) + "/tests/replays/mission.keys", text);
    host::parse_key_script(text, keys, why);
    sim::Options o;
    o.data_dir = SKARVEL_DATA_DIR;
    o.keys = keys;
    o.frames = 3100;
    std::ostringstream out, err;
    const sim::Result r = sim::run(o, out, err);
    if (!r.form) return std::vector<TColor>(W * H, 0);
    return std::vector<TColor>(r.form->Canvas.data(),
                               r.form->Canvas.data() + W * H);
  }();
  return pixels;
}

// Black, with white specks where a fixed pseudo-random sequence puts them
// (one pixel in eight); the fill starts on a black pixel.
std::vector<TColor> speckled() {
  std::vector<TColor> pixels(W * H, platform::clBlack);
  std::uint32_t seed = 12345;
  for (TColor& p : pixels) {
    seed = seed * 1103515245u + 12345u;
    if ((seed >> 16) % 8 == 0) p = platform::clWhite;
  }
  pixels[256 * W + 320] = platform::clBlack;
  return pixels;
}

Scene scene(int which) {
  if (which == 0)
    return {std::vector<TColor>(W * H, platform::clBlack), 320, 256};
  if (which == 3) return {speckled(), 320, 256};
  return {frame_3100(), 300, which == 1 ? 480 : 0};
}

const char* const kNames[] = {"blank", "ground", "sky", "speckled"};

void BM_FloodFill(benchmark::State& state) {
  const Scene s = scene(static_cast<int>(state.range(0)));
  TCanvas c;
  std::copy(s.pixels.begin(), s.pixels.end(), c.data());
  const TColor colours[2] = {0xFF00FF, 0x0000FF};
  int k = 0;
  for (auto _ : state) {
    c.Brush.Color = colours[k ^= 1];
    c.FloodFill(s.x, s.y, platform::clWhite, platform::TFillStyle::fsBorder);
    benchmark::DoNotOptimize(c.data());
  }
  state.SetLabel(kNames[state.range(0)]);
}
BENCHMARK(BM_FloodFill)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

#if SKARVEL_HAVE_OPENCV
// One fill by the peer: the mask of white pixels (inside a frame of ones,
// set once), then cv::floodFill over the 32-bit pixels with a range that
// lets every colour through, so that only the mask bounds it.
void cv_fill(cv::Mat& image, cv::Mat& mask, int x, int y, TColor colour) {
  cv::Mat inner = mask(cv::Rect(1, 1, W, H));
  cv::compare(image, cv::Scalar(static_cast<double>(platform::clWhite)), inner,
              cv::CMP_EQ);
  const cv::Scalar any(static_cast<double>(1 << 25));
  cv::floodFill(image, mask, cv::Point(x, y),
                cv::Scalar(static_cast<double>(colour)), nullptr, any, any,
                4 | cv::FLOODFILL_FIXED_RANGE);
}

void BM_FloodFillOpenCv(benchmark::State& state) {
  const Scene s = scene(static_cast<int>(state.range(0)));
  std::vector<TColor> pixels = s.pixels;
  cv::Mat image(H, W, CV_32SC1, pixels.data());
  cv::Mat mask(H + 2, W + 2, CV_8UC1, cv::Scalar(1));
  // The same pixels as the game's fill, or no figure.
  {
    TCanvas c;
    std::copy(s.pixels.begin(), s.pixels.end(), c.data());
    c.Brush.Color = 0xFF00FF;
    c.FloodFill(s.x, s.y, platform::clWhite, platform::TFillStyle::fsBorder);
    cv_fill(image, mask, s.x, s.y, 0xFF00FF);
    if (!std::equal(pixels.begin(), pixels.end(), c.data())) {
      state.SkipWithError("cv::floodFill fills other pixels");
      return;
    }
  }
  const TColor colours[2] = {0xFF00FF, 0x0000FF};
  int k = 0;
  for (auto _ : state) {
    cv_fill(image, mask, s.x, s.y, colours[k ^= 1]);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetLabel(kNames[state.range(0)]);
}
BENCHMARK(BM_FloodFillOpenCv)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
#endif

// The floor: writing the filled pixels' colour over the whole surface.
void BM_FillFloor(benchmark::State& state) {
  std::vector<TColor> pixels(W * H);
  TColor c = 0xFF00FF;
  for (auto _ : state) {
    c ^= 0xFF00;
    std::fill(pixels.begin(), pixels.end(), c);
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(BM_FillFloor)->Unit(benchmark::kMicrosecond);

}  // namespace
