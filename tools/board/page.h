// The board page at / (its markup, script and style) and the API's
// description, as files of tools/board/page/ built into the server.
#pragma once

#include <string_view>

namespace board {

std::string_view board_html();
std::string_view board_script();
std::string_view board_style();
// The OpenAPI 3 document of the board's API, served at /api/openapi.json.
std::string_view openapi_document();

}  // namespace board
