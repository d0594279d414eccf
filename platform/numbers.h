// Numbers read from text: settings, the command line, key scripts and the
// kept hall of fame all take plain decimal counts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// A plain decimal number 0..max, nothing else around it (no sign, no
// blanks); nullopt otherwise.
std::optional<std::int64_t> parse_count(const std::string& text,
                                        std::int64_t max);

}  // namespace platform
