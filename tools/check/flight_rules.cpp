// The rules that fly the ship: a way through every stage and the whole run,
// at a person's pace too, what can be shot on the way, and the fuel.
#include <algorithm>
#include <string>

#include "tools/check/rules.h"

namespace check {

void Checker::paths() {
  stage_tanks_.assign(7, {});
  paces_.assign(7, {});
  shootable_.assign(7, {0, 0, 0, 0});
  for (int st = 1; st <= 6; ++st) {
    std::vector<FrameHeights> trace;
    Flight f = fly(v_, object_rows_, kStart[st], stage_end(st), &trace);
    if (!f.through) {
      fail(at_row(f.stuck_at + 29) + "no height lets the ship through in " +
           "stage " + std::to_string(st) + " (flying from the stage start, " +
           "every way is blocked at scroll position " +
           std::to_string(f.stuck_at) + ")");
      continue;
    }
    shootable_in(trace, kStart[st], stage_end(st), stage_tanks_[st],
                 &shootable_[static_cast<std::size_t>(st)]);
    for (int hold : {options_.steer_hold, options_.beginner_hold}) {
      paces_[static_cast<std::size_t>(st)].push_back(
          pace_in(st, hold, hold == options_.steer_hold));
    }
  }
  std::vector<FrameHeights> trace;
  Flight whole = fly(v_, object_rows_, 1, kStageSixEnd, &trace);
  if (!whole.through) {
    fail(at_row(whole.stuck_at + 29) + "no height lets the ship through on " +
         "the flight from row 1 (blocked at scroll position " +
         std::to_string(whole.stuck_at) + ")");
    return;
  }
  shootable_in(trace, 1, kStageSixEnd, run_tanks_, nullptr);
  flown_ = true;
  const PacedFlight paced =
      fly_paced(v_, object_rows_, 1, kStageSixEnd, options_.steer_hold, false);
  if (!paced.through) {
    fail(at_row(paced.stuck_at + 29) + "no height lets the ship through " +
         "on the flight from row 1 with the steering held " +
         std::to_string(options_.steer_hold) + " frames or more (blocked " +
         "at scroll position " + std::to_string(paced.stuck_at) + ")");
  }
}

// The stage flown from its start at a pace; with `required`, a stage that
// cannot be flown so fails.
PaceFigures Checker::pace_in(int st, int hold, bool required) {
  PaceFigures p;
  p.steer_hold = hold;
  PacedFlight f =
      fly_paced(v_, object_rows_, kStart[st], stage_end(st), hold, true);
  p.through = f.through;
  if (!f.through) {
    p.stuck_at = f.stuck_at;
    if (required) {
      fail(at_row(f.stuck_at + 29) + "no height lets the ship through in " +
           "stage " + std::to_string(st) + " with the steering held " +
           std::to_string(hold) + " frames or more (every way is blocked " +
           "at scroll position " + std::to_string(f.stuck_at) + ")");
    }
    return p;
  }
  // The tightest place is where the fewest heights lead on to the end,
  // wherever the ship came from: every height clear in every state.
  for (PacedFrame& h : f.trace) {
    for (Heights& a : h.alive) a = h.clear;
  }
  keep_leading_on(f.trace, hold);
  p.heights = 1 << 20;
  for (std::size_t n = 0; n < f.trace.size(); ++n) {
    Heights any;
    for (const Heights& h : f.trace[n].alive) any |= h;
    // The ship is always at an even height.
    any &= kEven;
    const int count = static_cast<int>(any.count());
    if (count >= p.heights) continue;
    p.heights = count;
    p.tightest_at = kStart[st] + static_cast<int>(n);
    p.lowest_y = 0;
    while (!any.test(static_cast<std::size_t>(p.lowest_y))) ++p.lowest_y;
    p.highest_y = 519;
    while (!any.test(static_cast<std::size_t>(p.highest_y))) --p.highest_y;
  }
  p.why = tightest_why(p.tightest_at, hold);
  return p;
}

// What the cave does under the ship in the frames it must hold its move
// after scroll position s: the rows from its tail to its nose then and
// `hold` frames later.
std::string Checker::tightest_why(int s, int hold) {
  const int a = s + 13, b = s + 29 + hold;
  int gap = 1 << 20, gap_row = a;
  for (int k = a; k <= b; ++k) {
    const int g = 456 - std::max(v_.g(k), v_.g(k + 1)) -
                  std::max(v_.roof(k), v_.roof(k + 1));
    if (gap > g) {
      gap = g;
      gap_row = k;
    }
  }
  auto change = [](int from, int to) {
    return to > from   ? "rises " + std::to_string(to - from) + " px"
           : to < from ? "falls " + std::to_string(from - to) + " px"
                       : std::string("stays level");
  };
  std::string why = "over rows " + std::to_string(a) + ".." +
                    std::to_string(b) + " the ground " +
                    change(v_.g(a), v_.g(b));
  if (v_.roof(a) > 0 || v_.roof(b) > 0) {
    // A roof that grows deeper comes down towards the ground.
    why += ", the roof " + change(-v_.roof(a), -v_.roof(b));
  }
  why += ", the gap " + std::to_string(gap) + " px at its narrowest (row " +
         std::to_string(gap_row) + ")";
  for (int R : object_rows_) {
    if (R > a && R <= b + 14) {
      why += ", a " + std::string(object_name(v_[R].code)) + " at row " +
             std::to_string(R);
      break;
    }
  }
  return why;
}

// Which targets, tanks and bases of the frames from..to a ship can shoot
// from a height that still leads on to the end: a shot leaves at ship_y +
// 24 from x = ship_x + 66 and flies 4 pixels a frame towards the object
// coming 4 pixels a frame the other way, so it passes every second row in
// front of the ship and must stay clear of the rims until it meets the
// object's window. The tanks found go to `tanks`; counts of targets and
// tanks (found, all) to `counts`.
void Checker::shootable_in(std::vector<FrameHeights>& trace, int from, int to,
                           std::vector<int>& tanks,
                           std::array<int, 4>* counts) {
  // Keep only the heights from which the end can still be reached.
  for (std::size_t n = trace.size() - 1; n-- > 0;) {
    const Heights& next = trace[n + 1].alive;
    FrameHeights& h = trace[n];
    h.alive &= next | ((next & h.up_ok) << 2) | ((next & h.down_ok) >> 2);
  }
  for (int R : object_rows_) {
    int code = v_[R].code;
    if (!standing(code) || R - 31 < from || R - 160 > to) continue;
    int H = v_[R].height;
    bool hit = false;
    for (int s = std::max(from, R - 160); s <= std::min(to, R - 31) && !hit;
         ++s) {
      const Heights& good = trace[static_cast<std::size_t>(s - from)].alive;
      for (int y = 454 - H; y <= 485 - H && !hit; ++y) {
        if (y < 50 || y >= 512 || !good.test(static_cast<std::size_t>(y)))
          continue;
        int shot = y + 24;
        bool clear = true;
        for (int k = s + 30; k <= R - 15 && clear; ++k) {
          int depth = std::max(v_.roof(k), v_.roof(k + 1));
          clear = 509 - std::max(v_.g(k), v_.g(k + 1)) > shot + 4 &&
                  (depth == 0 || depth + 52 < shot - 1);
        }
        hit = clear;
      }
    }
    if (code == 20 && hit) tanks.push_back(R);
    if (counts && code == 10) {
      (*counts)[1]++;
      if (hit) (*counts)[0]++;
    }
    if (counts && code == 20) {
      (*counts)[3]++;
      if (hit) (*counts)[2]++;
    }
  }
}

void Checker::fuel() {
  for (int st = 1; st <= 6; ++st) {
    StageFigures fig;
    fig.stage = st;
    fig.first = kStart[st];
    fig.last = stage_end(st);
    fig.narrowest_gap = 1 << 20;
    for (int r = fig.first; r <= fig.last; ++r) {
      {
        switch (v_[r].code) {
          case 10:
            ++fig.targets;
            break;
          case 20:
            ++fig.fuel;
            break;
          case 30:
            ++fig.rockets;
            break;
          case 40:
          case 41:
            ++fig.floaters;
            break;
          case 50:
            ++fig.bases;
            break;
        }
      }
      int gap = 456 - v_.g(r) - v_.roof(r);
      if (gap < fig.narrowest_gap) {
        fig.narrowest_gap = gap;
        fig.narrowest_row = r;
      }
    }
    const std::array<int, 4>& shot =
        shootable_.empty() ? kNone : shootable_[static_cast<std::size_t>(st)];
    fig.targets_shootable = shot[0];
    fig.fuel_shootable = shot[2];
    Fuel f = fuel_budget(
        flown_ ? stage_tanks_[static_cast<std::size_t>(st)] : tank_rows_,
        fig.first, fig.last);
    if (f.dry) {
      fail(at_row(f.dry_row) + "the fuel runs dry in stage " +
           std::to_string(st) +
           " for a player who takes every second tank from the stage "
           "start");
    }
    fig.lowest_fuel = f.lowest;
    fig.lowest_fuel_row = f.lowest_row;
    fig.tanks_taken = f.taken;
    if (!paces_.empty()) fig.paces = paces_[static_cast<std::size_t>(st)];
    report_.stages.push_back(fig);
  }
  Fuel whole = fuel_budget(flown_ ? run_tanks_ : tank_rows_, 1, kStageSixEnd);
  if (whole.dry) {
    fail(at_row(whole.dry_row) +
         "the fuel runs dry on the flight from row "
         "1 for a player who takes every second tank");
  }
  report_.run_lowest_fuel = whole.lowest;
  report_.run_lowest_fuel_row = whole.lowest_row;
  report_.run_tanks_taken = whole.taken;
}

}  // namespace check
