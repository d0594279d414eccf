// Byte images of the file formats the generator writes: uncompressed BMP
// (24-bit colour, 4-bit with a palette, 32-bit with alpha), PNG (8-bit RGBA)
// and 16-bit mono PCM WAVE.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/canvas.h"

namespace gen {

// A 24-bit bottom-up BMP of the bitmap (rows padded to 4 bytes).
std::vector<std::uint8_t> bmp24(const platform::TBitmap& picture);

// A 4-bit bottom-up BMP: `indices` holds width * height palette indices
// (0..15), row by row from the top.
std::vector<std::uint8_t> bmp4(int width, int height,
                               const std::vector<std::uint8_t>& indices,
                               const std::array<platform::TColor, 16>& palette);

// A picture with an alpha channel: pixels 0xAARRGGBB, row by row from the
// top; alpha 0 is fully transparent.
struct AlphaPicture {
  int width = 0, height = 0;
  std::vector<std::uint32_t> argb;
};

// A 32-bit bottom-up BMP with an alpha channel (BITMAPV4HEADER with bit
// masks), which SDL reads with its transparency.
std::vector<std::uint8_t> bmp32(const AlphaPicture& picture);

// A PNG of the picture: 8-bit RGBA, not interlaced, one IDAT chunk of zlib
// data compressed with the fixed Huffman codes of deflate. The same picture
// always gives the same bytes.
std::vector<std::uint8_t> png_rgba(const AlphaPicture& picture);

// A RIFF WAVE image: PCM, mono, 16-bit signed, at `rate` samples per second.
std::vector<std::uint8_t> wav16(const std::vector<std::int16_t>& samples,
                                int rate);

}  // namespace gen
