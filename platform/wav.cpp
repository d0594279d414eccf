// The sounds are played straight from the bytes of their files, so this
// reader only finds where the samples lie and what they are; it walks the
// RIFF chunks without ever trusting a size further than the image goes.
#include "platform/wav.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

std::uint32_t u16(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1])
                                                << 8;
}

std::uint32_t u32(const std::uint8_t* p) { return u16(p) | u16(p + 2) << 16; }

}  // namespace

bool ParseWav(const std::vector<std::uint8_t>& bytes, WavPcm& out) {
  const std::uint8_t* d = bytes.data();
  const std::size_t n = bytes.size();
  if (n < 12 || std::memcmp(d, "RIFF", 4) != 0 ||
      std::memcmp(d + 8, "WAVE", 4) != 0) {
    return false;
  }
  // The RIFF chunk ends where it says or where the image does, whichever
  // comes first.
  const std::size_t end = std::min<std::size_t>(n, std::size_t{8} + u32(d + 4));
  WavPcm found;
  bool have_format = false, have_data = false;
  std::size_t pos = 12;
  while (pos + 8 <= end && !(have_format && have_data)) {
    const std::uint8_t* chunk = d + pos;
    const std::size_t size = u32(chunk + 4);
    const std::size_t body = pos + 8;
    const std::size_t room = end - body;
    if (std::memcmp(chunk, "fmt ", 4) == 0 && !have_format) {
      // A format chunk must be whole: 16 bytes at least, inside the image.
      if (size < 16 || size > room) return false;
      const std::uint8_t* f = d + body;
      if (u16(f) != 1) return false;  // PCM only
      found.channels = static_cast<int>(u16(f + 2));
      found.sample_rate =
          static_cast<int>(std::min<std::uint32_t>(u32(f + 4), 0x7FFFFFFF));
      found.bits_per_sample = static_cast<int>(u16(f + 14));
      if (found.channels != 1 && found.channels != 2) return false;
      if (found.bits_per_sample != 8 && found.bits_per_sample != 16) {
        return false;
      }
      if (found.sample_rate < 1000 || found.sample_rate > 192000) return false;
      have_format = true;
    } else if (std::memcmp(chunk, "data", 4) == 0 && !have_data) {
      // A data chunk longer than the image is cut at its end.
      found.data = d + body;
      found.size = std::min(size, room);
      have_data = true;
    }
    // Chunks are padded to an even length; a size past the end stops the
    // walk.
    if (size > room) break;
    pos = body + size + (size & 1);
  }
  if (!have_format || !have_data) return false;
  const std::size_t frame = static_cast<std::size_t>(found.channels) *
                            static_cast<std::size_t>(found.bits_per_sample / 8);
  found.size -= found.size % frame;
  const std::size_t most = frame * static_cast<std::size_t>(found.sample_rate) *
                           static_cast<std::size_t>(kMostSoundSeconds);
  if (found.size > most) {
    found.size = most;
    found.cut = true;
  }
  out = found;
  return true;
}

}  // namespace platform
