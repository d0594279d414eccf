// Pictures written as PNG files, for the window's screenshots: 8-bit RGB,
// the image data in stored (uncompressed) deflate blocks, so that no
// compression library is needed and every viewer reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/canvas.h"

namespace platform {

// The PNG file of a picture of `width` x `height` pixels (0x00RRGGBB, rows
// `pitch` pixels apart, top row first).
std::vector<std::uint8_t> encode_png(const TColor* pixels, int width,
                                     int height, int pitch);

// The CRC-32 of PNG chunks (and of zip and gzip), and zlib's Adler-32.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size,
                    std::uint32_t crc = 0);
std::uint32_t adler32(const std::uint8_t* data, std::size_t size,
                      std::uint32_t adler = 1);

}  // namespace platform
