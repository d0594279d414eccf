// The window's sound path on arbitrary bytes: what SdlAudio::play does with
// a sound file's image before it queues it, without a device.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/targets.h"
#include "sdl/host.h"

namespace fuzz {

void sound(const std::uint8_t* data, std::size_t size) {
  // The format the window asks for, and others a device may give instead
  // (it may change the rate and the number of channels): one picked by the
  // input's length, so that the inputs stay plain WAV files.
  const sdl::SoundFormat wanted = sdl::wanted_sound_format();
  const sdl::SoundFormat formats[] = {
      wanted,
      {48000, 2, wanted.format},
      {22050, 1, wanted.format},
      {96000, 6, wanted.format},
  };
  const sdl::SoundFormat& to = formats[size % 4];
  const std::vector<std::uint8_t> wav(data, data + size);
  const sdl::ConvertedSound c = sdl::convert_sound(wav, to);
  check(c.size == size, "the image's size kept");
  check(c.why.empty() || c.samples.empty(), "a refused sound has no samples");
  check(!c.cut || c.why.empty(), "a cut sound is a sound");
  check(c.samples.size() <= sdl::kMostConverted, "at most the cap kept");
  // Whole frames of the device's format (the low byte of SDL's format value
  // is its sample's bits).
  const std::size_t frame = static_cast<std::size_t>(to.format & 0xFF) / 8 *
                            static_cast<std::size_t>(to.channels);
  check(c.samples.size() % frame == 0, "whole frames");
}

}  // namespace fuzz
