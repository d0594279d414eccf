// Reading and writing BMP files: every supported layout decodes to the same
// pixels, and anything damaged is refused with the platform's message.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "platform/canvas.h"
#include "platform/errors.h"
#include "tests/support/bytes.h"
#include "tests/support/fixture.h"

namespace {

using platform::TBitmap;
using platform::TColor;
using support::Bytes;
using support::put16;
using support::put32;
using support::set16;
using support::set32;

struct Layout {
  int bits = 24;
  bool top_down = false;
  int header = 40;  // 12 (core), 40, 108 (V4) or 124 (V5)
  bool bitfields = false;
  std::uint32_t colours_used = 0;  // 0: the full palette
};

// The file around a picture: the 14-byte file header, then its info
// header with any palette, then its pixels.
Bytes bmp_file(const Bytes& info, const Bytes& pixels) {
  Bytes file = {'B', 'M'};
  put32(file, static_cast<std::uint32_t>(14 + info.size() + pixels.size()));
  put32(file, 0);
  put32(file, static_cast<std::uint32_t>(14 + info.size()));
  file.insert(file.end(), info.begin(), info.end());
  file.insert(file.end(), pixels.begin(), pixels.end());
  return file;
}

// A BMP file of `width` x `height` whose pixel (x, y) is value(x, y): a
// palette index up to 8 bits, a colour above.
Bytes encode(const Layout& l, int width, int height,
             const std::vector<TColor>& palette,
             const std::function<std::uint32_t(int, int)>& value) {
  Bytes info;
  if (l.header == 12) {
    put32(info, 12);
    put16(info, width);
    put16(info, height);
    put16(info, 1);
    put16(info, l.bits);
  } else {
    put32(info, l.header);
    put32(info, static_cast<std::uint32_t>(width));
    put32(info, static_cast<std::uint32_t>(l.top_down ? -height : height));
    put16(info, 1);
    put16(info, l.bits);
    put32(info, l.bitfields ? 3 : 0);
    put32(info, 0);
    put32(info, 2835);
    put32(info, 2835);
    put32(info, l.colours_used);
    put32(info, 0);
    if (l.header > 40 || l.bitfields) {
      put32(info, 0x00FF0000);
      put32(info, 0x0000FF00);
      put32(info, 0x000000FF);
    }
    while (info.size() < static_cast<std::size_t>(l.header)) info.push_back(0);
  }
  for (TColor c : palette) {
    info.push_back(static_cast<std::uint8_t>(c));
    info.push_back(static_cast<std::uint8_t>(c >> 8));
    info.push_back(static_cast<std::uint8_t>(c >> 16));
    if (l.header != 12) info.push_back(0);
  }
  Bytes pixels;
  for (int row = 0; row < height; ++row) {
    const int y = l.top_down ? row : height - 1 - row;
    Bytes line;
    std::uint32_t acc = 0;
    int filled = 0;
    for (int x = 0; x < width; ++x) {
      const std::uint32_t v = value(x, y);
      if (l.bits <= 8) {
        acc = acc << l.bits | v;
        filled += l.bits;
        if (filled == 8) {
          line.push_back(static_cast<std::uint8_t>(acc));
          acc = 0;
          filled = 0;
        }
      } else {
        line.push_back(static_cast<std::uint8_t>(v));
        line.push_back(static_cast<std::uint8_t>(v >> 8));
        line.push_back(static_cast<std::uint8_t>(v >> 16));
        if (l.bits == 32) line.push_back(0xAA);  // unused, ignored
      }
    }
    if (filled > 0)
      line.push_back(static_cast<std::uint8_t>(acc << (8 - filled)));
    while (line.size() % 4 != 0) line.push_back(0);
    pixels.insert(pixels.end(), line.begin(), line.end());
  }
  return bmp_file(info, pixels);
}

std::vector<TColor> test_palette(int n) {
  std::vector<TColor> p;
  for (int i = 0; i < n; ++i)
    p.push_back(platform::rgb(i * 37, 255 - i, i * 11));
  return p;
}

// Reading only a top-left corner of the picture in `file` (narrower, lower,
// both, and larger than the picture) gives the same pixels as the whole
// picture `whole` there.
void expect_corners_of(const Bytes& file, const TBitmap& whole) {
  const std::pair<int, int> corners[] = {{whole.Width - 3, whole.Height},
                                         {whole.Width, 2},
                                         {5, whole.Height - 1},
                                         {whole.Width + 4, whole.Height + 2}};
  for (const auto& [w, h] : corners) {
    SCOPED_TRACE(testing::Message() << "corner " << w << " x " << h);
    TBitmap c;
    c.LoadFromMemory(file.data(), file.size(), w, h);
    ASSERT_EQ(c.Width, std::min(w, whole.Width));
    ASSERT_EQ(c.Height, std::min(h, whole.Height));
    ASSERT_EQ(c.pixels.size(), static_cast<std::size_t>(c.Width * c.Height));
    for (int y = 0; y < c.Height; ++y) {
      for (int x = 0; x < c.Width; ++x) {
        EXPECT_EQ(c.Pixel(x, y), whole.Pixel(x, y)) << x << ", " << y;
      }
    }
  }
}

TEST(BitmapRead, EveryDepthAndOrientationGivesThePicture) {
  struct Case {
    const char* name;
    Layout layout;
  };
  const Case cases[] = {
      {"1 bit", {1, false}},
      {"1 bit top-down", {1, true}},
      {"4 bits", {4, false}},
      {"4 bits top-down", {4, true}},
      {"4 bits, short palette", {4, false, 40, false, 7}},
      {"8 bits", {8, false}},
      {"8 bits top-down", {8, true}},
      {"8 bits, core header", {8, false, 12}},
      {"24 bits", {24, false}},
      {"24 bits top-down", {24, true}},
      {"24 bits, V5 header", {24, false, 124}},
      {"32 bits", {32, false}},
      {"32 bits top-down", {32, true}},
      {"32 bits, bit fields", {32, false, 40, true}},
      {"32 bits, bit fields, V4 header", {32, true, 108, true}},
  };
  // Odd widths, so that every row is padded, and more than one byte of
  // pixels per row at every depth.
  for (int width : {11, 13}) {
    const int height = 3;
    for (const Case& k : cases) {
      SCOPED_TRACE(testing::Message() << k.name << ", width " << width);
      const int bits = k.layout.bits;
      const int entries =
          bits > 8
              ? 0
              : (k.layout.colours_used ? static_cast<int>(k.layout.colours_used)
                                       : 1 << bits);
      const std::vector<TColor> palette = test_palette(entries);
      auto value = [&](int x, int y) -> std::uint32_t {
        if (bits <= 8)
          return static_cast<std::uint32_t>((x * 3 + y * 5) % entries);
        return platform::rgb(x * 20, y * 70, 200 - x);
      };
      const Bytes file = encode(k.layout, width, height, palette, value);
      TBitmap b;
      b.LoadFromMemory(file.data(), file.size());
      ASSERT_EQ(b.Width, width);
      ASSERT_EQ(b.Height, height);
      ASSERT_EQ(b.pixels.size(), static_cast<std::size_t>(width * height));
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          const TColor expect = bits <= 8 ? palette[value(x, y)] : value(x, y);
          EXPECT_EQ(b.Pixel(x, y), expect) << x << ", " << y;
        }
      }
      expect_corners_of(file, b);
    }
  }
}

void expect_invalid(const Bytes& file, const std::string& what) {
  TBitmap b;
  b.Width = 2;
  b.Height = 1;
  b.pixels = {1, 2};
  try {
    b.LoadFromMemory(file.data(), file.size());
    ADD_FAILURE() << what << ": accepted";
  } catch (const platform::EPlatformError& e) {
    EXPECT_STREQ(e.what(), "Bitmap image is not valid") << what;
  }
  EXPECT_TRUE(b.Empty()) << what;
  EXPECT_TRUE(b.pixels.empty()) << what;
}

TEST(BitmapRead, DamagedFilesAreRefused) {
  // 8 bits, a palette of four, 5 x 3: header 54 bytes, palette 16, rows of
  // 8 bytes from offset 70.
  const Layout small{8, false, 40, false, 4};
  const Bytes good = encode(small, 5, 3, test_palette(4),
                            [](int x, int y) { return (x + y) % 4u; });
  ASSERT_EQ(good.size(), 94u);
  {
    TBitmap ok;
    ok.LoadFromMemory(good.data(), good.size());
    ASSERT_EQ(ok.Width, 5);
  }
  constexpr std::uint32_t kMin =
      static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::min());
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
  };
  const Case cases[] = {
      {"wrong magic", [](Bytes& b) { b[1] = 'X'; }},
      {"unknown header size", [](Bytes& b) { set32(b, 14, 20); }},
      {"zero width", [](Bytes& b) { set32(b, 18, 0); }},
      {"negative width",
       [](Bytes& b) { set32(b, 18, static_cast<std::uint32_t>(-5)); }},
      {"absurd width", [](Bytes& b) { set32(b, 18, 100000); }},
      {"zero height", [](Bytes& b) { set32(b, 22, 0); }},
      {"most negative height", [=](Bytes& b) { set32(b, 22, kMin); }},
      {"huge picture",
       [](Bytes& b) {
         set32(b, 18, 16384);
         set32(b, 22, 16384);
       }},
      {"16 bits, rows past the end", [](Bytes& b) { set16(b, 28, 16); }},
      {"2 bits", [](Bytes& b) { set16(b, 28, 2); }},
      {"0 bits", [](Bytes& b) { set16(b, 28, 0); }},
      {"RLE4 compression at 8 bits", [](Bytes& b) { set32(b, 30, 2); }},
      {"unknown compression", [](Bytes& b) { set32(b, 30, 9); }},
      {"bit fields at 8 bits", [](Bytes& b) { set32(b, 30, 3); }},
      {"palette larger than the depth", [](Bytes& b) { set32(b, 46, 300); }},
      {"palette index out of range", [](Bytes& b) { b[70 + 8 + 2] = 9; }},
      {"fewer colours than the pixels use", [](Bytes& b) { set32(b, 46, 2); }},
      {"pixels past the end", [](Bytes& b) { set32(b, 10, 80); }},
      {"pixels far past the end", [](Bytes& b) { set32(b, 10, 0xFFFFFFF0u); }},
      {"pixels inside the header", [](Bytes& b) { set32(b, 10, 20); }},
  };
  for (const Case& k : cases) {
    Bytes bad = good;
    k.damage(bad);
    expect_invalid(bad, k.what);
  }
  // Every cut short of the last row's own bytes (its padding may be
  // missing), and no bytes at all.
  for (std::size_t n = 0; n < good.size() - 3; ++n) {
    expect_invalid(Bytes(good.begin(), good.begin() + n),
                   "cut at " + std::to_string(n));
  }
  TBitmap b;
  EXPECT_THROW(b.LoadFromMemory(nullptr, 0), platform::EPlatformError);

  // 32 bits whose red and green bit fields overlap.
  Bytes fields = encode({32, false, 40, true}, 2, 2, {},
                        [](int, int) { return 0x123456u; });
  set32(fields, 54, 0x0000FF00);
  expect_invalid(fields, "overlapping bit fields");
  expect_invalid(
      encode({24, false, 40, true}, 2, 2, {}, [](int, int) { return 0u; }),
      "bit fields at 24 bits");
}

// A run-length compressed picture: RLE8 (`bits` 8) or RLE4 (4) of `width`
// x `height` with this palette and these codes.
Bytes rle_file(int bits, int width, int height, int palette_size,
               const Bytes& codes, bool top_down = false) {
  Bytes info;
  put32(info, 40);
  put32(info, static_cast<std::uint32_t>(width));
  put32(info, static_cast<std::uint32_t>(top_down ? -height : height));
  put16(info, 1);
  put16(info, static_cast<std::uint32_t>(bits));
  put32(info, bits == 8 ? 1 : 2);
  put32(info, static_cast<std::uint32_t>(codes.size()));
  put32(info, 2835);
  put32(info, 2835);
  put32(info, static_cast<std::uint32_t>(palette_size));
  put32(info, 0);
  // Blue, green, red and a spare byte: the colour as one little-endian word.
  for (TColor c : test_palette(palette_size)) put32(info, c);
  return bmp_file(info, codes);
}

// Run-length pictures as a paint program saves them: runs, runs of indexes
// as they are (padded to a 16-bit word), ends of rows and of the picture,
// and deltas, whose skipped pixels are black, as are those no code reaches.
TEST(BitmapRead, RunLengthPictures) {
  constexpr int B = -1;  // black
  struct Case {
    const char* what;
    int bits, width, height;
    Bytes codes;
    std::vector<int> want;  // palette indexes from the top row down, or B
  };
  const Case cases[] = {
      {"RLE8: a run, a padded absolute run, a delta, an early end",
       8,
       6,
       3,
       {3, 1, 0, 3, 2, 3, 0, 0,  // bottom row: 1 1 1, then 2 3 0 and a pad
        0, 0,                    // end of row
        2, 3, 0, 2, 2, 0, 2, 1,  // 3 3, a delta of two, 1 1
        0, 0,                    // end of row
        1, 2,                    // top row: one 2
        0, 1},                   // end of the picture
       {2, B, B, B, B, B,        //
        3, 3, B, B, 1, 1,        //
        1, 1, 1, 2, 3, 0}},
      {"RLE8: a delta up a row, a run past the row's end left out",
       8,
       4,
       3,
       {0, 2, 1, 1,  // from the corner one right and one up
        8, 3,        // 3 3 3, and five past the edge
        0, 0, 0, 1},
       {B, B, B, B,  //
        B, 3, 3, 3,  //
        B, B, B, B}},
      {"RLE4: runs of two alternating indexes, an odd absolute run",
       4,
       5,
       2,
       {5, 0x12,                 // 1 2 1 2 1
        0, 0,                    //
        0, 3, 0x34, 0x50,        // 3 4 5, two bytes, no pad
        0, 5, 0x67, 0x89, 0xA0,  // past the end, three bytes and a pad
        0,                       //
        0, 1},
       {3, 4, 5, 6, 7,  //
        1, 2, 1, 2, 1}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const int entries = k.bits == 8 ? 4 : 16;
    const Bytes file = rle_file(k.bits, k.width, k.height, entries, k.codes);
    const std::vector<TColor> palette = test_palette(entries);
    TBitmap b;
    b.LoadFromMemory(file.data(), file.size());
    ASSERT_EQ(b.Width, k.width);
    ASSERT_EQ(b.Height, k.height);
    for (int y = 0; y < k.height; ++y) {
      for (int x = 0; x < k.width; ++x) {
        const int i = k.want[static_cast<std::size_t>(y * k.width + x)];
        EXPECT_EQ(b.Pixel(x, y), i == B ? platform::clBlack
                                        : palette[static_cast<std::size_t>(i)])
            << x << ", " << y;
      }
    }
    expect_corners_of(file, b);
  }
  // What a damaged or hostile one does: refused, never read past its end or
  // for ever.
  Bytes endless;
  for (int k = 0; k < 100000; ++k) endless.insert(endless.end(), {0, 2, 0, 0});
  struct Bad {
    const char* what;
    Bytes file;
  };
  const Bad bad[] = {
      {"no end-of-picture", rle_file(8, 4, 2, 4, {4, 1, 0, 0, 4, 2})},
      {"cut inside a delta", rle_file(8, 4, 2, 4, {0, 2, 1})},
      {"cut inside an absolute run", rle_file(8, 4, 2, 4, {0, 4, 1, 2})},
      {"an index past the palette", rle_file(8, 4, 2, 4, {2, 9, 0, 1})},
      {"endless deltas of nothing", rle_file(8, 4, 2, 4, endless)},
      {"top-down", rle_file(8, 4, 2, 4, {0, 1}, true)},
      {"RLE8 at 4 bits",
       [] {
         Bytes f = rle_file(4, 4, 2, 16, {0, 1});
         set32(f, 30, 1);
         return f;
       }()},
  };
  for (const Bad& k : bad) expect_invalid(k.file, k.what);

  // A few bytes may declare a picture of any size: one is read up to 4096
  // pixels a side and refused beyond, before anything is held for it.
  for (const auto& [w, h] : {std::pair{4096, 8}, std::pair{8, 4096}}) {
    const Bytes file = rle_file(8, w, h, 4, {0, 1});
    TBitmap big;
    big.LoadFromMemory(file.data(), file.size());
    EXPECT_EQ(big.Width, w);
    EXPECT_EQ(big.Height, h);
  }
  for (const auto& [w, h] :
       {std::pair{8192, 8192}, std::pair{4097, 1}, std::pair{1, 4097}}) {
    const Bytes huge = rle_file(8, w, h, 4, {0, 1});
    EXPECT_LT(huge.size(), 1024u);
    TBitmap b;
    try {
      b.LoadFromMemory(huge.data(), huge.size());
      ADD_FAILURE() << w << " x " << h << " accepted";
    } catch (const platform::EPlatformError& e) {
      EXPECT_EQ(e.detail(), "a picture of " + std::to_string(w) + " x " +
                                std::to_string(h) +
                                " pixels is too big (at most 4096 x 4096)");
    }
  }
}

// A 16- or 32-bit picture whose pixels are coded by these red, green and
// blue masks; `with_fields` writes them as bit fields after a 40-byte
// header, otherwise the picture is plain (5-5-5 or blue-green-red).
struct Masks {
  int bits;
  bool with_fields;
  std::uint32_t red, green, blue;
};

int shift_of(std::uint32_t mask) {
  int s = 0;
  while (s < 31 && (mask >> s & 1) == 0) ++s;
  return s;
}

// Pixel (x, y) takes channel levels level(x, y, k) (k = 0 red, 1 green, 2
// blue), each within its mask's range.
Bytes encode_masked(const Masks& m, int width, int height,
                    const std::function<std::uint32_t(int, int, int)>& level) {
  Bytes info;
  put32(info, 40);
  put32(info, static_cast<std::uint32_t>(width));
  put32(info, static_cast<std::uint32_t>(height));
  put16(info, 1);
  put16(info, static_cast<std::uint32_t>(m.bits));
  put32(info, m.with_fields ? 3 : 0);
  for (int k = 0; k < 5; ++k) put32(info, 0);
  if (m.with_fields) {
    put32(info, m.red);
    put32(info, m.green);
    put32(info, m.blue);
  }
  Bytes pixels;
  const std::uint32_t masks[3] = {m.red, m.green, m.blue};
  for (int row = 0; row < height; ++row) {
    const int y = height - 1 - row;
    Bytes line;
    for (int x = 0; x < width; ++x) {
      std::uint32_t v = 0;
      for (int k = 0; k < 3; ++k) {
        v |= level(x, y, k) << shift_of(masks[k]);
      }
      for (int b = 0; b < m.bits / 8; ++b) {
        line.push_back(static_cast<std::uint8_t>(v >> 8 * b));
      }
    }
    while (line.size() % 4 != 0) line.push_back(0);
    pixels.insert(pixels.end(), line.begin(), line.end());
  }
  return bmp_file(info, pixels);
}

// Pictures as common editors save them: 16 bits in 5-5-5 and 5-6-5, 32 bits
// with byte-aligned masks in any order. A channel's largest level is 255,
// so white stays white and black black.
TEST(BitmapRead, SixteenBitsAndBitFields) {
  const Masks cases[] = {
      {16, false, 0x7C00, 0x03E0, 0x001F},  // 5-5-5, no masks written
      {16, true, 0x7C00, 0x03E0, 0x001F},
      {16, true, 0xF800, 0x07E0, 0x001F},              // 5-6-5
      {32, true, 0x000000FF, 0x0000FF00, 0x00FF0000},  // red first
      {32, true, 0xFF000000, 0x00FF0000, 0x0000FF00},  // alpha last
      {32, true, 0x0000FF00, 0xFF000000, 0x000000FF},
  };
  for (const Masks& m : cases) {
    SCOPED_TRACE(testing::Message()
                 << m.bits << " bits, masks " << std::hex << m.red << " "
                 << m.green << " " << m.blue);
    const std::uint32_t masks[3] = {m.red, m.green, m.blue};
    auto top = [&](int k) { return masks[k] >> shift_of(masks[k]); };
    // Black, white, and levels spread over each channel's range.
    auto level = [&](int x, int y, int k) -> std::uint32_t {
      if (x == 0) return 0;
      if (x == 1) return top(k);
      return static_cast<std::uint32_t>(x * 7 + y * 3 + k * 5) % (top(k) + 1);
    };
    const int width = 7, height = 3;  // odd: rows padded at 16 bits
    const Bytes file = encode_masked(m, width, height, level);
    TBitmap b;
    b.LoadFromMemory(file.data(), file.size());
    ASSERT_EQ(b.Width, width);
    ASSERT_EQ(b.Height, height);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        int c[3];
        for (int k = 0; k < 3; ++k) {
          c[k] = static_cast<int>(std::lround(level(x, y, k) * 255.0 / top(k)));
        }
        EXPECT_EQ(b.Pixel(x, y), platform::rgb(c[0], c[1], c[2]))
            << x << ", " << y;
      }
    }
    EXPECT_EQ(b.Pixel(0, 0), platform::clBlack);
    EXPECT_EQ(b.Pixel(1, 0), platform::rgb(255, 255, 255));
  }
  // Masks that are no channel: empty, with a gap, wider than 8 bits,
  // overlapping, or outside a 16-bit pixel.
  const Masks bad[] = {
      {32, true, 0, 0x0000FF00, 0x000000FF},
      {32, true, 0x00FF0000, 0x0000F0F0, 0x0000000F},
      {32, true, 0x3FF00000, 0x000FFC00, 0x000003FF},
      {32, true, 0x00FF0000, 0x00FF0000, 0x000000FF},
      {16, true, 0x001F0000, 0x03E0, 0x001F},
  };
  for (const Masks& m : bad) {
    expect_invalid(encode_masked(m, 2, 2, [](int, int, int) { return 0u; }),
                   "bad masks");
  }
}

TEST(BitmapWrite, SavesA24BitBottomUpFileThatReadsBack) {
  TBitmap b;
  b.Width = 7;
  b.Height = 5;
  for (int i = 0; i < 35; ++i)
    b.pixels.push_back(platform::rgb(i * 7, 255 - i, i));
  const Bytes file = b.SaveToMemory();
  // 7 pixels of 3 bytes pad to 24 bytes a row.
  ASSERT_EQ(file.size(), 54u + 24u * 5u);
  auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(file[at]) | file[at + 1] << 8 |
           file[at + 2] << 16 | static_cast<std::uint32_t>(file[at + 3]) << 24;
  };
  EXPECT_EQ(file[0], 'B');
  EXPECT_EQ(file[1], 'M');
  EXPECT_EQ(u32(2), file.size());
  EXPECT_EQ(u32(10), 54u);
  EXPECT_EQ(u32(14), 40u);
  EXPECT_EQ(u32(22), 5u);  // positive: bottom-up
  EXPECT_EQ(file[28], 24);
  // The bottom row comes first, blue green red.
  const TColor bottom_left = b.Pixel(0, 4);
  EXPECT_EQ(file[54], bottom_left & 255);
  EXPECT_EQ(file[56], bottom_left >> 16);

  TBitmap back;
  back.LoadFromMemory(file.data(), file.size());
  EXPECT_EQ(back.Width, 7);
  EXPECT_EQ(back.Height, 5);
  EXPECT_EQ(back.pixels, b.pixels);
}

TEST(BitmapFiles, ReadWriteAndTheMessagesOfFailure) {
  support::ScratchDir dir;
  TBitmap b;
  b.Width = 3;
  b.Height = 2;
  b.pixels = {1, 2, 3, 4, 5, 6};
  ASSERT_TRUE(b.SaveToFile("shot.bmp"));
  TBitmap back;
  back.LoadFromFile("shot.bmp");
  EXPECT_EQ(back.pixels, b.pixels);
  EXPECT_FALSE(b.SaveToFile("no-such-dir/shot.bmp"));

  std::filesystem::create_directory("a-directory.bmp");
  dir.write("notes.bmp", "not a picture");
  const Bytes fields =
      encode({24, false, 40, true}, 2, 2, {}, [](int, int) { return 0u; });
  dir.write("fields.bmp", std::string(fields.begin(), fields.end()));
  Bytes cut = b.SaveToMemory();
  cut.resize(cut.size() - 8);
  dir.write("cut.bmp", std::string(cut.begin(), cut.end()));
  struct Case {
    const char* file;
    std::string message;
    std::string detail;  // for standard error: the file and the reason
  };
  const Case cases[] = {
      {"numbers.bmp", "Cannot open file numbers.bmp", ""},
      {"a-directory.bmp", "Cannot open file a-directory.bmp", ""},
      {"notes.bmp", "Bitmap image is not valid",
       "notes.bmp: it is not a BMP picture"},
      {"fields.bmp", "Bitmap image is not valid",
       "fields.bmp: 24-bit pictures with bit fields are not read"},
      {"cut.bmp", "Bitmap image is not valid",
       "cut.bmp: the file ends before its last row of pixels"},
  };
  for (const Case& k : cases) {
    TBitmap t = b;
    try {
      t.LoadFromFile(k.file);
      ADD_FAILURE() << k.file << " accepted";
    } catch (const platform::EPlatformError& e) {
      EXPECT_EQ(e.what(), k.message);
      EXPECT_EQ(e.detail(), k.detail);
    }
    EXPECT_TRUE(t.Empty()) << k.file;
  }
}

// A file is read only as far as its picture goes, and whatever lies between
// the headers and the pixel rows is passed over: a 3 GB file (sparse past
// its picture) loads, and so does one whose rows begin a gigabyte in.
TEST(BitmapFiles, OnlyThePictureIsRead) {
  support::ScratchDir dir;
  TBitmap b;
  b.Width = 5;
  b.Height = 3;
  for (int k = 0; k < 15; ++k)
    b.pixels.push_back(platform::rgb(k, 2 * k, 3 * k));
  ASSERT_TRUE(b.SaveToFile("tail.bmp"));
  std::error_code grown;
  std::filesystem::resize_file("tail.bmp", std::uintmax_t{3} << 30, grown);
  ASSERT_FALSE(grown) << grown.message();

  Bytes gap = b.SaveToMemory();
  const Bytes rows(gap.begin() + 54, gap.end());
  constexpr std::uint32_t kAt = 1u << 30;
  gap.resize(54);
  set32(gap, 10, kAt);
  dir.write("gap.bmp", std::string(gap.begin(), gap.end()));
  {
    std::FILE* f = std::fopen("gap.bmp", "r+b");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(fseeko(f, kAt, SEEK_SET), 0);
    ASSERT_EQ(std::fwrite(rows.data(), 1, rows.size(), f), rows.size());
    std::fclose(f);
  }
  for (const char* name : {"tail.bmp", "gap.bmp"}) {
    SCOPED_TRACE(name);
    TBitmap back;
    back.LoadFromFile(name);
    EXPECT_EQ(back.Width, 5);
    EXPECT_EQ(back.pixels, b.pixels);
  }
}

}  // namespace
