/*
 * Hands out the board's page files and API description as views over byte arrays linked into the
 * program, without copying.
 */
#include "tools/board/page.h"

#include <cstddef>
#include <cstdint>

// A const at namespace scope is internal by default, so the definitions need external linkage too.
extern const std::uint8_t board_page_html[];
extern const std::size_t board_page_html_size;
extern const std::uint8_t board_page_js[];
extern const std::size_t board_page_js_size;
extern const std::uint8_t board_page_css[];
extern const std::size_t board_page_css_size;
extern const std::uint8_t board_openapi_json[];
extern const std::size_t board_openapi_json_size;

namespace board {

namespace {

std::string_view text(const std::uint8_t* bytes, std::size_t size) {
  // The length comes from the size constant, so no terminating zero is needed.
  return {reinterpret_cast<const char*>(bytes), size};
}

}  // namespace

std::string_view board_html() {
  return text(board_page_html, board_page_html_size);
}
std::string_view board_script() {
  return text(board_page_js, board_page_js_size);
}
std::string_view board_style() {
  return text(board_page_css, board_page_css_size);
}
std::string_view openapi_document() {
  return text(board_openapi_json, board_openapi_json_size);
}

}  // namespace board
