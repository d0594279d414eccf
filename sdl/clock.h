// The window's clock: microseconds of the steady clock, for the notices, the
// table's grace and the pace of presents (the game's own clock is SDL's
// milliseconds).
#pragma once

#include <chrono>
#include <cstdint>

namespace sdl {

inline std::uint64_t now_us() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(
          std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

}  // namespace sdl
