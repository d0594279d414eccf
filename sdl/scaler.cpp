// Where the picture lies in the window and the scaler that puts it there.
// The sharp scaler works from a plan made once per view: each window column
// is either a plain copy of one source pixel or a mix of two with fixed
// weights, and each window row likewise of one or two scaled rows. The
// mixing itself runs in 16-bit lanes, four or eight pixels at once, and
// gives exactly the pixels of mixing one pixel at a time.
#include <algorithm>
#include <cstring>

#include "platform/canvas.h"
#include "platform/cpu.h"
#include "sdl/view.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define SKARVEL_X86 1
#endif

namespace sdl {

namespace {

constexpr int kW = platform::TCanvas::kWidth;
constexpr int kH = platform::TCanvas::kHeight;
// The last source column a run of eight pixels may start at.
constexpr int kLastRun = kW - 8;

// p and q mixed, q weighing w / 256; both halves of the pixel at once.
inline std::uint32_t mix(std::uint32_t p, std::uint32_t q, std::uint32_t w) {
  const std::uint32_t iw = 256 - w;
  const std::uint32_t rb =
      (((p & 0xFF00FFu) * iw + (q & 0xFF00FFu) * w) >> 8) & 0xFF00FFu;
  const std::uint32_t g =
      (((p & 0x00FF00u) * iw + (q & 0x00FF00u) * w) >> 8) & 0x00FF00u;
  return rb | g;
}

// A weight w in two 16-bit lanes: w for the even bytes (blue, red), and
// for the odd ones w for green and 0 for the top byte (a mixed pixel's top
// byte is 0).
constexpr std::uint32_t even_weight(std::uint32_t w) { return w | (w << 16); }
constexpr std::uint32_t odd_weight(std::uint32_t w) { return w; }

#if SKARVEL_X86

// The mixing in 16-bit lanes: the even bytes of each pixel (blue, red) and
// the odd ones (green, the top byte) each fill their own lanes, are
// weighted there, (a wa + b wb) >> 8 (the weights are at most 256, and a
// byte times 256 fits), and are put back in place by a shift and a mask,
// with no unpacking across lanes.
inline __m128i mix4(__m128i a, __m128i b, __m128i wa_even, __m128i wa_odd,
                    __m128i wb_even, __m128i wb_odd) {
  const __m128i low = _mm_set1_epi16(0x00FF);
  const __m128i even = _mm_srli_epi16(
      _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(a, low), wa_even),
                    _mm_mullo_epi16(_mm_and_si128(b, low), wb_even)),
      8);
  const __m128i odd = _mm_andnot_si128(
      low, _mm_add_epi16(_mm_mullo_epi16(_mm_srli_epi16(a, 8), wa_odd),
                         _mm_mullo_epi16(_mm_srli_epi16(b, 8), wb_odd)));
  return _mm_or_si128(even, odd);
}

inline __m128i load4(const std::uint32_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

void across_sse2(const std::uint32_t* s, const std::int32_t* ia,
                 const std::int32_t* ib, const std::uint32_t* const* w, int n,
                 std::uint32_t* out) {
  for (int x = 0; x < n; x += 4) {
    const __m128i a = _mm_set_epi32(
        static_cast<int>(s[ia[x + 3]]), static_cast<int>(s[ia[x + 2]]),
        static_cast<int>(s[ia[x + 1]]), static_cast<int>(s[ia[x]]));
    const __m128i b = _mm_set_epi32(
        static_cast<int>(s[ib[x + 3]]), static_cast<int>(s[ib[x + 2]]),
        static_cast<int>(s[ib[x + 1]]), static_cast<int>(s[ib[x]]));
    const __m128i r = mix4(a, b, load4(w[0] + x), load4(w[1] + x),
                           load4(w[2] + x), load4(w[3] + x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), r);
  }
}

int down_sse2(const std::uint32_t* a, const std::uint32_t* b, std::uint32_t w,
              int n, std::uint32_t* out) {
  const __m128i wa_even =
      _mm_set1_epi32(static_cast<int>(even_weight(256 - w)));
  const __m128i wa_odd = _mm_set1_epi32(static_cast<int>(odd_weight(256 - w)));
  const __m128i wb_even = _mm_set1_epi32(static_cast<int>(even_weight(w)));
  const __m128i wb_odd = _mm_set1_epi32(static_cast<int>(odd_weight(w)));
  int x = 0;
  for (; x + 4 <= n; x += 4) {
    const __m128i r =
        mix4(load4(a + x), load4(b + x), wa_even, wa_odd, wb_even, wb_odd);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), r);
  }
  return x;
}

__attribute__((target("avx2"))) inline __m256i mix8(__m256i a, __m256i b,
                                                    __m256i wa_even,
                                                    __m256i wa_odd,
                                                    __m256i wb_even,
                                                    __m256i wb_odd) {
  const __m256i low = _mm256_set1_epi16(0x00FF);
  const __m256i even = _mm256_srli_epi16(
      _mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(a, low), wa_even),
                       _mm256_mullo_epi16(_mm256_and_si256(b, low), wb_even)),
      8);
  const __m256i odd = _mm256_andnot_si256(
      low,
      _mm256_add_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(a, 8), wa_odd),
                       _mm256_mullo_epi16(_mm256_srli_epi16(b, 8), wb_odd)));
  return _mm256_or_si256(even, odd);
}

__attribute__((target("avx2"))) inline __m256i load8(const void* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

__attribute__((target("avx2"))) void across_avx2_runs(
    const std::uint32_t* s, const std::int32_t* base_a,
    const std::int32_t* base_b, const std::int32_t* off_a,
    const std::int32_t* off_b, const std::uint32_t* const* w, int n,
    std::uint32_t* out) {
  const std::uint32_t *wa_even = w[0], *wa_odd = w[1], *wb_even = w[2],
                      *wb_odd = w[3];
  for (int x = 0, g = 0; x < n; x += 8, ++g) {
    const __m256i a =
        _mm256_permutevar8x32_epi32(load8(s + base_a[g]), load8(off_a + x));
    const __m256i b =
        _mm256_permutevar8x32_epi32(load8(s + base_b[g]), load8(off_b + x));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x),
                        mix8(a, b, load8(wa_even + x), load8(wa_odd + x),
                             load8(wb_even + x), load8(wb_odd + x)));
  }
}

__attribute__((target("avx2"))) void across_avx2_gather(
    const std::uint32_t* s, const std::int32_t* ia, const std::int32_t* ib,
    const std::uint32_t* const* w, int n, std::uint32_t* out) {
  const int* base = reinterpret_cast<const int*>(s);
  for (int x = 0; x < n; x += 8) {
    const __m256i a = _mm256_i32gather_epi32(base, load8(ia + x), 4);
    const __m256i b = _mm256_i32gather_epi32(base, load8(ib + x), 4);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x),
                        mix8(a, b, load8(w[0] + x), load8(w[1] + x),
                             load8(w[2] + x), load8(w[3] + x)));
  }
}

__attribute__((target("avx2"))) int down_avx2(const std::uint32_t* a,
                                              const std::uint32_t* b,
                                              std::uint32_t w, int n,
                                              std::uint32_t* out) {
  const __m256i wa_even =
      _mm256_set1_epi32(static_cast<int>(even_weight(256 - w)));
  const __m256i wa_odd =
      _mm256_set1_epi32(static_cast<int>(odd_weight(256 - w)));
  const __m256i wb_even = _mm256_set1_epi32(static_cast<int>(even_weight(w)));
  const __m256i wb_odd = _mm256_set1_epi32(static_cast<int>(odd_weight(w)));
  int x = 0;
  for (; x + 8 <= n; x += 8) {
    const __m256i r =
        mix8(load8(a + x), load8(b + x), wa_even, wa_odd, wb_even, wb_odd);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), r);
  }
  return x;
}

#endif  // SKARVEL_X86

}  // namespace

Lanes widest_lanes() {
#if SKARVEL_X86
  if (platform::HasAvx2()) return Lanes::kAvx2;
  return Lanes::kSse2;
#else
  return Lanes::kOne;
#endif
}

View view_for(int window_w, int window_h, int scale, bool fit) {
  const int ww = std::max(window_w, 1);
  const int wh = std::max(window_h, 1);
  View v;
  auto centre = [&](int w, int h) {
    v.w = w;
    v.h = h;
    v.x = (ww - w) / 2;
    v.y = (wh - h) / 2;
  };
  const int fits = std::min(ww / kW, wh / kH);
  if (!fit) {
    int f = 0;
    if (scale > 0) {
      f = std::min(scale, fits);
    } else if (fits >= 2) {
      f = fits;
    }
    if (f >= 1) {
      v.factor = f;
      centre(kW * f, kH * f);
      return v;
    }
  }
  // The largest size with the picture's aspect that fits.
  long long w = 0, h = 0;
  if (static_cast<long long>(ww) * kH <= static_cast<long long>(wh) * kW) {
    w = ww;
    h = std::max(1LL, static_cast<long long>(ww) * kH / kW);
  } else {
    h = wh;
    w = std::max(1LL, static_cast<long long>(wh) * kW / kH);
  }
  if (w % kW == 0 && h == w / kW * kH) {
    v.factor = static_cast<int>(w / kW);
  } else {
    // Up by the smallest whole factor that covers the size, then down.
    v.up = static_cast<int>(
        std::max(1LL, std::max((w + kW - 1) / kW, (h + kH - 1) / kH)));
  }
  centre(static_cast<int>(w), static_cast<int>(h));
  return v;
}

void Scaler::prepare(const View& v) {
  // The destination pixel's centre in the enlarged picture, 8 bits of
  // fraction; the two enlarged pixels around it and the weight between
  // them. Inside one source pixel both are the same and nothing is mixed,
  // so only the seams between source pixels are soft.
  auto taps = [&](int dst, int src, std::vector<Tap>& out) {
    out.resize(static_cast<std::size_t>(dst));
    const long long big = static_cast<long long>(src) * v.up;
    for (int i = 0; i < dst; ++i) {
      long long u = (2LL * i + 1) * big * 256 / (2LL * dst) - 128;
      u = std::max(0LL, u);
      const long long u0 = std::min(u >> 8, big - 1);
      const long long u1 = std::min(u0 + 1, big - 1);
      Tap t;
      t.a = static_cast<int>(u0 / v.up);
      t.b = static_cast<int>(u1 / v.up);
      t.w = t.a == t.b ? 0 : static_cast<std::uint32_t>(u & 255);
      out[static_cast<std::size_t>(i)] = t;
    }
  };
  Plan& p = plan_;
  taps(v.w, kW, p.columns);
  taps(v.h, kH, p.rows);
  const int n = v.w;
  const int padded = (n + 7) / 8 * 8;
  const auto np = static_cast<std::size_t>(padded);
  p.padded = padded;
  p.a.assign(np, 0);
  p.b.assign(np, 0);
  // A plain copy: the first pixel weighs 256 in every lane, top byte too.
  p.wa_even.assign(np, even_weight(256));
  p.wa_odd.assign(np, even_weight(256));
  p.wb_even.assign(np, 0);
  p.wb_odd.assign(np, 0);
  for (int x = 0; x < n; ++x) {
    const Tap& t = p.columns[static_cast<std::size_t>(x)];
    const auto i = static_cast<std::size_t>(x);
    p.a[i] = t.a;
    p.b[i] = t.w == 0 ? t.a : t.b;
    if (t.w != 0) {
      // A mix: the top byte weighs 0 on both sides.
      p.wa_even[i] = even_weight(256 - t.w);
      p.wa_odd[i] = odd_weight(256 - t.w);
      p.wb_even[i] = even_weight(t.w);
      p.wb_odd[i] = odd_weight(t.w);
    }
  }
  // Runs of eight: the columns only grow from left to right, so a group's
  // pixels lie between its first and last column.
  const std::size_t groups = np / 8;
  p.base_a.assign(groups, 0);
  p.base_b.assign(groups, 0);
  p.off_a.assign(np, 0);
  p.off_b.assign(np, 0);
  p.runs = true;
  for (std::size_t g = 0; g < groups && p.runs; ++g) {
    const int x0 = static_cast<int>(8 * g);
    const int x1 = std::min(x0 + 8, n);
    const int ba = std::min(p.a[static_cast<std::size_t>(x0)], kLastRun);
    int bb = -1;
    for (int x = x0; x < x1; ++x) {
      const auto i = static_cast<std::size_t>(x);
      if (p.a[i] - ba > 7) p.runs = false;
      p.off_a[i] = p.a[i] - ba;
      if (p.columns[i].w != 0) {
        if (bb < 0) bb = std::min(p.b[i], kLastRun);
        if (p.b[i] - bb > 7) p.runs = false;
        p.off_b[i] = p.b[i] - bb;
      }
    }
    p.base_a[g] = ba;
    p.base_b[g] = std::max(bb, 0);
  }
  row_a_.assign(np, 0);
  row_b_.assign(np, 0);
  prepared_ = v;
}

// One source row scaled across into `out` (the plan's padded width).
void Scaler::across(const std::uint32_t* s, std::uint32_t* out) const {
  const Plan& p = plan_;
#if SKARVEL_X86
  const std::uint32_t* const w[4] = {p.wa_even.data(), p.wa_odd.data(),
                                     p.wb_even.data(), p.wb_odd.data()};
#endif
  switch (lanes_) {
#if SKARVEL_X86
    case Lanes::kAvx2:
      if (platform::HasAvx2()) {
        if (p.runs) {
          across_avx2_runs(s, p.base_a.data(), p.base_b.data(), p.off_a.data(),
                           p.off_b.data(), w, p.padded, out);
        } else {
          across_avx2_gather(s, p.a.data(), p.b.data(), w, p.padded, out);
        }
        return;
      }
      [[fallthrough]];
    case Lanes::kSse2:
      across_sse2(s, p.a.data(), p.b.data(), w, p.padded, out);
      return;
#endif
    default:
      for (std::size_t x = 0; x < p.columns.size(); ++x) {
        const Tap& t = p.columns[x];
        out[x] = t.w == 0 ? s[t.a] : mix(s[t.a], s[t.b], t.w);
      }
      return;
  }
}

// Two scaled rows mixed into a window row, b weighing w / 256 (w > 0).
void Scaler::down(const std::uint32_t* a, const std::uint32_t* b,
                  std::uint32_t w, std::uint32_t* out) const {
  const int n = static_cast<int>(plan_.columns.size());
  int x = 0;
#if SKARVEL_X86
  if (lanes_ == Lanes::kAvx2 && platform::HasAvx2()) {
    x = down_avx2(a, b, w, n, out);
  } else if (lanes_ != Lanes::kOne) {
    x = down_sse2(a, b, w, n, out);
  }
#endif
  for (; x < n; ++x) out[x] = mix(a[x], b[x], w);
}

namespace {

// One source row at a whole factor f: f window rows from `row` on.
void whole_row(const std::uint32_t* s, std::uint32_t* row, std::size_t pitch,
               int f) {
  const std::size_t line = sizeof(std::uint32_t) * kW * f;
  if (f == 1) {
    std::memcpy(row, s, line);
    return;
  }
  if (f == 2) {
    // The common full-screen case: each pixel doubled across, written to
    // both rows at once rather than reading the first row back.
    std::uint32_t* out = row;
    std::uint32_t* out2 = row + pitch;
#if SKARVEL_X86
    for (int sx = 0; sx < kW; sx += 4) {
      const __m128i p =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + sx));
      const __m128i lo = _mm_unpacklo_epi32(p, p);
      const __m128i hi = _mm_unpackhi_epi32(p, p);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * sx), lo);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * sx + 4), hi);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out2 + 2 * sx), lo);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out2 + 2 * sx + 4), hi);
    }
#else
    for (int sx = 0; sx < kW; ++sx) {
      const std::uint64_t p = s[sx];
      const std::uint64_t pair = p | (p << 32);
      std::memcpy(out + 2 * sx, &pair, sizeof pair);
      std::memcpy(out2 + 2 * sx, &pair, sizeof pair);
    }
#endif
    return;
  }
  std::uint32_t* out = row;
  for (int sx = 0; sx < kW; ++sx) {
    const std::uint32_t p = s[sx];
    for (int k = 0; k < f; ++k) *out++ = p;
  }
  for (int k = 1; k < f; ++k) std::memcpy(row + k * pitch, row, line);
}

// Whether the window row that source row s was last drawn into at factor
// f shows another row than s: each source pixel is the first of its
// square.
bool whole_row_differs(const std::uint32_t* s, const std::uint32_t* row,
                       int f) {
  if (f == 1) return std::memcmp(s, row, sizeof(std::uint32_t) * kW) != 0;
#if SKARVEL_X86
  if (f == 2) {
    for (int sx = 0; sx < kW; sx += 4) {
      const __m128i p =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + sx));
      const __m128i lo = _mm_cmpeq_epi32(
          _mm_unpacklo_epi32(p, p),
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 2 * sx)));
      const __m128i hi = _mm_cmpeq_epi32(
          _mm_unpackhi_epi32(p, p),
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 2 * sx + 4)));
      if (_mm_movemask_epi8(_mm_and_si128(lo, hi)) != 0xFFFF) return true;
    }
    return false;
  }
#endif
  for (int sx = 0; sx < kW; ++sx) {
    if (row[static_cast<std::size_t>(sx) * f] != s[sx]) return true;
  }
  return false;
}

}  // namespace

void Scaler::draw_changed(const std::uint32_t* src, std::uint32_t* dst,
                          int dst_pitch, const View& v,
                          const std::uint64_t* rows, std::vector<Band>& bands) {
  bands.clear();
  auto marked = [rows](int sy) {
    return rows == nullptr || ((rows[sy >> 6] >> (sy & 63)) & 1) != 0;
  };
  auto add = [&bands](int y, int h) {
    if (!bands.empty() && bands.back().y + bands.back().h == y) {
      bands.back().h += h;
    } else {
      bands.push_back(Band{y, h});
    }
  };
  const std::size_t pitch = static_cast<std::size_t>(dst_pitch);
  std::uint32_t* origin = dst + static_cast<std::size_t>(v.y) * pitch +
                          static_cast<std::size_t>(v.x);
  if (v.factor >= 1) {
    const int f = v.factor;
    for (int sy = 0; sy < kH; ++sy) {
      if (!marked(sy)) continue;
      const std::uint32_t* s = src + static_cast<std::size_t>(sy) * kW;
      std::uint32_t* row = origin + static_cast<std::size_t>(sy) * f * pitch;
      if (!whole_row_differs(s, row, f)) continue;
      whole_row(s, row, pitch, f);
      add(v.y + sy * f, f);
    }
    return;
  }
  // Sharp: a window row is drawn again when either of its source rows was.
  if (!(prepared_ == v)) prepare(v);
  const std::size_t line = sizeof(std::uint32_t) * plan_.columns.size();
  int have_a = -1, have_b = -1;
  for (int y = 0; y < v.h; ++y) {
    const Tap& t = plan_.rows[static_cast<std::size_t>(y)];
    if (!marked(t.a) && (t.w == 0 || !marked(t.b))) continue;
    std::uint32_t* out = origin + static_cast<std::size_t>(y) * pitch;
    sharp_row(src, t, have_a, have_b, out, line);
    add(v.y + y, 1);
  }
}

void Scaler::draw(const std::uint32_t* src, std::uint32_t* dst, int dst_pitch,
                  const View& v) {
  const std::size_t pitch = static_cast<std::size_t>(dst_pitch);
  std::uint32_t* origin = dst + static_cast<std::size_t>(v.y) * pitch +
                          static_cast<std::size_t>(v.x);
  if (v.factor == 1 && v.x == 0 && pitch == static_cast<std::size_t>(kW)) {
    std::memcpy(origin, src, sizeof(std::uint32_t) * kW * kH);
    return;
  }
  if (v.factor >= 1) {
    for (int sy = 0; sy < kH; ++sy) {
      whole_row(src + static_cast<std::size_t>(sy) * kW,
                origin + static_cast<std::size_t>(sy) * v.factor * pitch, pitch,
                v.factor);
    }
    return;
  }
  if (!(prepared_ == v)) prepare(v);
  const std::size_t line = sizeof(std::uint32_t) * plan_.columns.size();
  int have_a = -1, have_b = -1;
  for (int y = 0; y < v.h; ++y) {
    sharp_row(src, plan_.rows[static_cast<std::size_t>(y)], have_a, have_b,
              origin + static_cast<std::size_t>(y) * pitch, line);
  }
}

// One window row of sharp scaling from its two source rows, which are
// scaled across into row_a_ and row_b_ unless they hold them already
// (have_a, have_b: the source rows they hold, -1 for none).
void Scaler::sharp_row(const std::uint32_t* src, const Tap& t, int& have_a,
                       int& have_b, std::uint32_t* out, std::size_t line) {
  if (have_a != t.a) {
    if (have_b == t.a) {
      row_a_.swap(row_b_);
      std::swap(have_a, have_b);
    } else {
      across(src + static_cast<std::size_t>(t.a) * kW, row_a_.data());
      have_a = t.a;
    }
  }
  if (t.w == 0) {
    std::memcpy(out, row_a_.data(), line);
    return;
  }
  if (have_b != t.b) {
    across(src + static_cast<std::size_t>(t.b) * kW, row_b_.data());
    have_b = t.b;
  }
  down(row_a_.data(), row_b_.data(), t.w, out);
}

}  // namespace sdl
