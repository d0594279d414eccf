// The checker's model of play: every height the ship can hold from frame to
// frame, freely or at a person's pace on the steering keys, the fuel of a
// player who shoots every second tank, and the bob of a floater.
#pragma once

#include <bitset>
#include <vector>

#include "tools/check/cave.h"

namespace check {

using Heights = std::bitset<520>;

// The ship heights y (ship_y) at which none of the given probes meets
// anything in the frame with scroll position s.
Heights clear_heights(const View& v, const std::vector<int>& object_rows, int s,
                      const Probe* probes, int count);

struct Flight {
  bool through = true;
  int stuck_at = 0;  // the scroll position of the frame nobody survives
};

// For one frame: the heights the ship can be at and live, and the heights
// it may move up or down to.
struct FrameHeights {
  Heights alive, up_ok, down_ok;
};

// Every height the ship can hold from frame to frame, moving 2 pixels up or
// down or staying, from (50, 300) at scroll position `from` to `to`; with a
// trace, each frame's heights are kept.
Flight fly(const View& v, const std::vector<int>& object_rows, int from, int to,
           std::vector<FrameHeights>* trace = nullptr);

// Steering at a person's pace: the ship's vertical move (stay, up 2 or
// down 2 pixels a frame) is held at least `hold` frames before it changes.
// A state is the move held in the frame before and for how many frames,
// counted up to `hold`; each state keeps the heights the ship can be at.
enum Move { kStay, kUp, kDown, kMoves };

struct PacedFrame {
  std::vector<Heights> alive;  // by state: the heights alive in this frame
  Heights clear, up_ok, down_ok;
};

struct PacedFlight {
  bool through = true;
  int stuck_at = 0;  // the scroll position of the frame nobody survives
  std::vector<PacedFrame> trace;
};

// The even heights, the only ones the ship is ever at.
extern const Heights kEven;

// The paced flight from `from` to `to` with the steering held at least
// `hold` frames; with `keep_trace`, each frame's heights by state are kept.
PacedFlight fly_paced(const View& v, const std::vector<int>& object_rows,
                      int from, int to, int hold, bool keep_trace);

// Keeps in each frame of a paced flight only the heights from which the
// end can still be reached at that pace.
void keep_leading_on(std::vector<PacedFrame>& trace, int hold);

struct Fuel {
  bool dry = false;
  int dry_row = 0;
  int lowest = 495, lowest_row = 0, taken = 0;
};

// A player who destroys every second fuel tank in reach, each when it is
// just in front of the ship, over the frames with scroll positions from..to.
Fuel fuel_budget(const std::vector<int>& tank_rows, int from, int to);

struct FloaterBand {
  int low, high;
};

// The lowest and highest heights a floater of row R bobs between.
FloaterBand floater_band(const View& v, int R);

}  // namespace check
