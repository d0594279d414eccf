// The landscape generator: builds the 15001 rows of "scape.txt" from a fixed
// seed with integer arithmetic only, so the same bytes come out everywhere.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace landscape {

struct Row {
  std::int32_t ground = 0;  // height of the ground above the bottom edge
  std::int32_t roof = 0;    // depth of the roof below y = 50, 0 for none
  std::int32_t code = 0;    // the object standing at this row
  std::int32_t height = 0;  // the object's foot height
};

constexpr int kRowCount = 15001;

// The whole strip: element k - 1 is row k.
std::vector<Row> generate();

// The file text: one line of four numbers per row, each ended by CR LF.
std::string to_text(const std::vector<Row>& rows);

// Writes the generated file; false with a message when it cannot be written.
bool write_file(const std::string& path, std::string& error);

}  // namespace landscape
