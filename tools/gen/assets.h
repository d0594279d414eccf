// Every file the generator makes, as bytes, and writing them out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gen {

struct GeneratedFile {
  // The path below the data folder ("sprites2.bmp", "icons/skarvel-16.png");
  // "title" for the title picture, "icon" for the window's icon, "font" for
  // the built-in font.
  std::string name;
  std::vector<std::uint8_t> bytes;
};

// The data files in the order the game loads them, then the title picture
// (named "title"), the window's icon (named "icon"), the desktop icons
// ("icons/skarvel-N.png" for each size N) and the font (named "font").
std::vector<GeneratedFile> generate_assets();

// Writes the data files and the desktop icons into `data_dir` (making its
// "icons" folder), the title picture to `title_file`, the window's icon to
// `icon_file` and the font to `font_file`. On failure returns false with a
// message in `error`.
bool write_assets(const std::string& data_dir, const std::string& title_file,
                  const std::string& icon_file, const std::string& font_file,
                  std::string& error);

}  // namespace gen
