#include "platform/canvas.h"

#include <algorithm>
#include <cstdlib>

namespace plat {

namespace {

constexpr int W = TCanvas::kWidth;
constexpr int H = TCanvas::kHeight;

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
  return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(Width) +
                static_cast<std::size_t>(x)];
}

TCanvas::TCanvas()
    : pixels_(static_cast<std::size_t>(W) * H, clBlack),
      fill_mark_(static_cast<std::size_t>(W) * H, 0),
      fill_stack_() {
  // Each row segment is pushed at most once per fill, so this bounds the
  // stack without any growth during a fill.
  fill_stack_.reserve(static_cast<std::size_t>(W) * H + 16);
}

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
  const std::int64_t bw = src.Empty() ? 0 : src.Width;
  const std::int64_t bh = src.Empty() ? 0 : src.Height;
  // Source columns for the visible destination columns, worked out once.
  std::int64_t cols[W];
  for (std::int64_t x = x0; x < x1; ++x) {
    // (2 (x - dl) + 1) * sw stays far inside 64 bits: x - dl < 2^33 and
    // sw < 2^33.
    cols[x] = sl + ((2 * (x - dl) + 1) * sw) / (2 * dw);
  }
  for (std::int64_t y = y0; y < y1; ++y) {
    const std::int64_t sy = st + ((2 * (y - dt) + 1) * sh) / (2 * dh);
    TColor* row = pixels_.data() + y * W;
    if (sy < 0 || sy >= bh) {
      std::fill(row + x0, row + x1, clBlack);
      continue;
    }
    const TColor* srow = src.pixels.data() + sy * bw;
    for (std::int64_t x = x0; x < x1; ++x) {
      const std::int64_t sx = cols[x];
      row[x] = (sx < 0 || sx >= bw) ? clBlack : srow[sx];
    }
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
  if (x < 0 || y < 0 || x >= W || y >= H) return;
  if (++fill_stamp_ == 0) {
    std::fill(fill_mark_.begin(), fill_mark_.end(), 0);
    fill_stamp_ = 1;
  }
  const std::uint32_t stamp = fill_stamp_;
  const bool border = style == TFillStyle::fsBorder;
  TColor* px = pixels_.data();
  std::uint32_t* mark = fill_mark_.data();
  auto fillable = [&](int idx) {
    return mark[idx] != stamp && ((px[idx] == color) != border);
  };
  const int start = y * W + x;
  if (!fillable(start)) {
    if (OnFloodFill) OnFloodFill();
    return;
  }
  const TColor c = Brush.Color;
  fill_stack_.clear();
  fill_stack_.push_back(static_cast<std::uint32_t>(start));
  while (!fill_stack_.empty()) {
    const int idx = static_cast<int>(fill_stack_.back());
    fill_stack_.pop_back();
    if (!fillable(idx)) continue;
    const int row = idx / W;
    const int base = row * W;
    int l = idx - base, r = l;
    while (l > 0 && fillable(base + l - 1)) --l;
    while (r < W - 1 && fillable(base + r + 1)) ++r;
    for (int i = l; i <= r; ++i) {
      mark[base + i] = stamp;
      px[base + i] = c;
    }
    for (int ny : {row - 1, row + 1}) {
      if (ny < 0 || ny >= H) continue;
      const int nbase = ny * W;
      bool in_run = false;
      for (int i = l; i <= r; ++i) {
        if (fillable(nbase + i)) {
          if (!in_run) {
            fill_stack_.push_back(static_cast<std::uint32_t>(nbase + i));
            in_run = true;
          }
        } else {
          in_run = false;
        }
      }
    }
  }
  if (OnFloodFill) OnFloodFill();
}

void TCanvas::MoveTo(std::int32_t x, std::int32_t y) {
  pen_x_ = x;
  pen_y_ = y;
}

// Bresenham from the pen position to (x, y), the end point left out; a pen
// of width w paints a w x w square at each point, reaching (w - 1) / 2 pixels
// up and left of it. The same calls in another colour cover exactly the same
// pixels, so a black redraw removes a white line.
void TCanvas::LineTo(std::int32_t x, std::int32_t y) {
  std::int64_t x0 = pen_x_, y0 = pen_y_;
  const std::int64_t x1 = x, y1 = y;
  pen_x_ = x;
  pen_y_ = y;
  const std::int64_t w = std::max(1, Pen.Width);
  const std::int64_t back = (w - 1) / 2;
  const std::int64_t dx = std::llabs(x1 - x0), dy = -std::llabs(y1 - y0);
  const std::int64_t sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  // A line far outside the surface is clipped away rather than walked.
  const std::int64_t lo_x = std::min(x0, x1) - back,
                     hi_x = std::max(x0, x1) + w;
  const std::int64_t lo_y = std::min(y0, y1) - back,
                     hi_y = std::max(y0, y1) + w;
  if (hi_x < 0 || hi_y < 0 || lo_x >= W || lo_y >= H) return;
  if (dx > 4 * (W + H) || -dy > 4 * (W + H)) return;
  std::int64_t err = dx + dy;
  const TColor c = Pen.Color;
  while (!(x0 == x1 && y0 == y1)) {
    for (std::int64_t py = y0 - back; py < y0 - back + w; ++py) {
      for (std::int64_t qx = x0 - back; qx < x0 - back + w; ++qx) {
        SetPixel(qx, py, c);
      }
    }
    const std::int64_t e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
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

}  // namespace plat
