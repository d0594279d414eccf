// Every file the generator makes, as bytes, and writing them out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gen {

struct GeneratedFile {
  // Bare file name ("sprites2.bmp"); "title" for the title picture, "font"
  // for the built-in font.
  std::string name;
  std::vector<std::uint8_t> bytes;
};

// The data files in the order the game loads them, then the title picture
// (named "title") and the font (named "font").
std::vector<GeneratedFile> generate_assets();

// Writes the data files into `data_dir`, the title picture to `title_file`
// and the font to `font_file`. On failure returns false with a message in
// `error`.
bool write_assets(const std::string& data_dir, const std::string& title_file,
                  const std::string& font_file, std::string& error);

}  // namespace gen
