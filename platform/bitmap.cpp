// Reading and writing BMP pictures: the sprite sheet, the digit strip and the
// title picture come in this format, and screenshots go out in it.
//
// Every size and offset in a file is checked against the bytes actually there
// before anything is allocated or read, so a damaged or hostile file ends in
// "Bitmap image is not valid" and never in a crash or a huge allocation; the
// error carries the reason, which standard error shows with the file's name.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include "platform/canvas.h"
#include "platform/errors.h"
#include "platform/file_reader.h"
#include "platform/file_system.h"

namespace platform {

namespace {

// The largest picture read: enough for any picture of the game many times
// over (the sprite sheet and the title are 640 pixels wide at most), small
// enough that no file, however few its bytes (a compressed picture of one
// end-of-picture code, say), makes the reader take more than 64 MiB.
constexpr std::int64_t kMaxSide = 4096;

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiRle8 = 1;
constexpr std::uint32_t kBiRle4 = 2;
constexpr std::uint32_t kBiBitfields = 3;

[[noreturn]] void invalid(const std::string& why) {
  throw EPlatformError("Bitmap image is not valid", why);
}

[[noreturn, gnu::noinline]] void invalid(const char* why) {
  throw EPlatformError("Bitmap image is not valid", why);
}

// The reason put into words only when a picture is refused, out of the
// readers' way: they stay small, and the page compiles each function as it
// is first called.
template <typename Words>
[[noreturn, gnu::noinline]] void invalid_because(Words words) {
  invalid(words());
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
    if (at > n_ || len > n_ - at) invalid("the file ends inside its headers");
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

// One colour channel of a 16- or 32-bit picture: where its bits lie in a
// pixel, and what each of their values means on the 0..255 scale (the
// largest value is 255, so full white stays white).
struct Channel {
  int shift = 0;
  std::uint32_t max = 0;  // the channel's largest value, 1 .. 255
  std::array<std::uint8_t, 256> scale{};
};

// A mask of 1 to 8 set bits in one run, inside a pixel of `bits`.
Channel channel(std::uint32_t mask, std::uint32_t bits) {
  if (mask == 0 || (bits < 32 && mask >> bits != 0)) {
    invalid("a colour's bit field is empty or lies outside the pixel");
  }
  Channel c;
  while ((mask >> c.shift & 1) == 0) ++c.shift;
  const std::uint32_t run = mask >> c.shift;
  if ((run & (run + 1)) != 0 || run > 255) {
    invalid("a colour's bit field is not one run of 1 to 8 bits");
  }
  c.max = run;
  for (std::uint32_t v = 0; v <= run; ++v) {
    c.scale[v] = static_cast<std::uint8_t>((v * 255 + run / 2) / run);
  }
  return c;
}

// Where a picture's pixels lie and how they are coded, from its headers.
struct Layout {
  std::int64_t width = 0, height = 0;
  bool top_down = false;
  std::uint32_t bits = 0;
  std::uint32_t compression = kBiRgb;
  std::uint32_t pixel_offset = 0;
  std::vector<TColor> palette;   // 1, 4 and 8 bits
  std::array<Channel, 3> rgb{};  // 16 and 32 bits: red, green, blue
  std::int64_t row_bytes = 0;    // the bytes of one row's pixels
  std::int64_t stride = 0;       // rows are padded to whole 32-bit words
  // The pixel data: every row padded, but the last needs only its own bytes.
  std::uint64_t pixel_bytes() const {
    return static_cast<std::uint64_t>(stride * (height - 1) + row_bytes);
  }
};

// The headers and the palette, which lie within the first kHeadBytes of a
// file.
constexpr std::size_t kHeadBytes = 2048;

Layout read_layout(const Reader& r) {
  if (r.u8(0) != 'B' || r.u8(1) != 'M') invalid("it is not a BMP picture");
  Layout l;
  l.pixel_offset = r.u32(10);
  const std::uint32_t header_size = r.u32(14);

  std::uint32_t compression = kBiRgb, colours_used = 0;
  std::size_t palette_at = 14 + static_cast<std::size_t>(header_size);
  std::size_t palette_entry = 4;
  if (header_size == 12) {
    // The old core header: 16-bit sizes, three-byte palette entries.
    l.width = r.u16(18);
    l.height = r.u16(20);
    l.bits = r.u16(24);
    palette_entry = 3;
  } else if (header_size >= 40 && header_size <= 124) {
    // BITMAPINFOHEADER and its longer V2..V5 forms, which only add fields
    // after the first forty bytes.
    l.width = r.i32(18);
    l.height = r.i32(22);
    l.bits = r.u16(28);
    compression = r.u32(30);
    colours_used = r.u32(46);
  } else {
    invalid_because([&] {
      return "a header of " + std::to_string(header_size) +
             " bytes is not known";
    });
  }

  l.top_down = l.height < 0;
  if (l.top_down) l.height = -l.height;
  if (l.width <= 0 || l.height <= 0) {
    invalid_because([&] {
      return "a picture of " + std::to_string(l.width) + " x " +
             std::to_string(l.height) + " pixels is empty";
    });
  }
  if (l.width > kMaxSide || l.height > kMaxSide) {
    invalid_because([&] {
      return "a picture of " + std::to_string(l.width) + " x " +
             std::to_string(l.height) + " pixels is too big (at most " +
             std::to_string(kMaxSide) + " x " + std::to_string(kMaxSide) + ")";
    });
  }
  const std::uint32_t bits = l.bits;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 &&
      bits != 32) {
    invalid_because(
        [&] { return std::to_string(bits) + "-bit pictures are not read"; });
  }
  l.compression = compression;

  if (compression == kBiBitfields) {
    // Red, green and blue masks of a 16- or 32-bit picture, each one run
    // of at most 8 bits, in any order and place. They follow a plain
    // 40-byte header and are part of the longer ones.
    if (bits != 16 && bits != 32) {
      invalid_because([&] {
        return std::to_string(bits) +
               "-bit pictures with bit fields are not read";
      });
    }
    const std::size_t masks_at = 14 + 40;
    for (int k = 0; k < 3; ++k) {
      l.rgb[static_cast<std::size_t>(k)] =
          channel(r.u32(masks_at + 4 * static_cast<std::size_t>(k)), bits);
    }
    const std::uint32_t red = r.u32(masks_at), green = r.u32(masks_at + 4),
                        blue = r.u32(masks_at + 8);
    if ((red & green) != 0 || (red & blue) != 0 || (green & blue) != 0) {
      invalid("the colours' bit fields overlap");
    }
    if (header_size == 40) palette_at += 12;
  } else if (compression == kBiRgb) {
    // Without masks 16 bits are 5-5-5 and 32 bits blue, green, red and an
    // unused byte.
    if (bits == 16) {
      l.rgb = {channel(0x7C00, 16), channel(0x03E0, 16), channel(0x001F, 16)};
    } else if (bits == 32) {
      l.rgb = {channel(0x00FF0000, 32), channel(0x0000FF00, 32),
               channel(0x000000FF, 32)};
    }
  } else if (compression == kBiRle8 || compression == kBiRle4) {
    // Run lengths of palette indexes, 8 or 4 bits a pixel, rows from the
    // bottom.
    const std::uint32_t want = compression == kBiRle8 ? 8 : 4;
    if (bits != want) {
      invalid_because([&] {
        return "RLE" + std::to_string(want) + " compression of a " +
               std::to_string(bits) + "-bit picture is not read";
      });
    }
    if (l.top_down) invalid("a compressed picture cannot be top-down");
  } else if (compression == 4 || compression == 5) {
    invalid_because([&] {
      return std::string(compression == 4 ? "JPEG" : "PNG") +
             " pictures inside a BMP are not read";
    });
  } else {
    invalid_because([&] {
      return "compression " + std::to_string(compression) + " is not known";
    });
  }

  if (bits <= 8) {
    const std::uint32_t full = 1u << bits;
    const std::uint32_t count = colours_used == 0 ? full : colours_used;
    if (count > full) {
      invalid_because([&] {
        return "a palette of " + std::to_string(count) + " colours for " +
               std::to_string(bits) + "-bit pixels";
      });
    }
    r.need(palette_at, static_cast<std::size_t>(count) * palette_entry);
    l.palette.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint8_t* p = r.at(palette_at + i * palette_entry);
      l.palette[i] = rgb(p[2], p[1], p[0]);
    }
  }

  l.row_bytes = (l.width * bits + 7) / 8;
  l.stride = (l.width * bits + 31) / 32 * 4;
  if (l.pixel_offset < 14 + std::min<std::uint32_t>(header_size, 40)) {
    invalid("the pixels start inside the headers");
  }
  return l;
}

const char* const kCutShort = "the file ends before its last row of pixels";

// The pixel rows in the order the file holds them: from memory, and then,
// for a file, read on from it a piece of rows at a time, never past the
// pixels (`in_file` more bytes of them).
class RowFeed {
 public:
  RowFeed(const std::uint8_t* data, std::size_t size, TFileReader* file,
          std::uint64_t in_file = 0)
      : data_(data), left_(size), file_(file), in_file_(in_file) {}

  // The bytes known to be there; a pipe's are not known.
  std::uint64_t known() const {
    if (file_ == nullptr) return left_;
    const std::int64_t more = file_->Remaining();
    return more < 0 ? UINT64_MAX : left_ + static_cast<std::uint64_t>(more);
  }

  // The next `n` bytes, valid until the next call; a picture whose data
  // ends first is not valid. Bytes already in memory are handed out here,
  // with no call that may throw: the title picture's rows are all in
  // memory.
  const std::uint8_t* take(std::size_t n) {
    if (n <= left_) {
      const std::uint8_t* p = data_;
      data_ += n;
      left_ -= n;
      return p;
    }
    return take_more(n);
  }

  void skip(std::size_t n) { take(n); }

  // At least one and at most `most` of the next bytes, valid until the next
  // call; none at the end.
  std::pair<const std::uint8_t*, std::size_t> take_some(std::size_t most) {
    if (left_ > 0) {
      const std::size_t n = std::min(left_, most);
      const std::uint8_t* p = data_;
      data_ += n;
      left_ -= n;
      return {p, n};
    }
    if (file_ == nullptr) return {nullptr, 0};
    row_.resize(most);
    return {row_.data(), file_->Read(row_.data(), most)};
  }

 private:
  // A row that runs past the bytes in memory: the rest read from the file,
  // and as many of the rows after it as fit a piece. Kept apart, so that
  // `take` stays small enough to be inlined.
  [[gnu::noinline]] const std::uint8_t* take_more(std::size_t n) {
    if (file_ == nullptr) invalid(kCutShort);
    constexpr std::uint64_t kPiece = 64 * 1024;
    const std::size_t room = static_cast<std::size_t>(std::max<std::uint64_t>(
        n, std::min<std::uint64_t>(kPiece, left_ + in_file_)));
    std::vector<std::uint8_t> piece(room);
    std::copy(data_, data_ + left_, piece.begin());
    std::size_t got = left_;
    while (got < n) {
      const std::size_t k = file_->Read(piece.data() + got, room - got);
      if (k == 0) invalid(kCutShort);
      in_file_ -= std::min<std::uint64_t>(k, in_file_);
      got += k;
    }
    row_ = std::move(piece);
    data_ = row_.data() + n;
    left_ = got - n;
    return row_.data();
  }

  const std::uint8_t* data_;
  std::size_t left_;
  TFileReader* file_;
  std::uint64_t in_file_;
  std::vector<std::uint8_t> row_;
};

[[noreturn]] void bad_index(std::uint32_t index, const Layout& l) {
  invalid_because([&] {
    return "a pixel names colour " + std::to_string(index) +
           " of a palette of " + std::to_string(l.palette.size());
  });
}

std::uint32_t little_endian(const std::uint8_t* p, int bytes) {
  std::uint32_t v = 0;
  for (int k = bytes - 1; k >= 0; --k) v = v << 8 | p[k];
  return v;
}

// A row of palette indexes of `Bits` each, the leftmost pixel in a byte's
// highest bits: a byte at a time, the pixels' places in it fixed, and with
// a full palette no index to check.
template <int Bits>
void decode_indexed_row(const Layout& l, const std::uint8_t* src, TColor* dst,
                        std::int64_t width) {
  constexpr int kPerByte = 8 / Bits;
  constexpr std::uint32_t kMask = (1u << Bits) - 1;
  const TColor* palette = l.palette.data();
  const std::uint32_t colours = static_cast<std::uint32_t>(l.palette.size());
  const std::int64_t whole = width / kPerByte;
  if (colours == kMask + 1) {
    for (std::int64_t i = 0; i < whole; ++i, dst += kPerByte) {
      const std::uint32_t byte = src[i];
      for (int k = 0; k < kPerByte; ++k) {
        dst[k] = palette[(byte >> (8 - Bits * (k + 1))) & kMask];
      }
    }
  } else {
    for (std::int64_t i = 0; i < whole; ++i, dst += kPerByte) {
      const std::uint32_t byte = src[i];
      for (int k = 0; k < kPerByte; ++k) {
        const std::uint32_t index = (byte >> (8 - Bits * (k + 1))) & kMask;
        if (index >= colours) bad_index(index, l);
        dst[k] = palette[index];
      }
    }
  }
  const int rest = static_cast<int>(width - whole * kPerByte);
  for (int k = 0; k < rest; ++k) {
    const std::uint32_t index = (src[whole] >> (8 - Bits * (k + 1))) & kMask;
    if (index >= colours) bad_index(index, l);
    dst[k] = palette[index];
  }
}

// Every byte's two pixels of a 4-bit picture under a full palette, the left
// one first.
using PixelPairs = std::array<std::array<TColor, 2>, 256>;

PixelPairs pixel_pairs(const Layout& l) {
  PixelPairs pairs;
  for (std::size_t byte = 0; byte < pairs.size(); ++byte) {
    pairs[byte] = {l.palette[byte >> 4], l.palette[byte & 15]};
  }
  return pairs;
}

// The first `width` pixels of a row of such a picture (the title picture),
// two at a time.
void decode_pair_row(const PixelPairs& pairs, const std::uint8_t* src,
                     TColor* dst, std::int64_t width) {
  const std::int64_t whole = width / 2;
  for (std::int64_t i = 0; i < whole; ++i) {
    std::memcpy(dst + 2 * i, pairs[src[i]].data(), sizeof pairs[0]);
  }
  if (width % 2 != 0) dst[width - 1] = pairs[src[whole]][0];
}

// The first `width` pixels of a row.
void decode_row(const Layout& l, const std::uint8_t* src, TColor* dst,
                std::int64_t width) {
  const std::uint32_t bits = l.bits;
  if (bits == 8) {
    decode_indexed_row<8>(l, src, dst, width);
  } else if (bits == 4) {
    decode_indexed_row<4>(l, src, dst, width);
  } else if (bits == 1) {
    decode_indexed_row<1>(l, src, dst, width);
  } else if (bits == 24) {
    for (std::int64_t x = 0; x < width; ++x) {
      const std::uint8_t* p = src + 3 * x;
      dst[x] = rgb(p[2], p[1], p[0]);
    }
  } else {
    const int bytes = static_cast<int>(bits / 8);
    for (std::int64_t x = 0; x < width; ++x) {
      const std::uint32_t v = little_endian(src + bytes * x, bytes);
      std::uint8_t c[3];
      for (std::size_t k = 0; k < 3; ++k) {
        const Channel& ch = l.rgb[k];
        c[k] = ch.scale[v >> ch.shift & ch.max];
      }
      dst[x] = rgb(c[0], c[1], c[2]);
    }
  }
}

// The compressed bytes one at a time, read a piece at a time, and no more
// of them than any picture of the size can need.
class CodeFeed {
 public:
  CodeFeed(RowFeed& rows, std::uint64_t most) : rows_(rows), left_(most) {}
  std::uint32_t next() {
    if (at_ == end_) {
      if (left_ == 0) {
        invalid("its compressed pixels go on past any picture of its size");
      }
      const auto [p, n] = rows_.take_some(
          static_cast<std::size_t>(std::min<std::uint64_t>(left_, 64 * 1024)));
      if (n == 0) {
        invalid("its compressed pixels end before the end-of-picture code");
      }
      at_ = p;
      end_ = p + n;
      left_ -= n;
    }
    return *at_++;
  }

 private:
  RowFeed& rows_;
  std::uint64_t left_;
  const std::uint8_t* at_ = nullptr;
  const std::uint8_t* end_ = nullptr;
};

// An RLE8 or RLE4 picture: runs of one index (two alternating ones at 4
// bits), runs of indexes as they are (padded to a 16-bit word), the ends of
// a row and of the picture, and deltas that move on to the right and up.
// Pixels no code reaches, those a delta skips among them, are black;
// pixels of a run past a row's end are left out.
std::vector<TColor> decode_rle(const Layout& l, RowFeed& rows) {
  std::vector<TColor> pixels(static_cast<std::size_t>(l.width * l.height),
                             clBlack);
  const bool four = l.bits == 4;
  // The longest an encoder makes it: a two-byte run for every pixel, every
  // row's end, the picture's end, and room to spare.
  CodeFeed in(rows, static_cast<std::uint64_t>(2 * l.width * l.height +
                                               4 * l.height + 64));
  std::int64_t x = 0, y = 0;  // y counts rows from the bottom
  auto put = [&](std::uint32_t index) {
    if (x < l.width && y < l.height) {
      if (index >= l.palette.size()) bad_index(index, l);
      pixels[static_cast<std::size_t>((l.height - 1 - y) * l.width + x)] =
          l.palette[index];
    }
    ++x;
  };
  for (;;) {
    const std::uint32_t count = in.next();
    const std::uint32_t value = in.next();
    if (count > 0) {
      for (std::uint32_t k = 0; k < count; ++k) {
        put(!four ? value : k % 2 == 0 ? value >> 4 : value & 15);
      }
    } else if (value == 0) {
      x = 0;
      ++y;
    } else if (value == 1) {
      break;
    } else if (value == 2) {
      x += in.next();
      y += in.next();
    } else {
      std::uint32_t byte = 0;
      for (std::uint32_t k = 0; k < value; ++k) {
        if (!four) {
          put(in.next());
        } else {
          if (k % 2 == 0) byte = in.next();
          put(k % 2 == 0 ? byte >> 4 : byte & 15);
        }
      }
      const std::uint32_t bytes = four ? (value + 1) / 2 : value;
      if (bytes % 2 != 0) in.next();
    }
  }
  return pixels;
}

// The part of a picture that is read: its top-left corner of at most this
// size.
struct Corner {
  std::int64_t width = kMaxSide, height = kMaxSide;
};

// Decodes the corner `keep` of the picture laid out as `l` whose pixel rows
// come from `rows`.
void decode(const Layout& l, RowFeed& rows, TBitmap& out, Corner keep = {}) {
  const std::int64_t w = std::min(l.width, keep.width);
  const std::int64_t h = std::min(l.height, keep.height);
  if (l.compression == kBiRle8 || l.compression == kBiRle4) {
    std::vector<TColor> all = decode_rle(l, rows);
    if (w < l.width || h < l.height) {
      std::vector<TColor> part(static_cast<std::size_t>(w * h));
      for (std::int64_t y = 0; y < h; ++y) {
        std::copy_n(all.begin() + y * l.width, w, part.begin() + y * w);
      }
      all = std::move(part);
    }
    out.pixels = std::move(all);
    out.Width = static_cast<int>(w);
    out.Height = static_cast<int>(h);
    return;
  }
  // Checked before the pixels are allocated, wherever the size is known.
  if (rows.known() < l.pixel_bytes()) invalid(kCutShort);
  std::vector<TColor> pixels(static_cast<std::size_t>(w * h));
  const bool by_pairs = l.bits == 4 && l.palette.size() == 16;
  const PixelPairs pairs = by_pairs ? pixel_pairs(l) : PixelPairs{};
  for (std::int64_t row = 0; row < l.height; ++row) {
    const std::int64_t y = l.top_down ? row : l.height - 1 - row;
    // The row is decoded before its padding is passed over, which may
    // reuse the room it was read into.
    const std::uint8_t* src = rows.take(static_cast<std::size_t>(l.row_bytes));
    if (y < h) {
      TColor* dst = pixels.data() + y * w;
      if (by_pairs) {
        decode_pair_row(pairs, src, dst, w);
      } else {
        decode_row(l, src, dst, w);
      }
    }
    if (row + 1 < l.height) {
      rows.skip(static_cast<std::size_t>(l.stride - l.row_bytes));
    }
  }
  out.Width = static_cast<int>(w);
  out.Height = static_cast<int>(h);
  out.pixels = std::move(pixels);
}

}  // namespace

void TBitmap::LoadFromMemory(const std::uint8_t* data, std::size_t size) {
  LoadFromMemory(data, size, static_cast<int>(kMaxSide),
                 static_cast<int>(kMaxSide));
}

void TBitmap::LoadFromMemory(const std::uint8_t* data, std::size_t size,
                             int most_width, int most_height) {
  Width = 0;
  Height = 0;
  pixels.clear();
  if (data == nullptr) invalid("there is no picture");
  const Reader head(data, size);
  const Layout l = read_layout(head);
  if (l.pixel_offset > size) invalid("the pixels start past the file's end");
  RowFeed rows(data + l.pixel_offset, size - l.pixel_offset, nullptr);
  decode(l, rows, *this,
         Corner{std::max(most_width, 0), std::max(most_height, 0)});
}

// Only the headers, the palette and the pixel rows are read, one row at a
// time: whatever else a file holds, however big, is passed over.
// The reason a picture is not valid goes with the file's name.
void TBitmap::LoadFromFile(const std::string& name) {
  Width = 0;
  Height = 0;
  pixels.clear();
  TFileReader file(name, TFileErrors::kStream);
  try {
    const std::vector<std::uint8_t> bytes = file.ReadUpTo(kHeadBytes);
    const Reader head(bytes.data(), bytes.size());
    const Layout l = read_layout(head);
    std::size_t in_head = 0;
    if (l.pixel_offset <= bytes.size()) {
      in_head = bytes.size() - l.pixel_offset;
    } else if (!file.Skip(l.pixel_offset - bytes.size())) {
      invalid("the pixels start past the file's end");
    }
    const std::uint64_t pixels = l.pixel_bytes();
    RowFeed rows(bytes.data() + bytes.size() - in_head, in_head, &file,
                 pixels > in_head ? pixels - in_head : 0);
    decode(l, rows, *this);
  } catch (const EPlatformError& e) {
    if (e.detail().empty()) throw;
    throw EPlatformError(e.what(), name + ": " + e.detail());
  }
  file.Close();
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
  std::FILE* f = open_stream(name, "wb");
  if (f == nullptr) return false;
  const bool wrote =
      std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  const bool closed = std::fclose(f) == 0;
  return wrote && closed;
}

}  // namespace platform
