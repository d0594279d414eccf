// Reading and writing BMP pictures: the sprite sheet, the digit strip and the
// title picture come in this format, and screenshots go out in it.
//
// Every size and offset in a file is checked against the bytes actually there
// before anything is allocated or read, so a damaged or hostile file ends in
// "Bitmap image is not valid" and never in a crash or a huge allocation.
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/canvas.h"
#include "platform/errors.h"

namespace plat {

namespace {

constexpr std::int64_t kMaxSide = 16384;
// Enough for any picture of the game many times over, small enough that no
// file can make the reader take more than a quarter of a gigabyte.
constexpr std::int64_t kMaxPixels = std::int64_t{1} << 26;

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitfields = 3;

[[noreturn]] void invalid() {
  throw EPlatformError("Bitmap image is not valid");
}

// Little-endian reads inside [data, data + size); anything past the end is a
// damaged file.
class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : d_(data), n_(size) {}
  std::uint32_t u8(std::size_t at) const {
    need(at, 1);
    return d_[at];
  }
  std::uint32_t u16(std::size_t at) const {
    need(at, 2);
    return static_cast<std::uint32_t>(d_[at]) |
           static_cast<std::uint32_t>(d_[at + 1]) << 8;
  }
  std::uint32_t u32(std::size_t at) const {
    need(at, 4);
    return static_cast<std::uint32_t>(d_[at]) |
           static_cast<std::uint32_t>(d_[at + 1]) << 8 |
           static_cast<std::uint32_t>(d_[at + 2]) << 16 |
           static_cast<std::uint32_t>(d_[at + 3]) << 24;
  }
  std::int32_t i32(std::size_t at) const {
    return static_cast<std::int32_t>(u32(at));
  }
  void need(std::size_t at, std::size_t len) const {
    if (at > n_ || len > n_ - at) invalid();
  }
  const std::uint8_t* at(std::size_t pos) const { return d_ + pos; }

 private:
  const std::uint8_t* d_;
  std::size_t n_;
};

void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

void decode(const std::uint8_t* data, std::size_t size, TBitmap& out) {
  if (data == nullptr) invalid();
  const Reader r(data, size);
  if (r.u8(0) != 'B' || r.u8(1) != 'M') invalid();
  const std::uint32_t pixel_offset = r.u32(10);
  const std::uint32_t header_size = r.u32(14);

  std::int64_t width = 0, height = 0;
  std::uint32_t bits = 0, compression = kBiRgb, colours_used = 0;
  std::size_t palette_at = 14 + static_cast<std::size_t>(header_size);
  std::size_t palette_entry = 4;
  if (header_size == 12) {
    // The old core header: 16-bit sizes, three-byte palette entries.
    width = r.u16(18);
    height = r.u16(20);
    bits = r.u16(24);
    palette_entry = 3;
  } else if (header_size >= 40 && header_size <= 124) {
    // BITMAPINFOHEADER and its longer V2..V5 forms, which only add fields
    // after the first forty bytes.
    width = r.i32(18);
    height = r.i32(22);
    bits = r.u16(28);
    compression = r.u32(30);
    colours_used = r.u32(46);
  } else {
    invalid();
  }

  const bool top_down = height < 0;
  if (top_down) height = -height;
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide ||
      width * height > kMaxPixels) {
    invalid();
  }
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) {
    invalid();
  }

  if (compression == kBiBitfields) {
    // Only the standard 8-8-8 layout of 32-bit pictures. The masks follow a
    // plain 40-byte header and are part of the longer ones.
    if (bits != 32) invalid();
    const std::size_t masks_at = 14 + 40;
    if (r.u32(masks_at) != 0x00FF0000 || r.u32(masks_at + 4) != 0x0000FF00 ||
        r.u32(masks_at + 8) != 0x000000FF) {
      invalid();
    }
    if (header_size == 40) palette_at += 12;
  } else if (compression != kBiRgb) {
    invalid();
  }

  std::vector<TColor> palette;
  if (bits <= 8) {
    const std::uint32_t full = 1u << bits;
    const std::uint32_t count = colours_used == 0 ? full : colours_used;
    if (count > full) invalid();
    r.need(palette_at, static_cast<std::size_t>(count) * palette_entry);
    palette.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint8_t* p = r.at(palette_at + i * palette_entry);
      palette[i] = rgb(p[2], p[1], p[0]);
    }
  }

  // Rows are padded to whole 32-bit words; the last row needs only its own
  // bytes.
  const std::int64_t row_bytes = (width * bits + 7) / 8;
  const std::int64_t stride = (width * bits + 31) / 32 * 4;
  if (pixel_offset < 14 + std::min<std::uint32_t>(header_size, 40)) invalid();
  r.need(pixel_offset,
         static_cast<std::size_t>(stride * (height - 1) + row_bytes));

  std::vector<TColor> pixels(static_cast<std::size_t>(width * height));
  for (std::int64_t row = 0; row < height; ++row) {
    const std::int64_t y = top_down ? row : height - 1 - row;
    const std::uint8_t* src = r.at(pixel_offset + row * stride);
    TColor* dst = pixels.data() + y * width;
    switch (bits) {
      case 1:
      case 4:
      case 8: {
        const int per_byte = 8 / static_cast<int>(bits);
        const std::uint32_t mask = (1u << bits) - 1;
        for (std::int64_t x = 0; x < width; ++x) {
          const std::uint8_t byte = src[x / per_byte];
          const int shift =
              8 - static_cast<int>(bits) * (static_cast<int>(x % per_byte) + 1);
          const std::uint32_t index = (byte >> shift) & mask;
          if (index >= palette.size()) invalid();
          dst[x] = palette[index];
        }
        break;
      }
      case 24:
        for (std::int64_t x = 0; x < width; ++x) {
          const std::uint8_t* p = src + 3 * x;
          dst[x] = rgb(p[2], p[1], p[0]);
        }
        break;
      default:  // 32: blue, green, red and an unused byte
        for (std::int64_t x = 0; x < width; ++x) {
          const std::uint8_t* p = src + 4 * x;
          dst[x] = rgb(p[2], p[1], p[0]);
        }
        break;
    }
  }
  out.Width = static_cast<int>(width);
  out.Height = static_cast<int>(height);
  out.pixels = std::move(pixels);
}

}  // namespace

void TBitmap::LoadFromMemory(const std::uint8_t* data, std::size_t size) {
  Width = 0;
  Height = 0;
  pixels.clear();
  decode(data, size, *this);
}

void TBitmap::LoadFromFile(const std::string& name) {
  Width = 0;
  Height = 0;
  pixels.clear();
  std::FILE* f = std::fopen(name.c_str(), "rb");
  if (f == nullptr) throw EPlatformError("Cannot open file " + name);
  std::vector<std::uint8_t> bytes;
  std::uint8_t buf[65536];
  bool failed = false;
  for (;;) {
    const std::size_t n = std::fread(buf, 1, sizeof buf, f);
    bytes.insert(bytes.end(), buf, buf + n);
    if (n < sizeof buf) {
      failed = std::ferror(f) != 0;
      break;
    }
  }
  std::fclose(f);
  if (failed) throw EPlatformError("Cannot open file " + name);
  decode(bytes.data(), bytes.size(), *this);
}

std::vector<std::uint8_t> TBitmap::SaveToMemory() const {
  const std::uint32_t w = Width > 0 && Height > 0 ? Width : 0;
  const std::uint32_t h = Width > 0 && Height > 0 ? Height : 0;
  const std::uint32_t stride = (w * 24 + 31) / 32 * 4;
  const std::uint32_t image = stride * h;
  std::vector<std::uint8_t> out;
  out.reserve(54 + image);
  // File header.
  out.push_back('B');
  out.push_back('M');
  put32(out, 54 + image);
  put32(out, 0);
  put32(out, 54);
  // BITMAPINFOHEADER: bottom-up, 24 bits, no compression, 96 dpi.
  put32(out, 40);
  put32(out, w);
  put32(out, h);
  put16(out, 1);
  put16(out, 24);
  put32(out, kBiRgb);
  put32(out, image);
  put32(out, 3780);
  put32(out, 3780);
  put32(out, 0);
  put32(out, 0);
  for (std::uint32_t row = 0; row < h; ++row) {
    const std::uint32_t y = h - 1 - row;
    for (std::uint32_t x = 0; x < w; ++x) {
      // Pixels missing from an inconsistent bitmap are written black.
      const std::size_t i = static_cast<std::size_t>(y) * w + x;
      const TColor c = i < pixels.size() ? pixels[i] : clBlack;
      out.push_back(static_cast<std::uint8_t>(c));
      out.push_back(static_cast<std::uint8_t>(c >> 8));
      out.push_back(static_cast<std::uint8_t>(c >> 16));
    }
    for (std::uint32_t pad = w * 3; pad < stride; ++pad) out.push_back(0);
  }
  return out;
}

bool TBitmap::SaveToFile(const std::string& name) const {
  const std::vector<std::uint8_t> bytes = SaveToMemory();
  std::FILE* f = std::fopen(name.c_str(), "wb");
  if (f == nullptr) return false;
  const bool wrote =
      std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  const bool closed = std::fclose(f) == 0;
  return wrote && closed;
}

}  // namespace plat
