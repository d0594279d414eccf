// How the ship flies: its collision probes, its steps and the limits of its
// moves. The game plays by these; the search reads them from here instead
// of keeping copies that could drift.
#pragma once

#include <array>
#include <cstdint>

namespace game {

// A probe point: where a pixel of the window is read, relative to the
// ship's place here, to a shot's or a bomb's in shots.cpp.
struct Offset {
  std::int32_t dx, dy;
};

// The probe points around the ship, relative to (ship_x, ship_y), just
// outside the hull: the nose, the underside from front to tail, then the top
// from front to tail. Every frame reads all of them, in this order.
constexpr std::array<Offset, 19> kShipProbes = {{
    {65, 25}, {62, 30}, {55, 30}, {50, 30}, {45, 30}, {40, 30}, {35, 32},
    {30, 32}, {25, 30}, {20, 30}, {15, 30}, {10, 34}, {5, 37},  {1, 37},
    {50, 17}, {40, 17}, {30, 15}, {20, 13}, {10, 13},
}};

// Where the up and down moves look after they have moved.
constexpr Offset kUpProbe = {10, 13};
constexpr Offset kDownProbe = {10, 36};

// The moves: 4 pixels back while ship_x >= kBackLimit, 4 forward while
// ship_x < kForwardLimit, 2 up while ship_y > kTopLimit, 2 down always.
constexpr std::int32_t kSideStep = 4;
constexpr std::int32_t kClimbStep = 2;
constexpr std::int32_t kBackLimit = 7;
constexpr std::int32_t kForwardLimit = 350;
constexpr std::int32_t kTopLimit = 50;

}  // namespace game
