// Byte images of the file formats the generator writes: uncompressed BMP
// (24-bit colour and 4-bit with a palette) and 16-bit mono PCM WAVE.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/canvas.h"

namespace gen {

// A 24-bit bottom-up BMP of the bitmap (rows padded to 4 bytes).
std::vector<std::uint8_t> bmp24(const plat::TBitmap& picture);

// A 4-bit bottom-up BMP: `indices` holds width * height palette indices
// (0..15), row by row from the top.
std::vector<std::uint8_t> bmp4(int width, int height,
                               const std::vector<std::uint8_t>& indices,
                               const std::array<plat::TColor, 16>& palette);

// A RIFF WAVE image: PCM, mono, 16-bit signed, at `rate` samples per second.
std::vector<std::uint8_t> wav16(const std::vector<std::int16_t>& samples,
                                int rate);

}  // namespace gen
