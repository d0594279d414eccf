/*
 * Turns bytes into characters and back. Decoding reports how many bytes it used, and the prefix
 * count steps through a text by adding up those lengths. Inside the text a length is at least 1,
 * so that walk ends. Appending encodes by the size of the code alone.
 */
#include "platform/utf8.h"

namespace platform {

Utf8Char decode_utf8(std::string_view text, std::size_t i) {
  if (i >= text.size()) return {};
  const auto byte = [&](std::size_t k) {
    return static_cast<unsigned char>(text[k]);
  };
  const unsigned char b = byte(i);
  const Utf8Char lone{b, 1, false};
  std::size_t len = 0;
  char32_t code = 0, smallest = 0;
  if (b < 0x80) {
    return Utf8Char{b, 1, true};
  } else if (b >= 0xC2 && b <= 0xDF) {
    len = 2;
    code = b & 0x1Fu;
    smallest = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3;
    code = b & 0x0Fu;
    smallest = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4;
    code = b & 0x07u;
    smallest = 0x10000;
  } else {
    return lone;
  }
  // Since i is below the size here, the subtraction cannot wrap.
  if (len > text.size() - i) return lone;
  for (std::size_t k = 1; k < len; ++k) {
    const unsigned char c = byte(i + k);
    if ((c & 0xC0) != 0x80) return lone;
    // Six bits per continuation byte: E2 82 AC gives 0x2, 0x82, then 0x20AC.
    code = (code << 6) | (c & 0x3Fu);
  }
  // The lead byte alone does not rule these out: E0 80 80 gives 0, and F4 90 80 80 gives 0x110000.
  if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
    return lone;
  return Utf8Char{code, len, true};
}

std::size_t utf8_prefix_bytes(std::string_view text, std::size_t max_chars) {
  std::size_t i = 0;
  // A text with fewer characters yields its whole size.
  for (std::size_t chars = 0; chars < max_chars && i < text.size(); ++chars)
    i += decode_utf8(text, i).length;
  return i;
}

void append_utf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace platform
