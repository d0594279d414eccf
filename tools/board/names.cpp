#include "tools/board/names.h"

#include <utf8proc.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace board {

namespace {

// The next code point of `text` at `at` (moved past it): a valid UTF-8
// sequence, else -1 for one byte.
utf8proc_int32_t next_code(std::string_view text, std::size_t& at) {
  utf8proc_int32_t c = -1;
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data() + at);
  const utf8proc_ssize_t n =
      utf8proc_iterate(p, static_cast<utf8proc_ssize_t>(text.size() - at), &c);
  if (n <= 0) {
    ++at;
    return -1;
  }
  at += static_cast<std::size_t>(n);
  return c;
}

void put_code(std::string& out, utf8proc_int32_t c) {
  utf8proc_uint8_t buf[4];
  const utf8proc_ssize_t n = utf8proc_encode_char(c, buf);
  out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
}

bool unseen(utf8proc_int32_t c) {
  switch (utf8proc_category(c)) {
    case UTF8PROC_CATEGORY_CC:  // control bytes
    case UTF8PROC_CATEGORY_CF:  // format: bidi controls, zero-width, BOM
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
    case UTF8PROC_CATEGORY_CS:
    case UTF8PROC_CATEGORY_CO:  // private use: no font draws it the same
    case UTF8PROC_CATEGORY_CN:  // unassigned
      return true;
    default:
      // Default-ignorable characters outside Cf (variation selectors, the
      // Hangul fillers) draw nothing either.
      return (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF) ||
             c == 0x115F || c == 0x1160 || c == 0x3164 || c == 0xFFA0;
  }
}

bool combining(utf8proc_int32_t c) {
  const utf8proc_category_t k = utf8proc_category(c);
  return k == UTF8PROC_CATEGORY_MN || k == UTF8PROC_CATEGORY_MC ||
         k == UTF8PROC_CATEGORY_ME;
}

std::string normalized(const std::string& text, bool composed_form) {
  const auto* in = reinterpret_cast<const utf8proc_uint8_t*>(text.c_str());
  utf8proc_uint8_t* composed =
      composed_form ? utf8proc_NFC(in) : utf8proc_NFD(in);
  if (composed == nullptr) return text;
  std::string out(reinterpret_cast<const char*>(composed));
  std::free(composed);
  return out;
}

}  // namespace

std::string clean_name(std::string_view name) {
  // Bytes to characters, the unseen ones left out.
  std::string kept;
  for (std::size_t at = 0; at < name.size();) {
    utf8proc_int32_t c = next_code(name, at);
    if (c < 0) c = static_cast<unsigned char>(name[at - 1]);  // Latin-1
    if (unseen(c)) continue;
    if (utf8proc_category(c) == UTF8PROC_CATEGORY_ZS) c = ' ';
    put_code(kept, c);
  }
  // Taken apart, at most two marks on a letter (a mark with no letter
  // before it counts on an empty one), and composed.
  const std::string composed = normalized(kept, false);
  std::string marked;
  int marks = 0;
  for (std::size_t at = 0; at < composed.size();) {
    const utf8proc_int32_t c = next_code(composed, at);
    if (combining(c)) {
      if (++marks > 2) continue;
    } else {
      marks = 0;
    }
    put_code(marked, c);
  }
  std::string out = normalized(marked, true);
  const std::size_t first = out.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  out = out.substr(first, out.find_last_not_of(' ') - first + 1);
  // The length in characters.
  std::size_t at = 0, count = 0;
  while (at < out.size() && count < kNameCharacters) {
    next_code(out, at);
    ++count;
  }
  out.resize(at);
  // A cut may leave a trailing space.
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string visible_bytes(std::string_view text) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t from = at;
    const utf8proc_int32_t c = next_code(text, at);
    const bool shown = c >= 0 && c != 0x7F && c >= 0x20 &&
                       utf8proc_category(c) != UTF8PROC_CATEGORY_CC &&
                       utf8proc_category(c) != UTF8PROC_CATEGORY_CF &&
                       utf8proc_category(c) != UTF8PROC_CATEGORY_ZL &&
                       utf8proc_category(c) != UTF8PROC_CATEGORY_ZP;
    if (shown) {
      out.append(text.substr(from, at - from));
      continue;
    }
    for (std::size_t k = from; k < at; ++k) {
      const auto b = static_cast<unsigned char>(text[k]);
      out += "\\x";
      out += hex[b >> 4];
      out += hex[b & 15];
    }
  }
  return out;
}

std::size_t characters(std::string_view text) {
  std::size_t at = 0, count = 0;
  while (at < text.size()) {
    next_code(text, at);
    ++count;
  }
  return count;
}

}  // namespace board
