// Text as the game holds it: UTF-8, read leniently. A byte that does not start
// a well-formed sequence (a stray continuation byte, a cut-off sequence, an
// overlong form, a surrogate or a value past U+10FFFF) stands for itself as
// one Latin-1 character, so any bytes at all are a text of characters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

struct Utf8Char {
  char32_t code = 0;         // the character, or the lone byte's value
  std::size_t length = 0;    // bytes it takes: 1..4; 0 only at the end
  bool well_formed = false;  // false for a byte that stands for itself
};

// The character that starts at byte `i` of `text` (length 0 at or past the
// end).
Utf8Char decode_utf8(std::string_view text, std::size_t i);

// The number of bytes that the first `max_chars` characters of `text` take.
std::size_t utf8_prefix_bytes(std::string_view text, std::size_t max_chars);

// Appends the UTF-8 form of `code` (which must be a code point, U+0000 ..
// U+10FFFF).
void append_utf8(std::string& out, char32_t code);

}  // namespace platform
