#include "platform/canvas.h"

#include <algorithm>
#include <cstdlib>

namespace platform {

namespace {

constexpr int W = TCanvas::kWidth;
constexpr int H = TCanvas::kHeight;

// Each pixel is pushed on the flood fill's stack at most twice (once from the
// segment above it, once from the one below), plus the start point; one more
// slot lets the scan write its candidate before deciding to keep it.
constexpr std::size_t kFillStackCapacity =
    2 * static_cast<std::size_t>(W) * H + 2;

__extension__ typedef __int128 i128;

// floor(a * b / d) for a, b >= 0 and d > 0, exact for any 64-bit operands
// whose product would not fit: the common small case stays in 64 bits.
std::int64_t mul_div(std::int64_t a, std::int64_t b, std::int64_t d) {
  constexpr std::int64_t kSmall = std::int64_t{1} << 31;
  if (a < kSmall && b < kSmall) return (a * b) / d;
  return static_cast<std::int64_t>(static_cast<i128>(a) * b / d);
}

// The source positions of destination pixels p0 .. p1-1 of a span [dl,
// dl + dw) copied from [sl, sl + sw): sl + ((2 (p - dl) + 1) sw) / (2 dw).
// One exact division gives the first; the rest follow by adding the step's
// quotient and carrying its remainder, which stays exact for any 32-bit
// rectangle.
void sample_positions(std::int64_t p0, std::int64_t p1, std::int64_t dl,
                      std::int64_t dw, std::int64_t sl, std::int64_t sw,
                      std::int64_t* out) {
  if (p0 >= p1) return;
  const std::int64_t den = 2 * dw;
  const std::int64_t first = 2 * (p0 - dl) + 1;
  std::int64_t q = mul_div(first, sw, den);
  // The remainder of first * sw / den, without forming the product.
  std::int64_t r = static_cast<std::int64_t>((static_cast<i128>(first) * sw) -
                                             static_cast<i128>(q) * den);
  const std::int64_t step_q = (2 * sw) / den, step_r = (2 * sw) % den;
  for (std::int64_t p = p0; p < p1; ++p) {
    *out++ = sl + q;
    q += step_q;
    r += step_r;
    if (r >= den) {
      r -= den;
      ++q;
    }
  }
}

// The span a pair of coordinates fills: a..b-1 in order, and a pair given the
// other way round fills smaller+1 .. larger. Returned as [lo, hi) in 64 bits.
void span(std::int64_t a, std::int64_t b, std::int64_t& lo, std::int64_t& hi) {
  if (a <= b) {
    lo = a;
    hi = b;
  } else {
    lo = b + 1;
    hi = a + 1;
  }
}

}  // namespace

TColor TBitmap::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= Width || y >= Height) return clInvalid;
  const std::size_t i =
      static_cast<std::size_t>(y) * static_cast<std::size_t>(Width) +
      static_cast<std::size_t>(x);
  return i < pixels.size() ? pixels[i] : clInvalid;
}

TCanvas::TCanvas()
    : pixels_(static_cast<std::size_t>(W) * H, clBlack),
      fill_mark_(static_cast<std::size_t>(W) * H, 0),
      fill_stack_(kFillStackCapacity) {}

void TCanvas::Clear(TColor c) { std::fill(pixels_.begin(), pixels_.end(), c); }

void TCanvas::FillRect(std::int32_t left, std::int32_t top, std::int32_t right,
                       std::int32_t bottom) {
  std::int64_t x0, x1, y0, y1;
  span(left, right, x0, x1);
  span(top, bottom, y0, y1);
  x0 = std::max<std::int64_t>(x0, 0);
  y0 = std::max<std::int64_t>(y0, 0);
  x1 = std::min<std::int64_t>(x1, W);
  y1 = std::min<std::int64_t>(y1, H);
  if (x0 >= x1 || y0 >= y1) return;
  const TColor c = Brush.Color;
  for (std::int64_t y = y0; y < y1; ++y) {
    TColor* row = pixels_.data() + y * W;
    std::fill(row + x0, row + x1, c);
  }
}

void TCanvas::CopyRect(const TRect& dest, const TBitmap& src,
                       const TRect& source) {
  const std::int64_t dl = dest.Left, dt = dest.Top;
  const std::int64_t dw = static_cast<std::int64_t>(dest.Right) - dest.Left;
  const std::int64_t dh = static_cast<std::int64_t>(dest.Bottom) - dest.Top;
  const std::int64_t sl = source.Left, st = source.Top;
  const std::int64_t sw = static_cast<std::int64_t>(source.Right) - source.Left;
  const std::int64_t sh = static_cast<std::int64_t>(source.Bottom) - source.Top;
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
  const std::int64_t x0 = std::max<std::int64_t>(dl, 0);
  const std::int64_t x1 = std::min<std::int64_t>(dl + dw, W);
  const std::int64_t y0 = std::max<std::int64_t>(dt, 0);
  const std::int64_t y1 = std::min<std::int64_t>(dt + dh, H);
  if (x0 >= x1 || y0 >= y1) return;
  // A bitmap whose pixels do not cover its stated size is read as empty
  // rather than past its end.
  const bool usable =
      !src.Empty() &&
      src.pixels.size() >= static_cast<std::size_t>(src.Width) *
                               static_cast<std::size_t>(src.Height);
  const std::int64_t bw = usable ? src.Width : 0;
  const std::int64_t bh = usable ? src.Height : 0;
  if (sw == dw && sh == dh) {
    // One to one: destination (x, y) takes source (x + off_x, y + off_y);
    // the columns inside the bitmap are one run xa .. xb-1.
    const std::int64_t off_x = sl - dl, off_y = st - dt;
    const std::int64_t xa = std::clamp<std::int64_t>(-off_x, x0, x1);
    const std::int64_t xb = std::clamp<std::int64_t>(bw - off_x, xa, x1);
    for (std::int64_t y = y0; y < y1; ++y) {
      const std::int64_t sy = y + off_y;
      TColor* row = pixels_.data() + y * W;
      if (sy < 0 || sy >= bh) {
        std::fill(row + x0, row + x1, clBlack);
        continue;
      }
      std::fill(row + x0, row + xa, clBlack);
      if (xb > xa) {
        const TColor* srow = src.pixels.data() + sy * bw + (xa + off_x);
        std::copy(srow, srow + (xb - xa), row + xa);
      }
      std::fill(row + xb, row + x1, clBlack);
    }
    return;
  }
  // Source columns for the visible destination columns, worked out once.
  std::int64_t cols[W];
  sample_positions(x0, x1, dl, dw, sl, sw, cols + x0);
  std::int64_t rows[H];
  sample_positions(y0, y1, dt, dh, st, sh, rows + y0);
  // The columns grow from left to right, so those inside the bitmap are one
  // run xa .. xb-1; the rest are black. A copy at its own width takes the
  // run whole.
  std::int64_t xa = x0, xb = x1;
  while (xa < x1 && cols[xa] < 0) ++xa;
  while (xb > xa && cols[xb - 1] >= bw) --xb;
  const bool same_width = sw == dw;
  for (std::int64_t y = y0; y < y1; ++y) {
    const std::int64_t sy = rows[y];
    TColor* row = pixels_.data() + y * W;
    if (sy < 0 || sy >= bh) {
      std::fill(row + x0, row + x1, clBlack);
      continue;
    }
    const TColor* srow = src.pixels.data() + sy * bw;
    std::fill(row + x0, row + xa, clBlack);
    if (same_width) {
      std::copy(srow + cols[xa], srow + cols[xa] + (xb - xa), row + xa);
    } else {
      for (std::int64_t x = xa; x < xb; ++x) row[x] = srow[cols[x]];
    }
    std::fill(row + xb, row + x1, clBlack);
  }
}

TColor TCanvas::GetPixel(std::int64_t x, std::int64_t y) const {
  if (x < 0 || y < 0 || x >= W || y >= H) return clInvalid;
  return pixels_[static_cast<std::size_t>(y * W + x)];
}

void TCanvas::SetPixel(std::int64_t x, std::int64_t y, TColor c) {
  if (x < 0 || y < 0 || x >= W || y >= H) return;
  pixels_[static_cast<std::size_t>(y * W + x)] = c;
}

// A scanline fill: each row segment of fillable pixels is filled whole, then
// the rows above and below are searched for segments that touch it. Visited
// pixels are marked with a stamp that changes every fill, so the marks never
// need clearing and a brush of the region's own colour still ends.
void TCanvas::FloodFill(std::int32_t x, std::int32_t y, TColor color,
                        TFillStyle style) {
  if (x >= 0 && y >= 0 && x < W && y < H) {
    fill_from(x, y, color, style, FillMode::kPaint, nullptr);
  }
  // The window shows the surface after every fill, whatever it filled.
  if (OnFloodFill) OnFloodFill();
}

bool TCanvas::FloodReaches(std::int32_t x, std::int32_t y, TColor color,
                           TFillStyle style, const TColumnRows& line) {
  if (x < 0 || y < 0 || x >= W || y >= H) return false;
  return fill_from(x, y, color, style, FillMode::kProbe, line.data());
}

void TCanvas::FloodFillBelow(std::int32_t x, std::int32_t y, TColor color,
                             TFillStyle style, const TColumnRows& line) {
  if (x >= 0 && y >= 0 && x < W && y < H) {
    fill_from(x, y, color, style, FillMode::kPaintBelow, line.data());
  }
  if (OnFloodFill) OnFloodFill();
}

// In the fuzzing build the fill runs without the sanitizers' checks: it
// takes most of a fuzzed game's time otherwise (a crash flashes the screen
// with four fills), and every index it touches stays on the surface by
// construction: a span grows within its row, the rows above and below are
// visited only inside the surface, and the stack has room for every push.
// The tests run it with the checks.
#if defined(SKARVEL_FUZZING)
__attribute__((no_sanitize("address", "undefined")))
#endif
bool TCanvas::fill_from(int x, int y, TColor color, TFillStyle style,
                        FillMode mode, const std::int32_t* line) {
  if (++fill_stamp_ == 0) {
    std::fill(fill_mark_.begin(), fill_mark_.end(), 0);
    fill_stamp_ = 1;
  }
  // A copied canvas does not inherit the stack's room; it is sized once.
  if (fill_stack_.size() < kFillStackCapacity) {
    fill_stack_.resize(kFillStackCapacity);
  }
  const std::uint8_t stamp = fill_stamp_;
  const bool border = style == TFillStyle::fsBorder;
  TColor* const px = pixels_.data();
  std::uint8_t* const mark = fill_mark_.data();
  std::uint32_t* const stack = fill_stack_.data();
  // Above the line the pixels count as visited already, so that no fill
  // enters them.
  if (mode == FillMode::kPaintBelow) {
    for (int cx = 0; cx < W; ++cx) {
      const int end = std::clamp(line[cx], 0, H);
      for (int cy = 0; cy < end; ++cy) mark[cy * W + cx] = stamp;
    }
  }
  // The loops below are written out by hand rather than through helpers so
  // that the fill stays quick in unoptimised test builds too.
#define SKARVEL_FILLABLE(i) (mark[i] != stamp && ((px[i] == color) != border))
  const int start = y * W + x;
  if (!SKARVEL_FILLABLE(start)) return false;
  const TColor c = Brush.Color;
  std::size_t top = 0;
  stack[top++] = static_cast<std::uint32_t>(start);
  while (top > 0) {
    const int idx = static_cast<int>(stack[--top]);
    if (!SKARVEL_FILLABLE(idx)) continue;
    const int row = idx / W;
    const int base = row * W;
    int l = idx, r = idx;
    while (l > base && SKARVEL_FILLABLE(l - 1)) --l;
    while (r < base + W - 1 && SKARVEL_FILLABLE(r + 1)) ++r;
    for (int i = l; i <= r; ++i) mark[i] = stamp;
    if (mode == FillMode::kProbe) {
      for (int i = l; i <= r; ++i) {
        if (row < line[i - base]) return true;
      }
    } else {
      std::fill(px + l, px + r + 1, c);
    }
    for (int d = -W; d <= W; d += 2 * W) {
      if ((d < 0 && row == 0) || (d > 0 && row == H - 1)) continue;
      // A run of fillable pixels is pushed at its first pixel only.
      bool in_run = false;
      for (int i = l + d; i <= r + d; ++i) {
        const bool f = SKARVEL_FILLABLE(i);
        stack[top] = static_cast<std::uint32_t>(i);
        top += static_cast<std::size_t>(f && !in_run);
        in_run = f;
      }
    }
  }
#undef SKARVEL_FILLABLE
  return false;
}

void TCanvas::MoveTo(std::int32_t x, std::int32_t y) {
  pen_x_ = x;
  pen_y_ = y;
}

namespace {

// The minor-axis offset of point i of a line n steps long that moves d on
// that axis: i d / n rounded to nearest, halves upwards. Exact for any
// 32-bit line.
std::int64_t line_offset(std::int64_t i, std::int64_t d, std::int64_t n) {
  constexpr std::int64_t kSmall = std::int64_t{1} << 30;
  if (n < kSmall) return (2 * i * d + n) / (2 * n);
  return static_cast<std::int64_t>((static_cast<i128>(2 * i) * d + n) /
                                   (2 * n));
}

}  // namespace

// The points of a line are i = 0 .. n-1 with n the longer of the two
// distances: one step at a time along the longer axis, the shorter axis at
// i d / n rounded. The end point is left out. A pen of width w paints a w x w
// square at each point, reaching (w - 1) / 2 pixels up and left of it. The
// points depend only on the two ends, so the same calls in another colour
// cover exactly the same pixels and a black redraw removes a white line.
//
// Only the points whose squares can touch the surface are visited: along the
// longer axis the range follows directly, along the shorter one the offset
// grows with i, so its range is found by bisection. A line from far outside
// costs no more than one across the surface.
void TCanvas::LineTo(std::int32_t x, std::int32_t y) {
  const std::int64_t x0 = pen_x_, y0 = pen_y_;
  const std::int64_t x1 = x, y1 = y;
  pen_x_ = x;
  pen_y_ = y;
  const std::int64_t adx = std::llabs(x1 - x0), ady = std::llabs(y1 - y0);
  const std::int64_t n = std::max(adx, ady);
  if (n == 0) return;
  const std::int64_t sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  const std::int64_t w = std::max(1, Pen.Width);
  const std::int64_t back = (w - 1) / 2;
  // A point p paints p - back .. p - back + w - 1, which meets 0 .. size-1
  // when p lies in [back - w + 1, size - 1 + back].
  const std::int64_t lo_px = back - w + 1, hi_px = W - 1 + back;
  const std::int64_t lo_py = back - w + 1, hi_py = H - 1 + back;
  const bool x_major = adx >= ady;
  const std::int64_t minor_d = x_major ? ady : adx;
  auto coord_x = [&](std::int64_t i) {
    return x0 + sx * (x_major ? i : line_offset(i, minor_d, n));
  };
  auto coord_y = [&](std::int64_t i) {
    return y0 + sy * (x_major ? line_offset(i, minor_d, n) : i);
  };
  // The first i in [lo, hi] with pred(i) true, for pred false then true;
  // hi + 1 when there is none.
  auto first_true = [](std::int64_t lo, std::int64_t hi, auto pred) {
    std::int64_t a = lo, b = hi + 1;
    while (a < b) {
      const std::int64_t m = a + (b - a) / 2;
      if (pred(m)) {
        b = m;
      } else {
        a = m + 1;
      }
    }
    return a;
  };
  // Each coordinate is monotonic in i, so the points inside its band form
  // one run of i: those past the band's near edge and not yet past its far
  // edge.
  auto band = [&](auto coord, std::int64_t s, std::int64_t lo_c,
                  std::int64_t hi_c, std::int64_t& i0, std::int64_t& i1) {
    auto inside_from_start = [&](std::int64_t i) {
      const std::int64_t c = coord(i);
      return s > 0 ? c >= lo_c : c <= hi_c;
    };
    auto past_far_edge = [&](std::int64_t i) {
      const std::int64_t c = coord(i);
      return s > 0 ? c > hi_c : c < lo_c;
    };
    i0 = std::max(i0, first_true(0, n - 1, inside_from_start));
    i1 = std::min(i1, first_true(0, n - 1, past_far_edge));
  };
  std::int64_t i0 = 0, i1 = n;  // the visible points are i0 .. i1-1
  band(coord_x, sx, lo_px, hi_px, i0, i1);
  band(coord_y, sy, lo_py, hi_py, i0, i1);
  const TColor c = Pen.Color;
  for (std::int64_t i = i0; i < i1; ++i) {
    const std::int64_t px = coord_x(i) - back, py = coord_y(i) - back;
    const std::int64_t qx0 = std::max<std::int64_t>(px, 0);
    const std::int64_t qx1 = std::min<std::int64_t>(px + w, W);
    const std::int64_t qy0 = std::max<std::int64_t>(py, 0);
    const std::int64_t qy1 = std::min<std::int64_t>(py + w, H);
    for (std::int64_t qy = qy0; qy < qy1; ++qy) {
      TColor* row = pixels_.data() + qy * W;
      for (std::int64_t qx = qx0; qx < qx1; ++qx) row[qx] = c;
    }
  }
}

TBitmap TCanvas::ToBitmap() const {
  TBitmap b;
  b.Width = W;
  b.Height = H;
  b.pixels = pixels_;
  return b;
}

int LineHeightForPoints(int points) {
  // Points at 96 dpi, rounded: 15 -> 20, 25 -> 33, 8 -> 11.
  const long long px = (static_cast<long long>(points) * 96 + 36) / 72;
  return static_cast<int>(std::clamp<long long>(px, 0, 4096));
}

}  // namespace platform
