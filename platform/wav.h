// Reading the in-memory WAV images the game plays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

// The longest sound played, in seconds: every sound of the game lasts a
// second or two, and a small file at a slow rate (a few kilobytes at 1 Hz)
// would otherwise hold hours of it, hundreds of megabytes once converted.
constexpr int kMostSoundSeconds = 30;

struct WavPcm {
  int channels = 0;         // 1 or 2
  int sample_rate = 0;      // samples per second
  int bits_per_sample = 0;  // 8 (unsigned) or 16 (signed little-endian)
  const std::uint8_t* data = nullptr;  // the samples, inside the image
  std::size_t size = 0;  // bytes of whole sample frames, clipped to the image
                         // and to kMostSoundSeconds
  bool cut = false;      // the sound was longer than kMostSoundSeconds
};

// True for a RIFF WAVE image with uncompressed PCM (format 1), 1 or 2
// channels, 8 or 16 bits and a rate of 1000..192000 Hz; `out` then points
// into `bytes`. Anything else (truncated, other formats, absurd sizes) is
// false and leaves `out` as it was. Never reads outside `bytes`.
bool ParseWav(const std::vector<std::uint8_t>& bytes, WavPcm& out);

}  // namespace platform
