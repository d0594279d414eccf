// The checker's own picture of the cave: where the stages start, where the
// ship is and where its probes look, and what the screen holds at a column
// in a frame. Only the checker's files read it.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "tools/check/check.h"

namespace check {

// The stage starts, the ship's start place and its probes are written out
// here again on purpose rather than taken from the game's own tables: the
// checker is an independent witness of what the game does, and a slip in
// those tables must show up as a disagreement, not be copied into both.
inline constexpr int kStart[] = {0, 1, 3001, 5501, 8001, 11001, 13301};
inline constexpr int kLastShown = 14462;  // the highest row the game ever reads
inline constexpr int kStageSixEnd =
    14301;  // the last scroll position of stage 6
inline constexpr int kRepeatShift = 1001;  // stage 6 flown again from row 13301
inline constexpr int kShipX = 50, kShipY = 300;

struct Probe {
  int dx, dy;
};
inline constexpr Probe kProbes[] = {
    {65, 25}, {62, 30}, {55, 30}, {50, 30}, {45, 30}, {40, 30}, {35, 32},
    {30, 32}, {25, 30}, {20, 30}, {15, 30}, {10, 34}, {5, 37},  {1, 37},
    {50, 17}, {40, 17}, {30, 15}, {20, 13}, {10, 13}};
inline constexpr Probe kProbeUp{10, 13}, kProbeDown{10, 36};

inline std::string at_row(int r) { return "row " + std::to_string(r) + ": "; }

class View {
 public:
  explicit View(const std::vector<Row>& rows) : rows_(rows) {}
  const Row& operator[](int k) const {
    static const Row kNothing{};
    if (k < 1 || k > static_cast<int>(rows_.size())) return kNothing;
    return rows_[static_cast<std::size_t>(k - 1)];
  }
  int g(int k) const { return (*this)[k].ground; }
  int roof(int k) const { return (*this)[k].roof; }

 private:
  const std::vector<Row>& rows_;
};

inline int stage_of(int r) {
  int st = 1;
  while (st < 6 && r >= kStart[st + 1]) ++st;
  return st;
}

// The last scroll position of a stage: the frame after it starts the next.
inline int stage_end(int st) {
  return st < 6 ? kStart[st + 1] - 1 : kStageSixEnd;
}

inline bool standing(int code) {
  return code == 10 || code == 20 || code == 50;
}

inline const char* object_name(int code) {
  switch (code) {
    case 10:
      return "target";
    case 20:
      return "fuel tank";
    case 30:
      return "rocket";
    case 40:
    case 41:
      return "floater";
    case 50:
      return "base";
  }
  return "object";
}

// What the screen holds when a frame's probes read it: column j shows row
// s + j + 1, where s is the scroll position before the frame's advance. The
// ground is taken as solid from the top of its rim (or of the white step
// piece the next row paints into this column) down; the roof from the top
// of the window down to the bottom of its rim or step piece.
inline int ground_top(const View& v, int s, int j) {
  int r = s + j + 1;
  return 509 - std::max(v.g(r), v.g(r + 1));
}
inline int roof_bottom(const View& v, int s, int j) {
  int r = s + j + 1;
  int depth = std::max(v.roof(r), v.roof(r + 1));
  return depth > 0 ? depth + 52 : -1;
}

// The picture of a standing object or a rocket on its pad, as the previous
// frame drew it (its copy of the frame before included, one column right).
struct Box {
  int left, right, top, bottom;
};
inline bool picture(const Row& o, int R, int s, Box& box) {
  int i = R - s - 1;
  if (i < 1 || i > 160) return false;
  if (standing(o.code)) {
    box = {4 * i - 54, 4 * i + 3, 477 - o.height, 509 - o.height};
    return true;
  }
  if (o.code == 30) {
    box = {4 * i - 27, 4 * i + 3, 466 - o.height, 509 - o.height};
    return true;
  }
  return false;
}

}  // namespace check
