// Every file the generator makes, as bytes, and writing them out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gen {

struct GeneratedFile {
  std::string name;  // bare file name ("sprites2.bmp"); "title" for the title
  std::vector<std::uint8_t> bytes;
};

// The data files in the order the game loads them, then the title picture
// (named "title").
std::vector<GeneratedFile> generate_assets();

// Writes the data files into `data_dir` and the title picture to
// `title_file`. On failure returns false with a message in `error`.
bool write_assets(const std::string& data_dir, const std::string& title_file,
                  std::string& error);

}  // namespace gen
