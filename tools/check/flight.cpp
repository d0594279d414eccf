/*
 * Simulates play frame by frame, holding the possible ship heights as bits so that a shift by two
 * moves them all at once. clear_heights finds where the ship fits in a frame, and fly and
 * fly_paced carry the reachable heights forward through those sets. Their traces are then read
 * backwards: keep_leading_on prunes a paced one, and flight_path picks a single route out of a
 * free one. The fuel and floater models are separate step-by-step simulations.
 */
#include "tools/check/flight.h"

#include <algorithm>
#include <iterator>

namespace check {

// Starts with every height in 50..511 and strikes out those that would put a probe into the
// ground, the roof or a picture. Subtracting dy turns a screen y into the ship height that brings
// the probe there. object_rows must be ascending, for the binary search and the early end of the
// inner loop.
Heights clear_heights(const View& v, const std::vector<int>& object_rows, int s,
                      const Probe* probes, int count) {
  static const Heights kAll = ~Heights();
  // Heights y with lo <= y <= hi.
  auto span = [](int lo, int hi) {
    // Clamping keeps both shifts within the 520 bits: for 50..511 the left shift clears bits 0..49
    // and the right shift by 8 clears 512..519.
    lo = std::max(lo, 0);
    hi = std::min(hi, 519);
    if (lo > hi) return Heights();
    return (kAll << static_cast<std::size_t>(lo)) &
           (kAll >> static_cast<std::size_t>(519 - hi));
  };
  Heights ok = span(50, 511);
  auto block = [&](int lo, int hi) { ok &= ~span(lo, hi); };
  auto first = std::lower_bound(object_rows.begin(), object_rows.end(), s + 2);
  for (int p = 0; p < count; ++p) {
    int x = kShipX + probes[p].dx, dy = probes[p].dy;
    int j = x / 4;
    block(ground_top(v, s, j) - dy, 600);
    int rb = roof_bottom(v, s, j);
    if (rb >= 0) block(0, rb - dy);
    for (auto it = first; it != object_rows.end() && *it <= s + 161; ++it) {
      Box b;
      if (picture(v[*it], *it, s, b) && x >= b.left && x <= b.right)
        block(b.top - dy, b.bottom - dy);
    }
  }
  return ok;
}

Flight fly(const View& v, const std::vector<int>& object_rows, int from, int to,
           std::vector<FrameHeights>* trace) {
  Flight f;
  Heights reach;
  reach.set(kShipY);
  for (int s = from; s <= to; ++s) {
    FrameHeights h;
    h.alive =
        reach & clear_heights(v, object_rows, s, kProbes, std::size(kProbes));
    // The blocked frame is not added to the trace, which therefore has an entry for each scroll
    // position only when the flight gets through.
    if (h.alive.none()) {
      f.through = false;
      f.stuck_at = s;
      return f;
    }
    h.up_ok = clear_heights(v, object_rows, s, &kProbeUp, 1);
    h.down_ok = clear_heights(v, object_rows, s, &kProbeDown, 1);
    h.up_ok.reset(48);  // A moves up only while ship_y > 50
    // A smaller y is higher on the screen, so up is a right shift: from 300 the ship may reach
    // 298, 300 or 302. up_ok and down_ok are indexed by the height moved to; staying is tested by
    // the next frame's clear heights.
    reach = h.alive | ((h.alive >> 2) & h.up_ok) | ((h.alive << 2) & h.down_ok);
    if (trace) trace->push_back(h);
  }
  return f;
}

// The start at 300 is even and a move is 2 pixels, so the parity does not change.
const Heights kEven = [] {
  Heights h;
  for (std::size_t y = 0; y < h.size(); y += 2) h.set(y);
  return h;
}();

namespace {

Heights at_top() {
  Heights h;
  h.set(50);
  return h;
}

// The heights a move leads to from `h` in a frame, and the heights it leads
// there from. A at ship_y 50 moves nothing.
Heights moved(int move, const Heights& h, const PacedFrame& f) {
  switch (move) {
    case kUp:
      return ((h >> 2) & f.up_ok) | (h & at_top());
    case kDown:
      return (h << 2) & f.down_ok;
  }
  return h;
}
// The inverse of moved: with 50 in h and allowed by up_ok, kUp gives 52, which moves there, and
// 50, which stays put.
Heights moved_from(int move, const Heights& h, const PacedFrame& f) {
  switch (move) {
    case kUp:
      return ((h & f.up_ok) << 2) | (h & at_top());
    case kDown:
      return (h & f.down_ok) >> 2;
  }
  return h;
}

}  // namespace

PacedFlight fly_paced(const View& v, const std::vector<int>& object_rows,
                      int from, int to, int hold, bool keep_trace) {
  const int states = kMoves * hold;
  // Ages run from 1 to hold within each move's block: with hold 16, kStay takes states 0..15, kUp
  // 16..31 and kDown 32..47.
  auto state = [hold](int move, int age) { return move * hold + age - 1; };
  PacedFlight f;
  // At a round start anything may be pressed at once.
  std::vector<Heights> reach(static_cast<std::size_t>(states));
  // Starting at the full age is what allows a change of move in the very first frame.
  reach[static_cast<std::size_t>(state(kStay, hold))].set(kShipY);
  for (int s = from; s <= to; ++s) {
    PacedFrame h;
    h.clear = clear_heights(v, object_rows, s, kProbes, std::size(kProbes));
    const Heights& clear = h.clear;
    h.up_ok = clear_heights(v, object_rows, s, &kProbeUp, 1);
    h.down_ok = clear_heights(v, object_rows, s, &kProbeDown, 1);
    h.up_ok.reset(48);  // A moves up only while ship_y > 50
    h.alive.resize(static_cast<std::size_t>(states));
    bool any = false;
    for (int k = 0; k < states; ++k) {
      h.alive[static_cast<std::size_t>(k)] =
          reach[static_cast<std::size_t>(k)] & clear;
      any = any || h.alive[static_cast<std::size_t>(k)].any();
    }
    if (!any) {
      f.through = false;
      f.stuck_at = s;
      return f;
    }
    std::vector<Heights> next(static_cast<std::size_t>(states));
    for (int m = 0; m < kMoves; ++m) {
      for (int age = 1; age <= hold; ++age) {
        const Heights& a = h.alive[static_cast<std::size_t>(state(m, age))];
        if (a.none()) continue;
        // The age stops at hold, so ages hold - 1 and hold lead into the same state; hence the
        // union instead of an assignment.
        next[static_cast<std::size_t>(state(m, std::min(age + 1, hold)))] |=
            moved(m, a, h);
        // Only a move held long enough may give way to another, which then starts at age 1.
        if (age < hold) continue;
        for (int n = 0; n < kMoves; ++n) {
          if (n != m)
            next[static_cast<std::size_t>(state(n, 1))] |= moved(n, a, h);
        }
      }
    }
    reach = std::move(next);
    if (keep_trace) f.trace.push_back(std::move(h));
  }
  return f;
}

void keep_leading_on(std::vector<PacedFrame>& trace, int hold) {
  auto state = [hold](int move, int age) {
    return static_cast<std::size_t>(move * hold + age - 1);
  };
  // Works from the last frame but one to the first, because each frame is judged by the already
  // pruned frame after it. The last frame stays as it is, and the trace must not be empty.
  for (std::size_t n = trace.size() - 1; n-- > 0;) {
    const PacedFrame& later = trace[n + 1];
    PacedFrame& h = trace[n];
    for (int m = 0; m < kMoves; ++m) {
      for (int age = 1; age <= hold; ++age) {
        Heights on =
            moved_from(m, later.alive[state(m, std::min(age + 1, hold))], h);
        if (age == hold) {
          for (int k = 0; k < kMoves; ++k) {
            if (k != m) on |= moved_from(k, later.alive[state(k, 1)], h);
          }
        }
        h.alive[state(m, age)] &= on;
      }
    }
  }
}

// tank_rows must be ascending, since the loop stops at the first tank out of range. Fuel starts at
// 495, loses 7 at each row divisible by 30 and gains 50 per tank taken, up to 500.
Fuel fuel_budget(const std::vector<int>& tank_rows, int from, int to) {
  std::vector<int> credits;
  int n = 0;
  for (int R : tank_rows) {
    if (R < from + 31) continue;  // already past the ship's nose
    int t = std::max(from + 1, R - 41);
    if (t > to + 1) break;
    // The first tank in reach is passed by and the second taken, and so on.
    if (++n % 2 == 0) credits.push_back(t);
  }
  Fuel f;
  f.lowest_row = from;
  int fuel = 495;
  std::size_t next = 0;
  for (int t = from + 1; t <= to + 1; ++t) {
    // Several tanks near the start can share one row: with from 1, tanks at rows 35 and 40 are
    // both credited at 2.
    while (next < credits.size() && credits[next] == t) {
      fuel = std::min(500, fuel + 50);
      ++f.taken;
      ++next;
    }
    if (t % 30 == 0) {
      if (fuel > 6) fuel -= 7;
      if (fuel < f.lowest) {
        f.lowest = fuel;
        f.lowest_row = t;
      }
      if (fuel < 7) {
        f.dry = true;
        f.dry_row = t;
        return f;
      }
    }
  }
  return f;
}

FloaterBand floater_band(const View& v, int R) {
  int h = v[R].height, code = v[R].code;
  FloaterBand b{h, h};
  for (int t = 0; t < 400; ++t) {
    h += code == 41 ? -2 : 2;
    // The turn comes after the step, so the band includes the overshoot: sinking from 112 over
    // ground 100, the floater turns at 108, not 110.
    if (code == 41 && (h < v.g(R) + 10 || h < v.g(R - 5) + 10)) code = 40;
    if (code == 40 && (h > 432 - v.roof(R) || h > 432 - v.roof(R - 5)))
      code = 41;
    b.low = std::min(b.low, h);
    b.high = std::max(b.high, h);
  }
  return b;
}

std::vector<int> flight_path(const std::vector<Row>& rows, int from, int to) {
  View v(rows);
  std::vector<int> object_rows;
  // Floaters are not among these rows, so the path takes no account of them.
  for (int R = 1; R <= static_cast<int>(rows.size()); ++R) {
    if (standing(v[R].code) || v[R].code == 30) object_rows.push_back(R);
  }
  std::vector<FrameHeights> trace;
  if (!fly(v, object_rows, from, to, &trace).through) return {};
  // From the end backwards: stay where the next frame is if that is a
  // height to live at, else take the step that leads there.
  std::vector<int> path(trace.size());
  int y = 0;
  const Heights& last = trace.back().alive;
  int best = 1 << 20;
  for (int k = 50; k < 512; k += 2) {
    // Ends as near to 300 as possible; on a tie such as 298 and 302 the strict comparison keeps
    // the smaller y.
    if (last.test(static_cast<std::size_t>(k)) && std::abs(k - kShipY) < best) {
      best = std::abs(k - kShipY);
      y = k;
    }
  }
  for (std::size_t n = trace.size(); n-- > 0;) {
    const FrameHeights& h = trace[n];
    if (n + 1 < trace.size()) {
      const int next = y;
      auto alive = [&](int k) {
        return k >= 0 && k < 520 && h.alive.test(static_cast<std::size_t>(k));
      };
      if (alive(next)) {
        y = next;
      } else if (alive(next + 2) &&
                 h.up_ok.test(static_cast<std::size_t>(next))) {
        y = next + 2;
      } else {
        // No test is needed: next was reached from this frame, so if neither staying nor moving up
        // explains it, the ship moved down from next - 2.
        y = next - 2;
      }
    }
    path[n] = y;
  }
  return path;
}

}  // namespace check
