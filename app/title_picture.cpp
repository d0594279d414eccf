/*
 * Keeps one decoded picture in a function-local static that reading and release share, so a
 * release empties it for every holder of the reference and no later call decodes it again.
 */
#include "app/title_picture.h"

#include <cstddef>
#include <cstdint>

#include "platform/errors.h"

extern const std::uint8_t title_picture_bmp[];
extern const std::size_t title_picture_bmp_size;

namespace app {

namespace {

platform::TBitmap& held() {
  static platform::TBitmap picture = [] {
    platform::TBitmap b;
    try {
      b.LoadFromMemory(title_picture_bmp, title_picture_bmp_size,
                       kTitleShownWidth, kTitleShownHeight);
    } catch (const platform::EPlatformError&) {
      b = platform::TBitmap{};
    }
    return b;
  }();
  return picture;
}

}  // namespace

const platform::TBitmap& title_picture() { return held(); }

// Called before any use, this decodes the picture first and then empties it.
void release_title_picture() { held() = platform::TBitmap{}; }

}  // namespace app
