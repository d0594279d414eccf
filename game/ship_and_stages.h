// The fixed numbers of the ship and the stages that the tools need too: the
// ship's collision probes and move limits, and the rows where the stages
// start. The game plays by these; the simulator's helpers,
// the search and the cave tools read them from here instead of keeping
// copies that could drift.
#pragma once

#include <array>
#include <cstdint>

#include "game/coords.h"

namespace game {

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

// The first scroll position of each stage 1..6 (element 0 unused), as every
// game start fills `stage_start`.
constexpr std::array<std::int32_t, 7> kStageStarts = {0,    1,     3001, 5501,
                                                      8001, 11001, 13301};

}  // namespace game
