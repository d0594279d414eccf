// The window's sharp scaler against the scaler it replaced, which mixed one
// pixel at a time: over many window sizes, with every width of mixing the
// processor offers, the same pixels must come out, and nothing outside the
// picture's place in the window may change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "sdl/view.h"

namespace {

using sdl::Lanes;
using sdl::Scaler;
using sdl::View;
using sdl::view_for;

constexpr int kW = 640;
constexpr int kH = 512;

// The scaler as it was: per window column and row the two nearest source
// pixels of the enlarged picture and a weight, each pixel mixed alone.
namespace before {

struct Tap {
  int a = 0, b = 0;
  std::uint32_t w = 0;
};

std::uint32_t mix(std::uint32_t p, std::uint32_t q, std::uint32_t w) {
  const std::uint32_t iw = 256 - w;
  const std::uint32_t rb =
      (((p & 0xFF00FFu) * iw + (q & 0xFF00FFu) * w) >> 8) & 0xFF00FFu;
  const std::uint32_t g =
      (((p & 0x00FF00u) * iw + (q & 0x00FF00u) * w) >> 8) & 0x00FF00u;
  return rb | g;
}

std::vector<Tap> taps(int dst, int src, int up) {
  std::vector<Tap> out(static_cast<std::size_t>(dst));
  const long long big = static_cast<long long>(src) * up;
  for (int i = 0; i < dst; ++i) {
    long long u = (2LL * i + 1) * big * 256 / (2LL * dst) - 128;
    u = std::max(0LL, u);
    const long long u0 = std::min(u >> 8, big - 1);
    const long long u1 = std::min(u0 + 1, big - 1);
    Tap& t = out[static_cast<std::size_t>(i)];
    t.a = static_cast<int>(u0 / up);
    t.b = static_cast<int>(u1 / up);
    t.w = t.a == t.b ? 0 : static_cast<std::uint32_t>(u & 255);
  }
  return out;
}

void sharp(const std::uint32_t* src, std::uint32_t* dst, int pitch,
           const View& v) {
  const auto cols = taps(v.w, kW, v.up);
  const auto rows = taps(v.h, kH, v.up);
  std::vector<std::uint32_t> ra(cols.size()), rb(cols.size());
  auto across = [&](int sy, std::vector<std::uint32_t>& out) {
    const std::uint32_t* s = src + static_cast<std::size_t>(sy) * kW;
    for (std::size_t x = 0; x < cols.size(); ++x) {
      const Tap& t = cols[x];
      out[x] = t.w == 0 ? s[t.a] : mix(s[t.a], s[t.b], t.w);
    }
  };
  for (int y = 0; y < v.h; ++y) {
    const Tap& t = rows[static_cast<std::size_t>(y)];
    std::uint32_t* out = dst + static_cast<std::size_t>(v.y + y) * pitch + v.x;
    across(t.a, ra);
    if (t.w == 0) {
      std::copy(ra.begin(), ra.end(), out);
      continue;
    }
    across(t.b, rb);
    for (std::size_t x = 0; x < ra.size(); ++x) out[x] = mix(ra[x], rb[x], t.w);
  }
}

}  // namespace before

// Pictures that catch different faults: noise in every byte (the top byte
// too, which a copied pixel keeps and a mixed one drops), a checkerboard of
// full and empty channels, and stripes one column and one row wide.
std::vector<std::vector<std::uint32_t>> pictures() {
  std::vector<std::vector<std::uint32_t>> out;
  std::mt19937 rng(2002);
  std::vector<std::uint32_t> p(kW * kH);
  for (auto& px : p) px = static_cast<std::uint32_t>(rng());
  out.push_back(p);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      p[static_cast<std::size_t>(y) * kW + x] =
          (x + y) % 2 == 0 ? 0xFFFFFFu : 0x000000u;
    }
  }
  out.push_back(p);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      p[static_cast<std::size_t>(y) * kW + x] =
          (x % 3 == 0 ? 0xFF0000u : 0) | (y % 2 == 0 ? 0x00FF01u : 0x0000FEu);
    }
  }
  out.push_back(p);
  return out;
}

std::vector<Lanes> every_width() {
  std::vector<Lanes> out{Lanes::kOne};
  const Lanes widest = sdl::widest_lanes();
  if (widest != Lanes::kOne) out.push_back(Lanes::kSse2);
  if (widest == Lanes::kAvx2) out.push_back(Lanes::kAvx2);
  return out;
}

const char* name(Lanes l) {
  return l == Lanes::kOne    ? "one at a time"
         : l == Lanes::kSse2 ? "SSE2"
                             : "AVX2";
}

TEST(SharpScaler, SamePixelsAsMixingOnePixelAtATime) {
  // Window sizes: the common screens, sizes between them, odd widths that
  // leave a few columns after the last group of eight, windows smaller
  // than the picture (shrunk, up by 1), and --fit on large screens (up 3).
  struct Window {
    int w, h;
    bool fit;
  };
  std::vector<Window> windows = {
      {1366, 768, false}, {1000, 700, false}, {1920, 1080, true},
      {320, 300, false},  {300, 300, false},  {1, 1, false},
      {7, 5, false},      {641, 513, false},  {1279, 1023, false},
      {1280, 1024, true}, {1600, 900, false}, {1024, 768, false},
      {800, 600, false}};
  for (int w = 650; w < 1280; w += 89) windows.push_back({w, 2000, false});
  for (int h = 520; h < 1024; h += 97) windows.push_back({2000, h, false});
  for (int w = 17; w < 640; w += 101) windows.push_back({w, w, false});

  const auto pics = pictures();
  const std::vector<Lanes> widths = every_width();
  // One scaler for each width, used for every size in turn, as a window
  // that is resized keeps its own.
  std::vector<Scaler> scalers;
  for (Lanes lanes : widths) scalers.emplace_back(lanes);
  for (std::size_t n = 0; n < windows.size(); ++n) {
    const Window& win = windows[n];
    const View v = view_for(win.w, win.h, 0, win.fit);
    if (v.factor != 0) continue;
    // A window a little larger than the picture's place, so that any write
    // outside it shows.
    View at = v;
    at.x = 3;
    at.y = 2;
    const int pitch = v.w + 7;
    const std::size_t size = static_cast<std::size_t>(pitch) * (v.h + 4);
    // The noise everywhere, the sharper patterns on the first sizes.
    const std::size_t kinds = n < 6 ? pics.size() : 1;
    for (std::size_t k = 0; k < kinds; ++k) {
      std::vector<std::uint32_t> want(size, 0x5A5A5A5Au);
      before::sharp(pics[k].data(), want.data(), pitch, at);
      for (std::size_t l = 0; l < widths.size(); ++l) {
        SCOPED_TRACE(std::string(name(widths[l])) + " " +
                     std::to_string(win.w) + "x" + std::to_string(win.h) +
                     (win.fit ? " fit" : "") + " up " + std::to_string(v.up) +
                     ", picture " + std::to_string(k));
        std::vector<std::uint32_t> got(size, 0x5A5A5A5Au);
        scalers[l].draw(pics[k].data(), got.data(), pitch, at);
        std::size_t differ = 0, first = size;
        for (std::size_t i = 0; i < size; ++i) {
          if (want[i] != got[i]) {
            ++differ;
            first = std::min(first, i);
          }
        }
        EXPECT_EQ(differ, 0u)
            << "first at (" << first % pitch << ", " << first / pitch << ")";
      }
    }
  }
}

}  // namespace

namespace {

// Drawing only what changed: a picture that changes a few rows at a time,
// drawn with draw_changed, must leave the window as a full draw of the
// same picture would, and every window row that changed must lie in the
// bands it lists.
TEST(SharpScaler, DrawingOnlyTheChangedRowsLeavesTheWholePicture) {
  std::mt19937 rng(122);
  const View views[] = {view_for(1366, 768, 0, false),  // sharp, up 2
                        view_for(1920, 1080, 0, true),  // sharp, up 3
                        view_for(500, 400, 0, false),   // shrunk
                        {0, 0, kW, kH, 1, 0},
                        {3, 2, kW * 2, kH * 2, 2, 0},
                        {1, 1, kW * 3, kH * 3, 3, 0}};
  for (const View& v : views) {
    for (Lanes lanes : every_width()) {
      SCOPED_TRACE(std::string(name(lanes)) + " " + std::to_string(v.w) + "x" +
                   std::to_string(v.h) + " factor " + std::to_string(v.factor) +
                   " up " + std::to_string(v.up));
      const int pitch = v.x + v.w + 5;
      const std::size_t size = static_cast<std::size_t>(pitch) * (v.y + v.h);
      std::vector<std::uint32_t> pic(kW * kH);
      for (auto& p : pic) p = static_cast<std::uint32_t>(rng()) & 0xFFFFFF;
      Scaler scaler(lanes), fresh(lanes);
      std::vector<std::uint32_t> window(size, 0), want(size, 0);
      scaler.draw(pic.data(), window.data(), pitch, v);
      std::vector<Scaler::Band> bands;
      for (int step = 0; step < 6; ++step) {
        // Some rows change and are marked; some are marked and stay; at
        // step 3 nothing changes; at step 5 nothing is marked for a
        // whole factor to compare itself.
        std::uint64_t marks[kH / 64] = {};
        const int changes = step == 3 ? 0 : 1 + static_cast<int>(rng() % 40);
        for (int k = 0; k < changes; ++k) {
          const int y = static_cast<int>(rng() % kH);
          for (int x = static_cast<int>(rng() % kW); x < kW; x += 97) {
            pic[static_cast<std::size_t>(y) * kW + x] ^= 0x010203u;
          }
          marks[y / 64] |= 1ULL << (y % 64);
        }
        for (int k = 0; k < (step == 3 ? 0 : 5); ++k) {
          const int y = static_cast<int>(rng() % kH);
          marks[y / 64] |= 1ULL << (y % 64);
        }
        const std::vector<std::uint32_t> before = window;
        const bool all = step == 5 && v.factor >= 1;
        scaler.draw_changed(pic.data(), window.data(), pitch, v,
                            all ? nullptr : marks, bands);
        std::fill(want.begin(), want.end(), 0);
        fresh.draw(pic.data(), want.data(), pitch, v);
        EXPECT_TRUE(window == want) << "step " << step;
        std::vector<bool> listed(static_cast<std::size_t>(v.y + v.h), false);
        int last = -1;
        for (const Scaler::Band& b : bands) {
          EXPECT_GT(b.y, last) << "bands out of order";
          last = b.y + b.h - 1;
          for (int y = b.y; y < b.y + b.h; ++y) {
            listed[static_cast<std::size_t>(y)] = true;
          }
        }
        for (int y = 0; y < v.y + v.h; ++y) {
          const auto from = static_cast<std::ptrdiff_t>(y) * pitch;
          if (!std::equal(before.begin() + from, before.begin() + from + pitch,
                          window.begin() + from)) {
            EXPECT_TRUE(listed[static_cast<std::size_t>(y)])
                << "row " << y << " changed unlisted, step " << step;
          }
        }
        if (step == 3) {
          EXPECT_TRUE(bands.empty()) << "an unchanged picture";
        }
      }
    }
  }
}

}  // namespace
