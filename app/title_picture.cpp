#include "app/title_picture.h"

#include <cstddef>
#include <cstdint>

#include "platform/errors.h"

extern const std::uint8_t title_picture_bmp[];
extern const std::size_t title_picture_bmp_size;

namespace app {

const platform::TBitmap& title_picture() {
  static const platform::TBitmap picture = [] {
    platform::TBitmap b;
    try {
      b.LoadFromMemory(title_picture_bmp, title_picture_bmp_size);
    } catch (const platform::EPlatformError&) {
      b = platform::TBitmap{};
    }
    return b;
  }();
  return picture;
}

}  // namespace app
