// The board page at /: its HTML, its script and its style, built into the
// program (page.cpp). The script fills the table from the API with text
// nodes only, so a name is never read as HTML.
#pragma once

namespace board {

extern const char* const kBoardHtml;
extern const char* const kBoardScript;
extern const char* const kBoardStyle;

}  // namespace board
