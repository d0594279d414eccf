// The flood fill against the fill it replaced, which walked the surface a
// pixel at a time with a byte of marks per pixel: on generated surfaces and
// on screenshots of the mission in play, from many points, both styles, the
// plain fill, the probe above a line and the fill kept below it, the new
// fill must give the same pixels and the same answers, call after call on
// one canvas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "host/key_script.h"
#include "platform/canvas.h"
#include "tools/sim/sim.h"

namespace {

using platform::clBlack;
using platform::clWhite;
using platform::TCanvas;
using platform::TColor;
using platform::TFillStyle;

constexpr int W = TCanvas::kWidth;
constexpr int H = TCanvas::kHeight;

// The fill as it was, on a copy of the surface's pixels.
class Before {
 public:
  enum class Mode { kPaint, kProbe, kPaintBelow };

  bool fill(std::vector<TColor>& px, int x, int y, TColor color,
            TFillStyle style, Mode mode, const std::int32_t* line,
            TColor brush) {
    if (x < 0 || y < 0 || x >= W || y >= H) return false;
    if (++stamp_ == 0) {
      std::fill(mark_.begin(), mark_.end(), 0);
      stamp_ = 1;
    }
    const std::uint8_t stamp = stamp_;
    const bool border = style == TFillStyle::fsBorder;
    std::uint8_t* const mark = mark_.data();
    if (mode == Mode::kPaintBelow) {
      for (int cx = 0; cx < W; ++cx) {
        const int end = std::clamp(line[cx], 0, H);
        for (int cy = 0; cy < end; ++cy) mark[cy * W + cx] = stamp;
      }
    }
    auto fillable = [&](int i) {
      return mark[i] != stamp &&
             ((px[static_cast<std::size_t>(i)] == color) != border);
    };
    const int start = y * W + x;
    if (!fillable(start)) return false;
    std::vector<int> stack{start};
    while (!stack.empty()) {
      const int idx = stack.back();
      stack.pop_back();
      if (!fillable(idx)) continue;
      const int row = idx / W;
      const int base = row * W;
      int l = idx, r = idx;
      while (l > base && fillable(l - 1)) --l;
      while (r < base + W - 1 && fillable(r + 1)) ++r;
      for (int i = l; i <= r; ++i) mark[i] = stamp;
      if (mode == Mode::kProbe) {
        for (int i = l; i <= r; ++i) {
          if (row < line[i - base]) return true;
        }
      } else {
        std::fill(px.begin() + l, px.begin() + r + 1, brush);
      }
      for (int d = -W; d <= W; d += 2 * W) {
        if ((d < 0 && row == 0) || (d > 0 && row == H - 1)) continue;
        bool in_run = false;
        for (int i = l + d; i <= r + d; ++i) {
          const bool f = fillable(i);
          if (f && !in_run) stack.push_back(i);
          in_run = f;
        }
      }
    }
    return false;
  }

 private:
  std::vector<std::uint8_t> mark_ = std::vector<std::uint8_t>(W * H, 0);
  std::uint8_t stamp_ = 0;
};

std::vector<TColor> pixels_of(const TCanvas& c) {
  return std::vector<TColor>(c.data(), c.data() + W * H);
}

void load(TCanvas& c, const std::vector<TColor>& px) {
  std::copy(px.begin(), px.end(), c.data());
}

// Generated surfaces: white mazes of several densities among other
// colours, stripes one pixel wide (runs across every word boundary), a
// blank surface, and a cave of white rims over coloured bodies.
std::vector<std::vector<TColor>> generated() {
  std::vector<std::vector<TColor>> out;
  std::mt19937 rng(3100);
  for (int percent : {5, 30, 45, 60}) {
    std::vector<TColor> p(W * H);
    for (auto& px : p) {
      const unsigned r = rng() % 100;
      px = r < static_cast<unsigned>(percent) ? clWhite
           : r % 3 == 0                       ? 0x0000FFu
                                              : clBlack;
    }
    out.push_back(p);
  }
  std::vector<TColor> p(W * H, clBlack);
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      if ((x % 64 == 63 && y % 7 != 0) || (y % 5 == 0 && x % 11 == 0)) {
        p[static_cast<std::size_t>(y) * W + x] = clWhite;
      }
    }
  }
  out.push_back(p);
  out.emplace_back(W * H, clBlack);
  std::fill(p.begin(), p.end(), clBlack);
  for (int x = 0; x < W; ++x) {
    const int g = 300 + static_cast<int>(rng() % 40);
    for (int y = g; y < H; ++y) {
      p[static_cast<std::size_t>(y) * W + x] = y < g + 3 ? clWhite : 0xFF00FFu;
    }
  }
  out.push_back(p);
  return out;
}

// Screenshots of the committed mission in play: over the ground of stage
// 1, after the first stage's recolouring, in the roofed stages and past a
// crash's flashes.
std::vector<std::vector<TColor>> screenshots() {
  std::string text, why;
  std::vector<host::KeyHold> keys;
  EXPECT_TRUE(host::read_key_script_file(
      std::string(SKARVEL_SOURCE_DIR) + "/tests/replays/mission.keys", text));
  EXPECT_TRUE(host::parse_key_script(text, keys, why)) << why;
  sim::Options o;
  o.data_dir = SKARVEL_DATA_DIR;
  o.keys = keys;
  o.frames = 8601;
  const std::vector<std::int64_t> at = {600, 3000, 3100, 5600, 8600};
  std::vector<std::vector<TColor>> out;
  o.on_frame = [&](game::TForm1& f, host::HeadlessHost& h) {
    if (std::find(at.begin(), at.end(), h.frame - 1) != at.end()) {
      out.push_back(pixels_of(f.Canvas));
    }
  };
  std::ostringstream sout, serr;
  const sim::Result r = sim::run(o, sout, serr);
  EXPECT_TRUE(r.form) << serr.str();
  EXPECT_EQ(out.size(), at.size());
  return out;
}

// Lines to keep a fill below or probe against: the first white pixel of
// each column (the ground's rim), a little above and below it, and random.
std::vector<TCanvas::TColumnRows> lines_for(const std::vector<TColor>& px,
                                            std::mt19937& rng) {
  TCanvas::TColumnRows rim{}, high{}, low{}, random{};
  for (int x = 0; x < W; ++x) {
    int y = 0;
    while (y < H && px[static_cast<std::size_t>(y) * W + x] != clWhite) ++y;
    if (y == H) y = H / 2;
    const auto i = static_cast<std::size_t>(x);
    rim[i] = y;
    high[i] = y - 4;
    low[i] = y + 4;
    random[i] = static_cast<std::int32_t>(rng() % (H + 40)) - 20;
  }
  return {rim, high, low, random};
}

void compare(const std::vector<std::vector<TColor>>& surfaces,
             const std::string& what) {
  std::mt19937 rng(8600);
  // One canvas and one old fill for every call, as in a game.
  TCanvas canvas;
  Before before;
  const TColor brushes[] = {0xFF0000u, clWhite, clBlack, 0x0000FFu};
  for (std::size_t s = 0; s < surfaces.size(); ++s) {
    const auto lines = lines_for(surfaces[s], rng);
    for (int k = 0; k < 12; ++k) {
      const int x = k < 4 ? (k % 2) * (W - 1) : static_cast<int>(rng() % W);
      const int y = k < 4 ? (k / 2) * (H - 1) : static_cast<int>(rng() % H);
      const TFillStyle style =
          k % 5 == 4 ? TFillStyle::fsSurface : TFillStyle::fsBorder;
      const TColor color = k % 6 == 5 ? clBlack : clWhite;
      const TColor brush = brushes[static_cast<std::size_t>(k) % 4];
      const auto& line = lines[static_cast<std::size_t>(k) % lines.size()];
      SCOPED_TRACE(what + " " + std::to_string(s) + ", from (" +
                   std::to_string(x) + ", " + std::to_string(y) + "), case " +
                   std::to_string(k));
      std::vector<TColor> want = surfaces[s];
      load(canvas, want);
      canvas.Brush.Color = brush;

      const bool reaches = before.fill(
          want, x, y, color, style, Before::Mode::kProbe, line.data(), brush);
      EXPECT_EQ(canvas.FloodReaches(x, y, color, style, line), reaches);
      EXPECT_EQ(pixels_of(canvas), want) << "a probe painted";

      before.fill(want, x, y, color, style, Before::Mode::kPaintBelow,
                  line.data(), brush);
      canvas.FloodFillBelow(x, y, color, style, line);
      EXPECT_TRUE(pixels_of(canvas) == want) << "kept below the line";

      // The plain fill, then its undoing in black, as a crash flashes.
      for (TColor b : {brush, clBlack}) {
        canvas.Brush.Color = b;
        before.fill(want, x, y, color, style, Before::Mode::kPaint, nullptr, b);
        canvas.FloodFill(x, y, color, style);
        EXPECT_TRUE(pixels_of(canvas) == want) << "brush " << std::hex << b;
      }
    }
  }
}

TEST(FloodFill, SameAsBeforeOnGeneratedSurfaces) {
  compare(generated(), "generated surface");
}

TEST(FloodFill, SameAsBeforeOnTheMissionsScreens) {
  const auto shots = screenshots();
  ASSERT_FALSE(shots.empty());
  compare(shots, "frame");
}

}  // namespace
