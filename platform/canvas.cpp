#include "platform/canvas.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "platform/cpu.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define SKARVEL_X86 1
#endif

namespace platform {

namespace {

constexpr int W = TCanvas::kWidth;
constexpr int H = TCanvas::kHeight;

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
      fill_open_(static_cast<std::size_t>(kFillWords) * H, 0),
      fill_above_(static_cast<std::size_t>(kFillWords) * H, 0),
      fill_row_stamp_(H, 0) {}

void TCanvas::mark_rows(std::int64_t y0, std::int64_t y1) {
  y0 = std::max<std::int64_t>(y0, 0);
  y1 = std::min<std::int64_t>(y1, H);
  for (std::int64_t y = y0; y < y1;) {
    // A word's worth at a time.
    const std::int64_t end = std::min(y1, (y | 63) + 1);
    const int lo = static_cast<int>(y & 63), n = static_cast<int>(end - y);
    drawn_[static_cast<std::size_t>(y >> 6)] |=
        (n == 64 ? ~0ULL : ((1ULL << n) - 1)) << lo;
    y = end;
  }
}

void TCanvas::Clear(TColor c) {
  // A colour of four equal bytes (black, the window's own) is memset's.
  const TColor byte = c & 0xFFu;
  if (c == byte * 0x01010101u) {
    std::memset(pixels_.data(), static_cast<int>(byte),
                pixels_.size() * sizeof(TColor));
  } else {
    std::fill(pixels_.begin(), pixels_.end(), c);
  }
  drawn_ = all_rows();
}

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
  mark_rows(y0, y1);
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
  mark_rows(y0, y1);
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
  mark_rows(y, y + 1);
  pixels_[static_cast<std::size_t>(y * W + x)] = c;
}

// A scanline fill over a bit for each pixel: each row's run of pixels that
// may be filled is found a word of 64 pixels at a time and filled whole,
// then the same columns of the rows above and below are searched for runs
// that touch it, and the first pixel of each is pushed. A row's bits are
// worked out from its pixels, several compared against the colour at once,
// when the fill first reaches it.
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

namespace {

// Bit i of word k: whether pixel 64 k + i of the row is `color`.
#if SKARVEL_X86
__attribute__((target("avx2"))) void equal_bits_avx2(const TColor* row,
                                                     TColor color,
                                                     std::uint64_t* out) {
  const __m256i c = _mm256_set1_epi32(static_cast<int>(color));
  for (int k = 0; k < W / 64; ++k) {
    std::uint64_t bits = 0;
    for (int j = 0; j < 8; ++j) {
      const __m256i p = _mm256_loadu_si256(
          reinterpret_cast<const __m256i*>(row + 64 * k + 8 * j));
      const int m =
          _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(p, c)));
      bits |= static_cast<std::uint64_t>(static_cast<unsigned>(m)) << (8 * j);
    }
    out[k] = bits;
  }
}

void equal_bits_sse2(const TColor* row, TColor color, std::uint64_t* out) {
  const __m128i c = _mm_set1_epi32(static_cast<int>(color));
  for (int k = 0; k < W / 64; ++k) {
    std::uint64_t bits = 0;
    for (int j = 0; j < 16; ++j) {
      const __m128i p = _mm_loadu_si128(
          reinterpret_cast<const __m128i*>(row + 64 * k + 4 * j));
      const int m = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(p, c)));
      bits |= static_cast<std::uint64_t>(static_cast<unsigned>(m)) << (4 * j);
    }
    out[k] = bits;
  }
}
#else
void equal_bits_plain(const TColor* row, TColor color, std::uint64_t* out) {
  for (int k = 0; k < W / 64; ++k) {
    std::uint64_t bits = 0;
    for (int i = 0; i < 64; ++i) {
      bits |= static_cast<std::uint64_t>(row[64 * k + i] == color) << i;
    }
    out[k] = bits;
  }
}
#endif

using EqualBits = void (*)(const TColor*, TColor, std::uint64_t*);
using FillRun = void (*)(TColor*, int, TColor);

void fill_run_plain(TColor* p, int n, TColor c) { std::fill(p, p + n, c); }

#if SKARVEL_X86
// A run of one colour, eight pixels a store.
__attribute__((target("avx2"))) void fill_run_avx2(TColor* p, int n, TColor c) {
  const __m256i v = _mm256_set1_epi32(static_cast<int>(c));
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + i), v);
  }
  for (; i < n; ++i) p[i] = c;
}
#endif

FillRun pick_fill_run() {
#if SKARVEL_X86
  if (HasAvx2()) return fill_run_avx2;
#endif
  return fill_run_plain;
}

const FillRun fill_run = pick_fill_run();

EqualBits pick_equal_bits() {
#if SKARVEL_X86
  if (HasAvx2()) return equal_bits_avx2;
  return equal_bits_sse2;
#else
  return equal_bits_plain;
#endif
}

const EqualBits equal_bits = pick_equal_bits();

// The words of columns l .. r (inclusive): the first and last word, and
// the bits of the run in word w.
struct Span {
  int first, last;
  std::uint64_t head, tail;
  Span(int l, int r)
      : first(l >> 6),
        last(r >> 6),
        head(~0ULL << (l & 63)),
        tail(~0ULL >> (63 - (r & 63))) {}
  std::uint64_t bits(int w) const {
    return (w == first ? head : ~0ULL) & (w == last ? tail : ~0ULL);
  }
};

}  // namespace

void TCanvas::fill_row(int y, TColor color, bool border, FillMode mode,
                       const std::int32_t* line) {
  std::uint64_t* open =
      fill_open_.data() + static_cast<std::size_t>(y) * kFillWords;
  equal_bits(pixels_.data() + static_cast<std::size_t>(y) * W, color, open);
  if (border) {
    for (int k = 0; k < kFillWords; ++k) open[k] = ~open[k];
  }
  if (mode != FillMode::kPaint) {
    // Bit x: the pixel lies above row line[x] of its column.
    std::uint64_t above[kFillWords] = {};
    for (int x = 0; x < W; ++x) {
      above[x >> 6] |= static_cast<std::uint64_t>(y < line[x]) << (x & 63);
    }
    if (mode == FillMode::kPaintBelow) {
      // Above the line the fill neither paints nor passes.
      for (int k = 0; k < kFillWords; ++k) open[k] &= ~above[k];
    } else {
      std::copy(
          above, above + kFillWords,
          fill_above_.begin() + static_cast<std::ptrdiff_t>(y) * kFillWords);
    }
  }
  fill_row_stamp_[static_cast<std::size_t>(y)] = fill_stamp_;
}

// In the fuzzing build the fill runs without the sanitizers' checks: it
// takes most of a fuzzed game's time otherwise (a crash flashes the screen
// with four fills), and every index it touches stays on the surface by
// construction: a run grows within its row's words, and the rows above and
// below are visited only inside the surface. The tests run it with the
// checks.
#if defined(SKARVEL_FUZZING)
__attribute__((no_sanitize("address", "undefined")))
#endif
bool TCanvas::fill_from(int x, int y, TColor color, TFillStyle style,
                        FillMode mode, const std::int32_t* line) {
  // A copied or moved-from canvas may lack the scratch space.
  if (fill_open_.size() != static_cast<std::size_t>(kFillWords) * H) {
    fill_open_.assign(static_cast<std::size_t>(kFillWords) * H, 0);
    fill_above_.assign(static_cast<std::size_t>(kFillWords) * H, 0);
    fill_row_stamp_.assign(H, 0);
  }
  if (++fill_stamp_ == 0) {
    std::fill(fill_row_stamp_.begin(), fill_row_stamp_.end(), 0);
    fill_stamp_ = 1;
  }
  const bool border = style == TFillStyle::fsBorder;
  const std::uint32_t stamp = fill_stamp_;
  std::uint64_t* const open = fill_open_.data();
  const std::uint32_t* const row_stamp = fill_row_stamp_.data();
  auto ready = [&](int row) {
    if (row_stamp[row] != stamp) fill_row(row, color, border, mode, line);
    return open + static_cast<std::size_t>(row) * kFillWords;
  };
  {
    const std::uint64_t* bits = ready(y);
    if (((bits[x >> 6] >> (x & 63)) & 1) == 0) return false;
  }
  const TColor c = Brush.Color;
  std::vector<std::uint32_t>& stack = fill_stack_;
  stack.clear();
  stack.push_back(static_cast<std::uint32_t>(y * W + x));
  while (!stack.empty()) {
    const int idx = static_cast<int>(stack.back());
    stack.pop_back();
    const int row = idx / W;
    const int col = idx - row * W;
    std::uint64_t* bits = open + static_cast<std::size_t>(row) * kFillWords;
    const int k0 = col >> 6;
    if (((bits[k0] >> (col & 63)) & 1) == 0) continue;  // filled meanwhile
    // The run of open pixels around col: right to its first closed pixel,
    // left to its last.
    int r = W - 1;
    for (int k = k0, from = col & 63; k < kFillWords; ++k, from = 0) {
      const std::uint64_t closed = ~bits[k] & (~0ULL << from);
      if (closed != 0) {
        r = 64 * k + std::countr_zero(closed) - 1;
        break;
      }
    }
    int l = 0;
    for (int k = k0, to = col & 63; k >= 0; --k, to = 63) {
      const std::uint64_t closed =
          ~bits[k] & (to == 63 ? ~0ULL : (2ULL << to) - 1);
      if (closed != 0) {
        l = 64 * k + 64 - std::countl_zero(closed);
        break;
      }
    }
    const Span run(l, r);
    for (int w = run.first; w <= run.last; ++w) bits[w] &= ~run.bits(w);
    if (mode == FillMode::kProbe) {
      const std::uint64_t* above =
          fill_above_.data() + static_cast<std::size_t>(row) * kFillWords;
      for (int w = run.first; w <= run.last; ++w) {
        if ((above[w] & run.bits(w)) != 0) return true;
      }
    } else {
      fill_run(pixels_.data() + row * W + l, r + 1 - l, c);
      drawn_[static_cast<std::size_t>(row >> 6)] |= 1ULL << (row & 63);
    }
    for (int d = -1; d <= 1; d += 2) {
      const int next = row + d;
      if (next < 0 || next >= H) continue;
      const std::uint64_t* nb = ready(next);
      // A run of open pixels is pushed at its first pixel within l .. r.
      std::uint64_t carry = 0;
      for (int w = run.first; w <= run.last; ++w) {
        const std::uint64_t m = nb[w] & run.bits(w);
        std::uint64_t starts = m & ~((m << 1) | carry);
        carry = m >> 63;
        while (starts != 0) {
          stack.push_back(static_cast<std::uint32_t>(next * W + 64 * w +
                                                     std::countr_zero(starts)));
          starts &= starts - 1;
        }
      }
    }
  }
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
  if (i0 < i1) {
    // The rows between the visible ends' squares.
    const std::int64_t ya = coord_y(i0) - back, yb = coord_y(i1 - 1) - back;
    mark_rows(std::min(ya, yb), std::max(ya, yb) + w);
  }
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
