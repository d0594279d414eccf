// The PNG writer of the window's screenshots: the checksums against their
// known values, and a picture read back from its file by the rules of the
// format (chunks, their CRCs, the zlib stream of stored blocks, the rows).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/png.h"

namespace {

// Writes a small generated picture to PNG bytes in memory and takes them apart again without an
// image library, after testing the two checksums on their own. The walk goes inward: chunks first,
// gathering the IDAT data, then the zlib stream's stored blocks, then the rows, which must match
// the source pixels. Each layer's lengths are asserted before its bytes are read, so a malformed
// file fails the test instead of reading past the end.
std::uint32_t be32(const std::vector<std::uint8_t>& b, std::size_t at) {
  // The cast comes before the shift because a top byte of 0x80 or more, shifted by 24, does not
  // fit an int.
  return static_cast<std::uint32_t>(b[at]) << 24 | b[at + 1] << 16 |
         b[at + 2] << 8 | b[at + 3];
}

TEST(Png, ChecksumsAreTheKnownOnes) {
  const std::string nine = "123456789";
  const auto* p = reinterpret_cast<const std::uint8_t*>(nine.data());
  EXPECT_EQ(platform::crc32(p, nine.size()), 0xCBF43926u);
  const std::string wiki = "Wikipedia";
  EXPECT_EQ(
      platform::adler32(reinterpret_cast<const std::uint8_t*>(wiki.data()),
                        wiki.size()),
      0x11E60398u);
}

TEST(Png, APictureReadsBackFromItsChunks) {
  // Wide enough that its rows take more than one stored block.
  const int w = 300, h = 90, pitch = 301;
  std::vector<platform::TColor> pixels(static_cast<std::size_t>(pitch) * h);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    // Neighbouring pixels differ (0, then 0x3779B1), so a shifted row or swapped channel shows.
    // The spare pixel at each row's end is filled too, and would show if the writer ignored the
    // pitch.
    pixels[i] = static_cast<platform::TColor>((i * 2654435761u) & 0xFFFFFF);
  }
  const std::vector<std::uint8_t> png =
      platform::encode_png(pixels.data(), w, h, pitch);
  const std::vector<std::uint8_t> signature = {0x89, 'P',  'N',  'G',
                                               '\r', '\n', 0x1A, '\n'};
  ASSERT_GT(png.size(), 8u);
  EXPECT_TRUE(std::equal(signature.begin(), signature.end(), png.begin()));

  std::vector<std::string> types;
  std::vector<std::uint8_t> idat;
  std::size_t at = 8;
  // A chunk is 12 bytes besides its data: length, type and CRC, four each. The CRC covers type and
  // data but not the length, hence len + 4.
  while (at + 12 <= png.size()) {
    const std::uint32_t len = be32(png, at);
    ASSERT_LE(at + 12 + len, png.size());
    const std::string type(png.begin() + at + 4, png.begin() + at + 8);
    types.push_back(type);
    EXPECT_EQ(platform::crc32(png.data() + at + 4, len + 4),
              be32(png, at + 8 + len))
        << type;
    if (type == "IHDR") {
      EXPECT_EQ(be32(png, at + 8), static_cast<std::uint32_t>(w));
      EXPECT_EQ(be32(png, at + 12), static_cast<std::uint32_t>(h));
      EXPECT_EQ(png[at + 16], 8);  // bits
      EXPECT_EQ(png[at + 17], 2);  // RGB
    }
    if (type == "IDAT") {
      idat.insert(idat.end(), png.begin() + at + 8, png.begin() + at + 8 + len);
    }
    at += 12 + len;
  }
  EXPECT_EQ(at, png.size());
  EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));

  // The zlib stream: its header, stored blocks, the Adler-32 of the rows.
  ASSERT_GE(idat.size(), 6u);
  EXPECT_EQ((idat[0] * 256 + idat[1]) % 31, 0);
  std::vector<std::uint8_t> raw;
  std::size_t z = 2;
  for (bool last = false; !last;) {
    ASSERT_LE(z + 5, idat.size());
    last = (idat[z] & 1) != 0;
    // Bits above the last-block flag hold the block type, 0 for stored, and padding.
    EXPECT_EQ(idat[z] >> 1, 0) << "not a stored block";
    // Block lengths are little-endian, unlike the chunk fields. The 81090 raw bytes exceed the
    // 65535 one block can hold.
    const unsigned n = idat[z + 1] | idat[z + 2] << 8;
    const unsigned not_n = idat[z + 3] | idat[z + 4] << 8;
    EXPECT_EQ(n ^ not_n, 0xFFFFu);
    ASSERT_LE(z + 5 + n, idat.size());
    raw.insert(raw.end(), idat.begin() + z + 5, idat.begin() + z + 5 + n);
    z += 5 + n;
  }
  ASSERT_EQ(z + 4, idat.size());
  EXPECT_EQ(platform::adler32(raw.data(), raw.size()), be32(idat, z));
  ASSERT_EQ(raw.size(), static_cast<std::size_t>(h) * (1 + 3 * w));
  int off = 0;
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* row =
        raw.data() + static_cast<std::size_t>(y) * (1 + 3 * w);
    EXPECT_EQ(row[0], 0);  // no filter
    for (int x = 0; x < w; ++x) {
      const platform::TColor c =
          pixels[static_cast<std::size_t>(y) * pitch + x];
      // Mismatches are counted so that a broken picture gives one failure, not thousands.
      off += row[1 + 3 * x] != (c >> 16 & 0xFF) ||
             row[2 + 3 * x] != (c >> 8 & 0xFF) || row[3 + 3 * x] != (c & 0xFF);
    }
  }
  EXPECT_EQ(off, 0);
}

}  // namespace
