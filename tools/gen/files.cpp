/*
 * Encodes pictures and sound samples as complete BMP, WAV and PNG files held in byte vectors,
 * without touching the disk. Each public function appends header fields and then data through
 * small byte-order helpers: little-endian for BMP and WAV, big-endian for PNG. The PNG path is the
 * longest: rows are filtered, deflate_fixed compresses them through a BitWriter, and the result is
 * wrapped in a zlib stream and then in chunks with checksums. Sizes are computed before the data
 * is written, so the header arithmetic and the loops must agree.
 */
#include "tools/gen/files.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>

namespace gen {
namespace {

// Low byte first whatever the machine's own order: 0x1234 goes out as 34 12. Bits above the lowest
// 16 are dropped.
void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 255));
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 255));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// The array of 5 is a four-letter literal with its closing zero, which is not written; a literal
// of another length does not compile.
void put_tag(std::vector<std::uint8_t>& out, const char (&tag)[5]) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(tag[i]));
}

// File header and BITMAPINFOHEADER for a bottom-up picture.
void bmp_headers(std::vector<std::uint8_t>& out, int width, int height,
                 int bits, std::uint32_t palette_entries,
                 std::uint32_t image_size) {
  // The pixels start after the 14-byte file header, the 40-byte info header and 4 bytes per
  // palette entry: 54 for bmp24, 118 for bmp4.
  const std::uint32_t offset = 14 + 40 + 4 * palette_entries;
  out.push_back('B');
  out.push_back('M');
  put32(out, offset + image_size);
  put32(out, 0);
  put32(out, offset);
  put32(out, 40);
  put32(out, static_cast<std::uint32_t>(width));
  // A positive height means the bottom row comes first, which is why the callers loop from the
  // last row up to row 0.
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

std::vector<std::uint8_t> bmp24(const platform::TBitmap& picture) {
  const int w = picture.Width, h = picture.Height;
  // BMP rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and takes 16.
  const std::size_t stride = (static_cast<std::size_t>(w) * 3 + 3) / 4 * 4;
  std::vector<std::uint8_t> out;
  out.reserve(54 + stride * static_cast<std::size_t>(h));
  bmp_headers(out, w, h, 24, 0, static_cast<std::uint32_t>(stride * h));
  for (int y = h - 1; y >= 0; --y) {
    const std::size_t start = out.size();
    for (int x = 0; x < w; ++x) {
      const platform::TColor c =
          picture.pixels[static_cast<std::size_t>(y) * w + x];
      // BMP stores blue, green, red, so the lowest byte of the colour ends up as blue.
      out.push_back(static_cast<std::uint8_t>(c & 255));
      out.push_back(static_cast<std::uint8_t>((c >> 8) & 255));
      out.push_back(static_cast<std::uint8_t>((c >> 16) & 255));
    }
    while (out.size() - start < stride) out.push_back(0);
  }
  return out;
}

std::vector<std::uint8_t> bmp4(
    int width, int height, const std::vector<std::uint8_t>& indices,
    const std::array<platform::TColor, 16>& palette) {
  // The same rounding counted in bits: a width of 5 is 20 bits, which gives a stride of 4 bytes, 3
  // with pixels and 1 of padding.
  const std::size_t stride =
      (static_cast<std::size_t>(width) * 4 + 31) / 32 * 4;
  std::vector<std::uint8_t> out;
  out.reserve(118 + stride * static_cast<std::size_t>(height));
  bmp_headers(out, width, height, 4, 16,
              static_cast<std::uint32_t>(stride * height));
  for (platform::TColor c : palette) {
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
      // Two pixels share a byte, the left one in the high half. With an odd width the last low
      // half is 0, and the test on x + 1 keeps the read inside the row.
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
  // The RIFF size leaves out the tag and the size field themselves, so it is the 44 header bytes
  // less 8, plus the samples.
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
  // The cast keeps the two's complement bits: -2 becomes 0xFFFE and is written FE FF.
  for (std::int16_t s : samples) put16(out, static_cast<std::uint16_t>(s));
  return out;
}

namespace {

// Highest byte first, as PNG and zlib want their numbers, unlike put32.
void put32_be(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out.push_back(static_cast<std::uint8_t>((v >> shift) & 255));
  }
}

std::uint32_t crc32(const std::uint8_t* data, std::size_t n) {
  // Built on the first call and kept. Entry i is the CRC remainder of the single byte i, so the
  // loop below can take a whole byte per step instead of a bit.
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) c = table[(c ^ data[i]) & 255] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// The checksum that closes a zlib stream. Bytes 1, 2 take a to 2 then 4 and b to 2 then 6, giving
// 0x00060004; empty input gives 1.
std::uint32_t adler32(const std::vector<std::uint8_t>& data) {
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t byte : data) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

// Bits in deflate's order: the first bit is the lowest of the first byte.
class BitWriter {
 public:
  // Keeps a reference, so the vector must outlive the writer.
  explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}
  // The lowest `n` bits of `v`, lowest first (header fields, extra bits).
  void bits(std::uint32_t v, int n) {
    for (int k = 0; k < n; ++k) bit((v >> k) & 1);
  }
  // A Huffman code of `n` bits, its highest bit first.
  void code(std::uint32_t v, int n) {
    for (int k = n - 1; k >= 0; --k) bit((v >> k) & 1);
  }
  // Pads a part-filled byte with zero bits and does nothing to the output when no bits wait.
  // Called from outside in mid-stream it would put padding between codes, so deflate_fixed calls
  // it once, at the end.
  void flush() {
    if (used_ > 0) out_.push_back(acc_);
    acc_ = 0;
    used_ = 0;
  }

 private:
  void bit(std::uint32_t b) {
    acc_ = static_cast<std::uint8_t>(acc_ | (b << used_));
    if (++used_ == 8) flush();
  }
  std::vector<std::uint8_t>& out_;
  std::uint8_t acc_ = 0;
  int used_ = 0;
};

// A literal/length symbol in the fixed code of deflate.
void fixed_symbol(BitWriter& w, int sym) {
  // Four ranges with code lengths 8, 9, 7 and 8, set by the deflate format. Literal 65 is 0x30 +
  // 65 = 0x71 in 8 bits; symbol 256, the end of the block, is seven zero bits.
  if (sym < 144) {
    w.code(0x30 + sym, 8);
  } else if (sym < 256) {
    w.code(0x190 + sym - 144, 9);
  } else if (sym < 280) {
    w.code(sym - 256, 7);
  } else {
    w.code(0xC0 + sym - 280, 8);
  }
}

// Entry l is the shortest length that symbol 257 + l stands for; the same entry of kLengthExtra
// says how many bits follow to add to it. 258 has a symbol of its own.
constexpr int kLengthBase[] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                               15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                               67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr int kLengthExtra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr int kDistBase[] = {1,    2,    3,    4,     5,     7,    9,    13,
                             17,   25,   33,   49,    65,    97,   129,  193,
                             257,  385,  513,  769,   1025,  1537, 2049, 3073,
                             4097, 6145, 8193, 12289, 16385, 24577};
constexpr int kDistExtra[] = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                              4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                              9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Needs a length of 3 to 258 and a distance of 1 to 32768; the lower limits are what stop the two
// searches. Length 20 finds base 19 at l = 12: symbol 269, then 1 in 2 extra bits. Distance 300
// finds base 257 at d = 16: code 16, then 43 in 7 extra bits.
void match(BitWriter& w, int length, int distance) {
  int l = 28;
  while (kLengthBase[l] > length) --l;
  fixed_symbol(w, 257 + l);
  w.bits(static_cast<std::uint32_t>(length - kLengthBase[l]), kLengthExtra[l]);
  int d = 29;
  while (kDistBase[d] > distance) --d;
  w.code(static_cast<std::uint32_t>(d), 5);
  w.bits(static_cast<std::uint32_t>(distance - kDistBase[d]), kDistExtra[d]);
}

// One final deflate block with the fixed codes; greedy matching over hash
// chains of three-byte prefixes.
std::vector<std::uint8_t> deflate_fixed(const std::vector<std::uint8_t>& in) {
  constexpr int kWindow = 32768, kMinMatch = 3, kMaxMatch = 258;
  constexpr int kChain = 128, kHashSize = 1 << 15;
  std::vector<std::uint8_t> out;
  BitWriter w(out);
  w.bits(1, 1);  // final block
  w.bits(1, 2);  // fixed Huffman codes
  // head holds the newest position for each hash, prev the position before it with the same hash;
  // -1 ends a chain.
  std::vector<int> head(kHashSize, -1);
  std::vector<int> prev(in.size(), -1);
  const int n = static_cast<int>(in.size());
  auto hash = [&](int i) {
    // Different triples can share a hash, so the search compares candidates from their first byte.
    return ((in[i] << 10) ^ (in[i + 1] << 5) ^ in[i + 2]) & (kHashSize - 1);
  };
  auto insert = [&](int i) {
    // The last two positions have no three bytes left to hash.
    if (i + kMinMatch > n) return;
    const int h = hash(i);
    prev[i] = head[h];
    head[h] = i;
  };
  int i = 0;
  while (i < n) {
    int best = 0, best_dist = 0;
    if (i + kMinMatch <= n) {
      // Position i is not inserted yet, so a candidate lies before it and the distance is at least
      // 1.
      int cand = head[hash(i)];
      // Chains run from newest to oldest, so the first candidate beyond the window ends the
      // search. The step limit bounds the time spent on very repetitive data.
      for (int steps = 0; cand >= 0 && i - cand <= kWindow && steps < kChain;
           ++steps, cand = prev[cand]) {
        int len = 0;
        // A match may run past i into the bytes it describes: five equal bytes become one literal
        // and a match of length 4 at distance 1.
        const int limit = std::min(kMaxMatch, n - i);
        while (len < limit && in[cand + len] == in[i + len]) ++len;
        // Strictly longer, so among equal lengths the nearest wins, which never needs more extra
        // bits.
        if (len > best) {
          best = len;
          best_dist = i - cand;
          if (len == limit) break;
        }
      }
    }
    if (best >= kMinMatch) {
      match(w, best, best_dist);
      // Positions inside the match go into the chains too, so later matches can start there.
      for (int k = 0; k < best; ++k) insert(i + k);
      i += best;
    } else {
      fixed_symbol(w, in[i]);
      insert(i);
      ++i;
    }
  }
  fixed_symbol(w, 256);  // end of block
  w.flush();
  return out;
}

void png_chunk(std::vector<std::uint8_t>& out, const char (&type)[5],
               const std::vector<std::uint8_t>& data) {
  put32_be(out, static_cast<std::uint32_t>(data.size()));
  // The length field counts the data alone, while the CRC covers type and data; hence the mark
  // between the two.
  const std::size_t from = out.size();
  put_tag(out, type);
  out.insert(out.end(), data.begin(), data.end());
  put32_be(out, crc32(out.data() + from, out.size() - from));
}

// Picks the neighbour nearest to a + b - c, with ties going to a, then b. A decoder repeats the
// choice, so the tie order is part of the format. For 10, 20, 15 the estimate is 15 and c is
// returned.
int paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

}  // namespace

std::vector<std::uint8_t> bmp32(const AlphaPicture& picture) {
  const int w = picture.width, h = picture.height;
  const std::uint32_t image_size = static_cast<std::uint32_t>(w) * h * 4;
  const std::uint32_t offset = 14 + 108;
  std::vector<std::uint8_t> out;
  out.reserve(offset + image_size);
  out.push_back('B');
  out.push_back('M');
  put32(out, offset + image_size);
  put32(out, 0);
  put32(out, offset);
  put32(out, 108);  // BITMAPV4HEADER
  put32(out, static_cast<std::uint32_t>(w));
  put32(out, static_cast<std::uint32_t>(h));
  put16(out, 1);
  put16(out, 32);
  put32(out, 3);  // bit fields
  put32(out, image_size);
  put32(out, 2835);
  put32(out, 2835);
  put32(out, 0);
  put32(out, 0);
  put32(out, 0x00FF0000);  // red
  put32(out, 0x0000FF00);  // green
  put32(out, 0x000000FF);  // blue
  put32(out, 0xFF000000);  // alpha
  put_tag(out, "BGRs");    // sRGB, as the little-endian tag 'sRGB'
  for (int k = 0; k < 12; ++k) put32(out, 0);  // end points and gamma
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w; ++x) {
      // Little-endian ARGB lands as blue, green, red, alpha, matching the masks above. Four bytes
      // a pixel need no row padding.
      put32(out, picture.argb[static_cast<std::size_t>(y) * w + x]);
    }
  }
  return out;
}

std::vector<std::uint8_t> png_rgba(const AlphaPicture& picture) {
  const int w = picture.width, h = picture.height;
  const std::size_t stride = static_cast<std::size_t>(w) * 4;
  // Raw rows as RGBA bytes.
  std::vector<std::uint8_t> raw(stride * h);
  // raw is sized from width and height but filled by the length of argb, so the picture must hold
  // exactly w * h pixels.
  for (std::size_t k = 0; k < picture.argb.size(); ++k) {
    const std::uint32_t c = picture.argb[k];
    raw[4 * k] = static_cast<std::uint8_t>(c >> 16);
    raw[4 * k + 1] = static_cast<std::uint8_t>(c >> 8);
    raw[4 * k + 2] = static_cast<std::uint8_t>(c);
    raw[4 * k + 3] = static_cast<std::uint8_t>(c >> 24);
  }
  // Each row with the filter whose bytes, read as signed, sum smallest.
  std::vector<std::uint8_t> filtered;
  filtered.reserve((stride + 1) * h);
  std::vector<std::uint8_t> line(stride);
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* row = raw.data() + stride * y;
    const std::uint8_t* up = y > 0 ? row - stride : nullptr;
    int best_type = 0;
    long best_cost = -1;
    std::vector<std::uint8_t> best;
    for (int type = 0; type <= 4; ++type) {
      long cost = 0;
      for (std::size_t x = 0; x < stride; ++x) {
        // a is the same channel one pixel to the left, b the byte above, c the one above a. Those
        // outside the picture count as 0, as PNG defines.
        const int a = x >= 4 ? row[x - 4] : 0;
        const int b = up ? up[x] : 0;
        const int c = up && x >= 4 ? up[x - 4] : 0;
        int predicted = 0;
        switch (type) {
          case 1:
            predicted = a;
            break;
          case 2:
            predicted = b;
            break;
          case 3:
            predicted = (a + b) / 2;
            break;
          case 4:
            predicted = paeth(a, b, c);
            break;
          default:
            break;
        }
        // The difference wraps modulo 256 and a decoder's addition wraps back. 5 predicted as 11
        // is stored as 250, read as -6, and costs 6.
        line[x] = static_cast<std::uint8_t>(row[x] - predicted);
        cost += std::abs(static_cast<int>(static_cast<std::int8_t>(line[x])));
      }
      // -1 marks that nothing has been tried yet; on equal cost the lower filter type stays.
      if (best_cost < 0 || cost < best_cost) {
        best_cost = cost;
        best_type = type;
        best = line;
      }
    }
    filtered.push_back(static_cast<std::uint8_t>(best_type));
    filtered.insert(filtered.end(), best.begin(), best.end());
  }

  // The zlib header: deflate with a 32768-byte window, matching kWindow. The second byte makes the
  // pair, read as 0x7801, divisible by 31, which decoders check.
  std::vector<std::uint8_t> zlib = {0x78, 0x01};
  const std::vector<std::uint8_t> deflated = deflate_fixed(filtered);
  zlib.insert(zlib.end(), deflated.begin(), deflated.end());
  // Taken over the filtered bytes before compression, since a decoder checks what it has unpacked.
  put32_be(zlib, adler32(filtered));

  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  put32_be(header, static_cast<std::uint32_t>(w));
  put32_be(header, static_cast<std::uint32_t>(h));
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA
  png_chunk(out, "IHDR", header);
  png_chunk(out, "IDAT", zlib);
  png_chunk(out, "IEND", {});
  return out;
}

}  // namespace gen
