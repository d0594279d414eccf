/*
 * Turns a string of decimal digits into a bounded count, refusing a value above the limit rather
 * than clamping it.
 */
#include "platform/numbers.h"

#include <charconv>

namespace platform {

std::optional<std::int64_t> parse_count(const std::string& text,
                                        std::int64_t max) {
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    // Needed because from_chars alone would accept a leading minus.
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v > max) {
    return std::nullopt;
  }
  return v;
}

}  // namespace platform
