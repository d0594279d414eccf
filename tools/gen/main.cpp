// Writes the game's pictures, sounds, icons and font. From the repository
// root:
//   skarvel-gen data app/title.bmp sdl/icon.bmp platform/font.bin
#include <cstdio>
#include <string>

#include "tools/gen/assets.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr,
                 "usage: skarvel-gen OUT_DATA_DIR OUT_TITLE_FILE "
                 "OUT_ICON_FILE OUT_FONT_FILE\n");
    return 2;
  }
  std::string error;
  if (!gen::write_assets(argv[1], argv[2], argv[3], argv[4], error)) {
    std::fprintf(stderr, "skarvel-gen: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
