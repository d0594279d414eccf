#include "tools/gen/files.h"

#include <cstddef>

namespace gen {
namespace {

void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 255));
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 255));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

void put_tag(std::vector<std::uint8_t>& out, const char (&tag)[5]) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(tag[i]));
}

// File header and BITMAPINFOHEADER for a bottom-up picture.
void bmp_headers(std::vector<std::uint8_t>& out, int width, int height,
                 int bits, std::uint32_t palette_entries,
                 std::uint32_t image_size) {
  const std::uint32_t offset = 14 + 40 + 4 * palette_entries;
  out.push_back('B');
  out.push_back('M');
  put32(out, offset + image_size);
  put32(out, 0);
  put32(out, offset);
  put32(out, 40);
  put32(out, static_cast<std::uint32_t>(width));
  put32(out, static_cast<std::uint32_t>(height));
  put16(out, 1);
  put16(out, static_cast<std::uint32_t>(bits));
  put32(out, 0);  // no compression
  put32(out, image_size);
  put32(out, 2835);  // 72 dots per inch
  put32(out, 2835);
  put32(out, palette_entries);
  put32(out, 0);
}

}  // namespace

std::vector<std::uint8_t> bmp24(const plat::TBitmap& picture) {
  const int w = picture.Width, h = picture.Height;
  const std::size_t stride = (static_cast<std::size_t>(w) * 3 + 3) / 4 * 4;
  std::vector<std::uint8_t> out;
  out.reserve(54 + stride * static_cast<std::size_t>(h));
  bmp_headers(out, w, h, 24, 0, static_cast<std::uint32_t>(stride * h));
  for (int y = h - 1; y >= 0; --y) {
    const std::size_t start = out.size();
    for (int x = 0; x < w; ++x) {
      const plat::TColor c =
          picture.pixels[static_cast<std::size_t>(y) * w + x];
      out.push_back(static_cast<std::uint8_t>(c & 255));
      out.push_back(static_cast<std::uint8_t>((c >> 8) & 255));
      out.push_back(static_cast<std::uint8_t>((c >> 16) & 255));
    }
    while (out.size() - start < stride) out.push_back(0);
  }
  return out;
}

std::vector<std::uint8_t> bmp4(int width, int height,
                               const std::vector<std::uint8_t>& indices,
                               const std::array<plat::TColor, 16>& palette) {
  const std::size_t stride =
      (static_cast<std::size_t>(width) * 4 + 31) / 32 * 4;
  std::vector<std::uint8_t> out;
  out.reserve(118 + stride * static_cast<std::size_t>(height));
  bmp_headers(out, width, height, 4, 16,
              static_cast<std::uint32_t>(stride * height));
  for (plat::TColor c : palette) {
    out.push_back(static_cast<std::uint8_t>(c & 255));
    out.push_back(static_cast<std::uint8_t>((c >> 8) & 255));
    out.push_back(static_cast<std::uint8_t>((c >> 16) & 255));
    out.push_back(0);
  }
  for (int y = height - 1; y >= 0; --y) {
    const std::size_t start = out.size();
    const std::uint8_t* row =
        indices.data() + static_cast<std::size_t>(y) * width;
    for (int x = 0; x < width; x += 2) {
      const std::uint8_t hi = row[x] & 15;
      const std::uint8_t lo = x + 1 < width ? (row[x + 1] & 15) : 0;
      out.push_back(static_cast<std::uint8_t>((hi << 4) | lo));
    }
    while (out.size() - start < stride) out.push_back(0);
  }
  return out;
}

std::vector<std::uint8_t> wav16(const std::vector<std::int16_t>& samples,
                                int rate) {
  const std::uint32_t data_size =
      static_cast<std::uint32_t>(samples.size() * 2);
  std::vector<std::uint8_t> out;
  out.reserve(44 + data_size);
  put_tag(out, "RIFF");
  put32(out, 36 + data_size);
  put_tag(out, "WAVE");
  put_tag(out, "fmt ");
  put32(out, 16);
  put16(out, 1);  // PCM
  put16(out, 1);  // mono
  put32(out, static_cast<std::uint32_t>(rate));
  put32(out, static_cast<std::uint32_t>(rate) * 2);  // bytes per second
  put16(out, 2);                                     // bytes per frame
  put16(out, 16);
  put_tag(out, "data");
  put32(out, data_size);
  for (std::int16_t s : samples) put16(out, static_cast<std::uint16_t>(s));
  return out;
}

}  // namespace gen
