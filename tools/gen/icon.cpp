#include "tools/gen/icon.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tools/gen/sheet.h"

namespace gen {
namespace {

struct Rgba {
  std::uint32_t r = 0, g = 0, b = 0, a = 0;  // 0..255 each
};

// The ship as drawn on the sheet, cut to its non-black pixels; black is
// empty space around it (the hull itself holds no exact black).
std::vector<Rgba> ship_picture(int& width, int& height) {
  const platform::TBitmap sheet = make_sprite_sheet();
  const platform::TRect r = game::kShip.rect;
  int left = r.Right, right = r.Left, top = r.Bottom, bottom = r.Top;
  for (int y = r.Top; y < r.Bottom; ++y) {
    for (int x = r.Left; x < r.Right; ++x) {
      if (sheet.Pixel(x, y) == 0) continue;
      left = std::min(left, x);
      right = std::max(right, x + 1);
      top = std::min(top, y);
      bottom = std::max(bottom, y + 1);
    }
  }
  width = right - left;
  height = bottom - top;
  std::vector<Rgba> out;
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) {
      const platform::TColor c = sheet.Pixel(x, y);
      out.push_back(c == 0
                        ? Rgba{}
                        : Rgba{(c >> 16) & 255, (c >> 8) & 255, c & 255, 255});
    }
  }
  return out;
}

// How much of pixel (x, y) lies inside a square of `size` with corners
// rounded at `radius`, in 1/16ths (4 x 4 samples).
int tile_coverage(int size, int radius, int x, int y) {
  int inside = 0;
  for (int sy = 0; sy < 4; ++sy) {
    for (int sx = 0; sx < 4; ++sx) {
      // Sample positions in quarter pixels, at the middle of each quarter.
      const int px = 8 * x + 2 * sx + 1, py = 8 * y + 2 * sy + 1;
      const int edge = 8 * size, rad = 8 * radius;
      const int cx = std::clamp(px, rad, edge - rad);
      const int cy = std::clamp(py, rad, edge - rad);
      const long dx = px - cx, dy = py - cy;
      if (dx * dx + dy * dy <= static_cast<long>(rad) * rad) ++inside;
    }
  }
  return inside;
}

}  // namespace

AlphaPicture make_icon(int size) {
  AlphaPicture icon;
  icon.width = size;
  icon.height = size;
  icon.argb.assign(static_cast<std::size_t>(size) * size, 0);

  // The tile: night blue, darker towards the bottom, with a lighter rim.
  const int radius = std::max(3, size / 6);
  std::vector<Rgba> px(static_cast<std::size_t>(size) * size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const int cover = tile_coverage(size, radius, x, y);
      const bool rim =
          tile_coverage(size - 2, std::max(1, radius - 1), x - 1, y - 1) < 16 &&
          x >= 1 && y >= 1 && size >= 32;
      const std::uint32_t shade = static_cast<std::uint32_t>(size - y);
      Rgba c{12 + 14 * shade / size, 16 + 18 * shade / size,
             34 + 40 * shade / size,
             255 * static_cast<std::uint32_t>(cover) / 16};
      if (rim && cover == 16) c = Rgba{46, 58, 104, 255};
      px[static_cast<std::size_t>(y) * size + x] = c;
    }
  }

  int sw = 0, sh = 0;
  const std::vector<Rgba> ship = ship_picture(sw, sh);
  const int margin = std::max(1, size / 16);
  const int room = size - 2 * margin;
  const int factor = room / sw;
  // The ship's place and size on the icon.
  const int w = factor >= 1 ? sw * factor : room;
  const int h = factor >= 1 ? sh * factor : std::max(1, sh * room / sw);
  const int left = (size - w) / 2, top = (size - h) / 2;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      Rgba s;
      if (factor >= 1) {
        s = ship[static_cast<std::size_t>(y / factor) * sw + x / factor];
      } else {
        // Icon pixel (x, y) covers ship columns [x sw, (x+1) sw) / w and
        // rows [y sh, (y+1) sh) / h; weights in those units, premultiplied.
        std::uint64_t r = 0, g = 0, b = 0, a = 0, total = 0;
        for (int v = y * sh / h; v <= ((y + 1) * sh - 1) / h; ++v) {
          const long oy = std::min<long>((y + 1) * sh, (v + 1) * h) -
                          std::max<long>(y * sh, v * h);
          for (int u = x * sw / w; u <= ((x + 1) * sw - 1) / w; ++u) {
            const long ox = std::min<long>((x + 1) * sw, (u + 1) * w) -
                            std::max<long>(x * sw, u * w);
            if (ox <= 0 || oy <= 0) continue;
            const std::uint64_t weight = static_cast<std::uint64_t>(ox * oy);
            const Rgba& p = ship[static_cast<std::size_t>(v) * sw + u];
            r += weight * p.r * p.a;
            g += weight * p.g * p.a;
            b += weight * p.b * p.a;
            a += weight * p.a;
            total += weight;
          }
        }
        if (a > 0) {
          s = Rgba{static_cast<std::uint32_t>(r / a),
                   static_cast<std::uint32_t>(g / a),
                   static_cast<std::uint32_t>(b / a),
                   static_cast<std::uint32_t>((a + total / 2) / total)};
        }
      }
      // The ship over the tile.
      Rgba& d = px[static_cast<std::size_t>(top + y) * size + left + x];
      d.r = (s.r * s.a + d.r * (255 - s.a) + 127) / 255;
      d.g = (s.g * s.a + d.g * (255 - s.a) + 127) / 255;
      d.b = (s.b * s.a + d.b * (255 - s.a) + 127) / 255;
    }
  }

  for (std::size_t k = 0; k < px.size(); ++k) {
    icon.argb[k] = px[k].a << 24 | px[k].r << 16 | px[k].g << 8 | px[k].b;
  }
  return icon;
}

}  // namespace gen
