// The drawing surface, pixel for pixel: the game reads back what it drew for
// every collision, so these tests compare whole surfaces, not samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <queue>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/canvas.h"

namespace {

using platform::clBlack;
using platform::clInvalid;
using platform::clWhite;
using platform::TCanvas;
using platform::TColor;

constexpr int W = TCanvas::kWidth;
constexpr int H = TCanvas::kHeight;
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr TColor kBlue = 0x0000FF;
constexpr TColor kRed = 0xFF0000;

// The number of pixels where the surface differs from `expect(x, y)`, with
// the first one reported.
template <typename F>
int mismatches(const TCanvas& c, F expect) {
  int bad = 0;
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      if (c.GetPixel(x, y) != expect(x, y)) {
        if (bad == 0) {
          ADD_FAILURE() << "first wrong pixel at (" << x << ", " << y
                        << "): " << std::hex << c.GetPixel(x, y)
                        << " instead of " << expect(x, y);
        }
        ++bad;
      }
    }
  }
  return bad;
}

// A bitmap whose every pixel is different, so a copy shows where each
// destination pixel came from.
platform::TBitmap numbered(int w, int h) {
  platform::TBitmap b;
  b.Width = w;
  b.Height = h;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      b.pixels.push_back(platform::rgb(x, y, 1 + (x >> 8)));
    }
  }
  return b;
}

int source_x(TColor c) { return static_cast<int>((c >> 16) & 255); }
int source_y(TColor c) { return static_cast<int>((c >> 8) & 255); }

TEST(CanvasFillRect, FillsTheRuleSpanClippedToTheSurface) {
  struct Case {
    std::int32_t l, t, r, b;
    int x0, y0, x1, y1;  // the pixels expected filled, [x0, x1) x [y0, y1)
  };
  const Case cases[] = {
      {10, 20, 15, 23, 10, 20, 15, 23},
      // A pair the other way round fills smaller+1 .. larger.
      {15, 20, 10, 23, 11, 20, 16, 23},
      {10, 23, 15, 20, 10, 21, 15, 24},
      {15, 23, 10, 20, 11, 21, 16, 24},
      {0, 3, -1, 0, 0, 1, 1, 4},
      // Empty, and reversed just off the right edge.
      {5, 5, 5, 9, 0, 0, 0, 0},
      {640, 0, 639, 10, 0, 0, 0, 0},
      // Reaching past the edges, and the extremes of 32 bits both ways.
      {-100, 500, 700, 520, 0, 500, 640, 512},
      {639, 511, 700, 600, 639, 511, 640, 512},
      {kMin, kMin, kMax, kMax, 0, 0, W, H},
      {kMax, kMax, kMin, kMin, 0, 0, W, H},
      {kMax, 0, kMax, 10, 0, 0, 0, 0},
      {kMin, 10, -1, 12, 0, 0, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "FillRect(" << k.l << ", " << k.t << ", "
                                    << k.r << ", " << k.b << ")");
    TCanvas c;
    c.Brush.Color = kRed;
    c.FillRect(k.l, k.t, k.r, k.b);
    EXPECT_EQ(0, mismatches(c, [&](int x, int y) {
                return x >= k.x0 && x < k.x1 && y >= k.y0 && y < k.y1 ? kRed
                                                                      : clBlack;
              }));
  }
}

TEST(CanvasGetPixel, OutsideTheSurfaceIsNeitherBlackNorWhite) {
  TCanvas c;
  c.Clear(clWhite);
  c.SetPixel(639, 511, kBlue);
  EXPECT_EQ(c.GetPixel(639, 511), kBlue);
  EXPECT_EQ(c.GetPixel(0, 0), clWhite);
  const std::int64_t far = std::numeric_limits<std::int64_t>::max();
  const std::pair<std::int64_t, std::int64_t> outside[] = {
      {-1, 0}, {640, 0}, {0, -1}, {0, 512}, {-far, 5}, {5, far}, {kMin, kMax}};
  for (auto [x, y] : outside) {
    EXPECT_EQ(c.GetPixel(x, y), clInvalid) << x << ", " << y;
  }
  EXPECT_NE(clInvalid, clBlack);
  EXPECT_NE(clInvalid, clWhite);
}

TEST(CanvasCopyRect, SameSizeCopyIsExactAndOpaque) {
  const platform::TBitmap sheet = numbered(500, 48);
  TCanvas c;
  c.Brush.Color = kRed;
  c.FillRect(0, 0, W, H);
  // A ship-sized picture: its black parts too replace what lay beneath.
  c.CopyRect(platform::Rect(46, 312, 117, 336), sheet,
             platform::Rect(105, 12, 176, 36));
  EXPECT_EQ(0, mismatches(c, [&](int x, int y) {
              if (x < 46 || x >= 117 || y < 312 || y >= 336) return kRed;
              return sheet.Pixel(x - 46 + 105, y - 312 + 12);
            }));
}

TEST(CanvasCopyRect, StretchesAndShrinksByNearestPixel) {
  struct Case {
    int sw, sh, dw, dh;
    // Source columns (rows) used twice, and those left out, across the span.
    std::vector<int> twice_x, skipped_x, twice_y, skipped_y;
  };
  const Case cases[] = {
      {53, 33, 54, 33, {26}, {}, {}, {}},  // target and fuel tank
      {65, 22, 71, 22, {5, 16, 27, 37, 48, 59}, {}, {}, {}},       // the ship
      {79, 32, 75, 36, {}, {9, 29, 49, 69}, {4, 12, 20, 28}, {}},  // explosion
  };
  const platform::TBitmap sheet = numbered(200, 48);
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message()
                 << k.sw << "x" << k.sh << " -> " << k.dw << "x" << k.dh);
    TCanvas c;
    const int dl = 30, dt = 40, sl = 7, st = 3;
    c.CopyRect(platform::Rect(dl, dt, dl + k.dw, dt + k.dh), sheet,
               platform::Rect(sl, st, sl + k.sw, st + k.sh));
    // Nothing outside the destination.
    EXPECT_EQ(0, mismatches(c, [&](int x, int y) {
                if (x < dl || x >= dl + k.dw || y < dt || y >= dt + k.dh) {
                  return clBlack;
                }
                return c.GetPixel(x, y);
              }));
    // Each destination column takes one source column throughout, in order,
    // from the first source column to the last.
    std::map<int, int> uses_x, uses_y;
    for (int x = dl; x < dl + k.dw; ++x) {
      const int sx = source_x(c.GetPixel(x, dt));
      for (int y = dt; y < dt + k.dh; ++y) {
        ASSERT_EQ(source_x(c.GetPixel(x, y)), sx);
      }
      ++uses_x[sx - sl];
    }
    for (int y = dt; y < dt + k.dh; ++y) {
      ++uses_y[source_y(c.GetPixel(dl, y)) - st];
    }
    auto check = [](const std::map<int, int>& uses, int n,
                    const std::vector<int>& twice,
                    const std::vector<int>& skipped) {
      std::vector<int> got_twice, got_skipped;
      for (int s = 0; s < n; ++s) {
        auto it = uses.find(s);
        if (it == uses.end()) {
          got_skipped.push_back(s);
        } else if (it->second == 2) {
          got_twice.push_back(s);
        } else {
          EXPECT_EQ(it->second, 1) << "source " << s;
        }
      }
      EXPECT_EQ(got_twice, twice);
      EXPECT_EQ(got_skipped, skipped);
      EXPECT_EQ(uses.begin()->first, 0);
      EXPECT_EQ(uses.rbegin()->first, n - 1);
    };
    check(uses_x, k.sw, k.twice_x, k.skipped_x);
    check(uses_y, k.sh, k.twice_y, k.skipped_y);
  }
}

TEST(CanvasCopyRect, SourcePastTheBitmapDrawsBlack) {
  const platform::TBitmap b = numbered(6, 4);
  TCanvas c;
  c.Brush.Color = kRed;
  c.FillRect(0, 0, W, H);
  // Two columns and a row beyond every side, copied one to one.
  c.CopyRect(platform::Rect(100, 100, 110, 106), b,
             platform::Rect(-2, -1, 8, 5));
  EXPECT_EQ(0, mismatches(c, [&](int x, int y) {
              if (x < 100 || x >= 110 || y < 100 || y >= 106) return kRed;
              const TColor s = b.Pixel(x - 102, y - 101);
              return s == clInvalid ? clBlack : s;
            }));
  // An empty bitmap, and one whose pixels fall short of its size, copy
  // black.
  platform::TBitmap short_of_pixels;
  short_of_pixels.Width = 50;
  short_of_pixels.Height = 50;
  short_of_pixels.pixels.assign(10, kBlue);
  for (const platform::TBitmap& src : {short_of_pixels, platform::TBitmap{}}) {
    TCanvas d;
    d.Clear(kRed);
    d.CopyRect(platform::Rect(0, 0, 20, 20), src, platform::Rect(0, 0, 20, 20));
    EXPECT_EQ(0, mismatches(d, [](int x, int y) {
                return x < 20 && y < 20 ? clBlack : kRed;
              }));
  }
}

TEST(CanvasCopyRect, RectanglesAsWideAsThirtyTwoBitsKeepTheirMapping) {
  // Source and destination both span the whole 32-bit range, so the visible
  // columns map to themselves: this overflows any 64-bit product of the
  // sampling formula.
  const platform::TBitmap b = numbered(W, 3);
  TCanvas c;
  c.CopyRect(platform::Rect(kMin, 0, kMax, 1), b,
             platform::Rect(kMin, 0, kMax, 1));
  for (int x = 0; x < W; ++x) ASSERT_EQ(c.GetPixel(x, 0), b.Pixel(x, 0)) << x;
  // Reversed or empty rectangles copy nothing; a huge destination with a
  // small source takes the pixel the formula picks, here column 1 of 2.
  TCanvas d;
  d.CopyRect(platform::Rect(10, 10, 5, 20), b, platform::Rect(0, 0, 5, 1));
  d.CopyRect(platform::Rect(10, 10, 20, 20), b, platform::Rect(0, 1, 5, 1));
  EXPECT_EQ(0, mismatches(d, [](int, int) { return clBlack; }));
  d.CopyRect(platform::Rect(kMin, 0, kMax, 2), b, platform::Rect(0, 0, 2, 1));
  for (int x = 0; x < W; ++x) ASSERT_EQ(d.GetPixel(x, 1), b.Pixel(1, 0));
}

// Reference fill for the tests: breadth first over 4-neighbours.
std::vector<bool> reachable(const TCanvas& c, int sx, int sy, TColor border) {
  std::vector<bool> seen(static_cast<std::size_t>(W) * H, false);
  if (c.GetPixel(sx, sy) == border) return seen;
  std::queue<std::pair<int, int>> q;
  q.push({sx, sy});
  seen[sy * W + sx] = true;
  while (!q.empty()) {
    auto [x, y] = q.front();
    q.pop();
    const int d[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (auto [dx, dy] : d) {
      const int nx = x + dx, ny = y + dy;
      if (nx < 0 || ny < 0 || nx >= W || ny >= H) continue;
      if (seen[ny * W + nx] || c.GetPixel(nx, ny) == border) continue;
      seen[ny * W + nx] = true;
      q.push({nx, ny});
    }
  }
  return seen;
}

TEST(CanvasFloodFill, FillsEveryConnectedNonWhitePixel) {
  // A scattered maze of white with other colours among the black, and a
  // cave like the game's: a white rim over a coloured body.
  TCanvas maze;
  std::uint32_t seed = 12345;
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      seed = seed * 1103515245u + 12345u;
      const unsigned r = (seed >> 16) % 100;
      maze.SetPixel(x, y, r < 38 ? clWhite : r < 45 ? kBlue : clBlack);
    }
  }
  TCanvas cave;
  cave.Brush.Color = clWhite;
  cave.FillRect(0, 300, W, 302);
  cave.Brush.Color = kBlue;
  cave.FillRect(0, 302, W, H);
  cave.Brush.Color = clWhite;
  cave.FillRect(200, 100, 300, 103);  // a white shelf in the sky
  struct Case {
    const TCanvas* picture;
    int x, y;
  };
  const Case cases[] = {{&maze, 320, 256},
                        {&maze, 0, 0},
                        {&maze, 639, 511},
                        {&cave, 5, 5},
                        {&cave, 10, 400}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "from " << k.x << ", " << k.y);
    TCanvas c = *k.picture;
    if (c.GetPixel(k.x, k.y) == clWhite) c.SetPixel(k.x, k.y, clBlack);
    const std::vector<bool> region = reachable(c, k.x, k.y, clWhite);
    const TCanvas before = c;
    int calls = 0;
    c.OnFloodFill = [&] { ++calls; };
    c.Brush.Color = kRed;
    c.FloodFill(k.x, k.y, clWhite, platform::TFillStyle::fsBorder);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(0, mismatches(c, [&](int x, int y) {
                return region[y * W + x] ? kRed : before.GetPixel(x, y);
              }));
  }
}

TEST(CanvasFloodFill, WhiteStartBrushOfTheRegionColourAndOffSurface) {
  TCanvas c;
  c.Brush.Color = clWhite;
  c.FillRect(0, 200, W, 201);
  int calls = 0;
  c.OnFloodFill = [&] { ++calls; };
  // A white start fills nothing.
  c.Brush.Color = kRed;
  c.FloodFill(10, 200, clWhite, platform::TFillStyle::fsBorder);
  c.FloodFill(-1, 5, clWhite, platform::TFillStyle::fsBorder);
  c.FloodFill(5, kMax, clWhite, platform::TFillStyle::fsBorder);
  EXPECT_EQ(0, mismatches(
                   c, [](int, int y) { return y == 200 ? clWhite : clBlack; }));
  // A brush of the region's own colour ends and changes nothing; a white
  // brush ends too, the region joining the border.
  c.Brush.Color = clBlack;
  c.FloodFill(10, 10, clWhite, platform::TFillStyle::fsBorder);
  EXPECT_EQ(0, mismatches(
                   c, [](int, int y) { return y == 200 ? clWhite : clBlack; }));
  c.Brush.Color = clWhite;
  c.FloodFill(10, 10, clWhite, platform::TFillStyle::fsBorder);
  EXPECT_EQ(0, mismatches(
                   c, [](int, int y) { return y <= 200 ? clWhite : clBlack; }));
  EXPECT_EQ(calls, 5);
  // The surface filling: the connected pixels of the given colour.
  c.Brush.Color = kBlue;
  c.FloodFill(3, 300, clBlack, platform::TFillStyle::fsSurface);
  EXPECT_EQ(
      0, mismatches(c, [](int, int y) { return y <= 200 ? clWhite : kBlue; }));
}

// The bomb's cross as the game draws and erases it.
void bomb_cross(TCanvas& c, std::int32_t x, std::int32_t y, TColor colour) {
  c.Pen.Color = colour;
  c.Pen.Width = 2;
  c.MoveTo(x, y);
  c.LineTo(x + 5, y);
  c.MoveTo(x + 3, y - 3);
  c.LineTo(x + 3, y + 3);
}

TEST(CanvasLines, BombCrossIsExactAndABlackRedrawRemovesIt) {
  TCanvas c;
  bomb_cross(c, 100, 200, clWhite);
  // A 2-pixel pen paints the point and the pixels right and below; the end
  // point is left out.
  std::set<std::pair<int, int>> expect;
  for (int x = 100; x <= 105; ++x) {
    expect.insert({x, 200});
    expect.insert({x, 201});
  }
  for (int y = 197; y <= 203; ++y) {
    expect.insert({103, y});
    expect.insert({104, y});
  }
  EXPECT_EQ(0, mismatches(c, [&](int x, int y) {
              return expect.count({x, y}) ? clWhite : clBlack;
            }));

  const std::pair<std::int32_t, std::int32_t> places[] = {
      {100, 200}, {0, 0},     {-3, -3},   {-5, 250}, {636, 509},
      {639, 511}, {635, 100}, {320, 511}, {320, -2}, {kMax - 10, 7}};
  for (auto [x, y] : places) {
    SCOPED_TRACE(testing::Message() << "cross at " << x << ", " << y);
    TCanvas d;
    d.Clear(kBlue);
    bomb_cross(d, x, y, clWhite);
    const TCanvas drawn = d;
    bomb_cross(d, x, y, clBlack);
    EXPECT_EQ(0, mismatches(d, [&](int px, int py) {
                return drawn.GetPixel(px, py) == clWhite ? clBlack : kBlue;
              }));
  }
}

TEST(CanvasLines, LinesFromFarOutsideAreClippedWhereTheyCross) {
  struct Case {
    std::int32_t x0, y0, x1, y1;
    bool (*on)(int x, int y);  // the pixels a 1-pixel pen must set
  };
  const Case cases[] = {
      // The main diagonal of the 32-bit plane passes through (k, k).
      {kMin, kMin, kMax, kMax, [](int x, int y) { return x == y; }},
      {kMax, kMax, kMin, kMin, [](int x, int y) { return x == y; }},
      {kMin, 100, kMax, 100, [](int, int y) { return y == 100; }},
      // One step sideways, half way along: at y = 0 exactly.
      {320, kMin, 321, kMax, [](int x, int) { return x == 321; }},
      // Ten pixels, the end left out.
      {10, 10, 20, 10,
       [](int x, int y) { return y == 10 && x >= 10 && x < 20; }},
      // Entirely outside, however long.
      {kMin, -5, kMax, -5, [](int, int) { return false; }},
      {-10, kMin, -10, kMax, [](int, int) { return false; }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "line " << k.x0 << ", " << k.y0 << " to "
                                    << k.x1 << ", " << k.y1);
    TCanvas c;
    c.Pen.Color = clWhite;
    c.Pen.Width = 1;
    c.MoveTo(k.x0, k.y0);
    c.LineTo(k.x1, k.y1);
    EXPECT_EQ(0, mismatches(c, [&](int x, int y) {
                return k.on(x, y) ? clWhite : clBlack;
              }));
  }
}

// All colours inside and outside the box TextOut draws.
struct TextPixels {
  std::set<TColor> inside, outside;
};

TextPixels text_pixels(const TCanvas& c, const platform::TRect& box) {
  TextPixels p;
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      const bool in =
          x >= box.Left && x < box.Right && y >= box.Top && y < box.Bottom;
      (in ? p.inside : p.outside).insert(c.GetPixel(x, y));
    }
  }
  return p;
}

TEST(CanvasText, BoxIsOneLineHighAndShowsOnlyTheTwoColours) {
  const std::pair<int, int> heights[] = {{8, 11}, {15, 20}, {25, 33}};
  for (auto [size, height] : heights) {
    SCOPED_TRACE(testing::Message() << "size " << size);
    TCanvas c;
    c.Font.Size = size;
    c.Font.Color = clWhite;
    c.Brush.Color = kRed;
    const std::string text = "Tarskell  900 jqy";
    const platform::TRect box = c.TextExtent(40, 60, text);
    EXPECT_EQ(box.Left, 40);
    EXPECT_EQ(box.Top, 60);
    EXPECT_EQ(box.Bottom - box.Top, height);
    EXPECT_GT(box.Right - box.Left, 5 * height);
    c.TextOut(40, 60, text);
    const TextPixels p = text_pixels(c, box);
    EXPECT_EQ(p.inside, (std::set<TColor>{kRed, clWhite}));
    EXPECT_EQ(p.outside, (std::set<TColor>{clBlack}));
    // The same call draws the same pixels.
    TCanvas again;
    again.Font = c.Font;
    again.Brush = c.Brush;
    again.TextOut(40, 60, text);
    EXPECT_EQ(
        0, mismatches(again, [&](int x, int y) { return c.GetPixel(x, y); }));
  }
}

TEST(CanvasText, MalformedBytesAreLatin1AndNothingCrashes) {
  auto draw = [](const std::string& text) {
    TCanvas c;
    c.Font.Size = 15;
    c.Font.Color = clWhite;
    c.Brush.Color = kBlue;
    c.TextOut(10, 10, text);
    return c;
  };
  // A lone byte 0xC4 is the Latin-1 letter, drawn as its UTF-8 form is; an
  // overlong form and a cut-off sequence are their bytes one by one.
  const std::pair<std::string, std::string> same[] = {
      {"\xC4", "\xC3\x84"},
      {"a\xE9z", "a\xC3\xA9z"},
      {"\xC0\xBF", "\xC3\x80\xC2\xBF"},
      {"\xE2\x82", "\xC3\xA2\xC2\x82"},
  };
  for (const auto& [raw, utf8] : same) {
    const TCanvas a = draw(raw), b = draw(utf8);
    EXPECT_EQ(0, mismatches(a, [&](int x, int y) { return b.GetPixel(x, y); }))
        << "bytes of " << utf8;
  }
  // Every byte value, a 255-character name, and boxes off every edge.
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  const std::string long_name(255, 'W');
  const std::pair<std::int32_t, std::int32_t> corners[] = {
      {10, 10}, {600, 500}, {-30, -5}, {kMin, kMin}, {kMax, kMax}, {kMax, 0}};
  for (const std::string& text : {all, long_name}) {
    for (auto [x, y] : corners) {
      TCanvas c;
      c.Font.Size = 25;
      c.Font.Color = clWhite;
      c.Brush.Color = kBlue;
      c.TextOut(x, y, text);
      const platform::TRect box = c.TextExtent(x, y, text);
      const TextPixels p = text_pixels(c, box);
      EXPECT_TRUE(p.outside.size() == 1 && p.outside.count(clBlack))
          << x << ", " << y;
      for (TColor col : p.inside) {
        EXPECT_TRUE(col == clWhite || col == kBlue);
      }
    }
  }
}

// The rows the window is told were drawn: every operation marks at least
// the rows it changed, over random operations of every kind, and taking
// the marks clears them.
TEST(CanvasDrawnRows, EveryChangedRowIsMarked) {
  TCanvas c;
  TCanvas::TRowMarks m = c.TakeDrawnRows();
  for (std::uint64_t w : m) EXPECT_EQ(w, ~0ULL) << "a new canvas is drawn";
  m = c.TakeDrawnRows();
  for (std::uint64_t w : m) EXPECT_EQ(w, 0u) << "taken marks are cleared";
  platform::TBitmap sheet;
  sheet.Width = 50;
  sheet.Height = 30;
  for (int i = 0; i < 50 * 30; ++i) {
    sheet.pixels.push_back(static_cast<TColor>(i * 2654435761u) & 0xFFFFFF);
  }
  std::uint32_t seed = 2002;
  auto next = [&seed](int n) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<std::int32_t>((seed >> 8) % static_cast<unsigned>(n));
  };
  int marked_rows = 0;
  for (int k = 0; k < 400; ++k) {
    const TColor* px = std::as_const(c).data();  // reading marks nothing
    const std::vector<TColor> was(px, px + W * H);
    c.TakeDrawnRows();
    c.Brush.Color = next(3) == 0 ? clWhite : static_cast<TColor>(next(1 << 24));
    c.Pen.Color = c.Brush.Color;
    c.Pen.Width = 1 + next(4);
    const int x = next(W + 100) - 50, y = next(H + 100) - 50;
    switch (k % 7) {
      case 0:
        c.FillRect(x, y, x + next(200) - 50, y + next(100) - 30);
        break;
      case 1:
        c.CopyRect(
            platform::Rect(x, y, x + next(120), y + next(60)), sheet,
            platform::Rect(next(60) - 5, next(40) - 5, next(60), next(40)));
        break;
      case 2:
        c.SetPixel(x, y, c.Brush.Color);
        break;
      case 3:
        c.FloodFill(x, y, clWhite, platform::TFillStyle::fsBorder);
        break;
      case 4: {
        TCanvas::TColumnRows line{};
        for (auto& r : line) r = next(H);
        c.FloodFillBelow(x, y, clWhite, platform::TFillStyle::fsBorder, line);
        break;
      }
      case 5:
        c.Font.Size = next(2) == 0 ? 15 : 25;
        c.TextOut(x, y, "Score 1234");
        break;
      default:
        c.MoveTo(x, y);
        c.LineTo(next(4000) - 2000, next(3000) - 1500);
        break;
    }
    const TCanvas::TRowMarks marks = c.TakeDrawnRows();
    for (int row = 0; row < H; ++row) {
      const bool mark = (marks[row / 64] >> (row % 64)) & 1;
      marked_rows += mark;
      const bool changed = !std::equal(was.begin() + row * W,
                                       was.begin() + row * W + W, px + row * W);
      if (changed) {
        EXPECT_TRUE(mark) << "operation " << k % 7 << " changed row " << row
                          << " unmarked";
      }
    }
  }
  // Not every row of every operation: the marks say something.
  EXPECT_LT(marked_rows, 400 * H / 2);
  c.Clear(clBlack);
  for (std::uint64_t w : c.TakeDrawnRows()) EXPECT_EQ(w, ~0ULL);
  static_cast<void>(std::as_const(c).data());
  for (std::uint64_t w : c.TakeDrawnRows()) EXPECT_EQ(w, 0u);
  static_cast<void>(c.data());
  for (std::uint64_t w : c.TakeDrawnRows()) EXPECT_EQ(w, ~0ULL);
}

}  // namespace
