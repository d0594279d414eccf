// The small helpers every handler uses: sound, the key queue and key query,
// and the random generator.
#include "game/form1.h"

namespace game {

void TForm1::stop_sound() { host.stop_sound(); }

// Stops what plays, then starts the image; a sound that failed to load at
// start-up only stops the old one.
void TForm1::play_sound(const platform::TMemoryStream* image) {
  host.stop_sound();
  if (image != nullptr && !image->Empty()) host.play_sound(*image);
}

void TForm1::flush_keys() { host.flush_keys(); }

void TForm1::copy_sprite(const platform::TRect& dest,
                         const platform::TRect& source) {
  if (sprites) Canvas.CopyRect(dest, *sprites, source);
}

bool TForm1::key_down(int vk) { return host.key_down(vk); }

// One 32-bit linear congruential generator for the whole program.
std::int32_t TForm1::Random(std::int32_t n) {
  ++random_calls;
  rand_seed = rand_seed * 134775813u + 1u;
  std::uint64_t product =
      static_cast<std::uint64_t>(rand_seed) * static_cast<std::uint32_t>(n);
  return static_cast<std::int32_t>(product >> 32);
}

}  // namespace game
