// The arithmetic of the game's 32-bit numbers. Landscape heights and object
// heights are unchecked 32-bit numbers, so the rectangles built from them
// are worked out in 64 bits and clamped back into the canvas's 32-bit range
// (the canvas clips to the surface anyway, and the clamp keeps every pixel
// that lies on it); the counters and places add with 32-bit wrap-around.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/canvas.h"

namespace game {

inline std::int32_t clamp32(std::int64_t v) {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

inline platform::TRect rect64(std::int64_t l, std::int64_t t, std::int64_t r,
                              std::int64_t b) {
  return platform::Rect(clamp32(l), clamp32(t), clamp32(r), clamp32(b));
}

inline void fill64(platform::TCanvas& c, std::int64_t l, std::int64_t t,
                   std::int64_t r, std::int64_t b) {
  c.FillRect(rect64(l, t, r, b));
}

// a + d with 32-bit wrap-around, like the registers the counters live in.
inline std::int32_t wrap_add(std::int32_t a, std::int32_t d) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) +
                                   static_cast<std::uint32_t>(d));
}

}  // namespace game
