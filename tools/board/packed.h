// Recordings as the store keeps them: compressed with zlib (a recording's
// key lines are a few kinds of line over and over, some twenty to one).
#pragma once

#include <optional>
#include <string>

namespace board {

std::string pack(const std::string& text);
// The text again; none when `packed` is not what pack() makes.
std::optional<std::string> unpack(const std::string& packed);

}  // namespace board
