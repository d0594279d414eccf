#include "app/title_picture.h"

#include <cstddef>
#include <cstdint>

#include "platform/errors.h"

extern const std::uint8_t title_picture_bmp[];
extern const std::size_t title_picture_bmp_size;

namespace app {

const plat::TBitmap& title_picture() {
  static const plat::TBitmap picture = [] {
    plat::TBitmap b;
    try {
      b.LoadFromMemory(title_picture_bmp, title_picture_bmp_size);
    } catch (const plat::EPlatformError&) {
      b = plat::TBitmap{};
    }
    return b;
  }();
  return picture;
}

}  // namespace app
