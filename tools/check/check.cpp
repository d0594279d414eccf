#include "tools/check/check.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <charconv>
#include <fstream>
#include <iterator>
#include <sstream>

namespace check {
namespace {

// The stage starts, the ship's start place and its probes are written out
// here again on purpose rather than taken from the game's own tables: the
// checker is an independent witness of what the game does, and a slip in
// those tables must show up as a disagreement, not be copied into both.
constexpr int kStart[] = {0, 1, 3001, 5501, 8001, 11001, 13301};
constexpr int kLastShown = 14462;    // the highest row the game ever reads
constexpr int kStageSixEnd = 14301;  // the last scroll position of stage 6
constexpr int kRepeatShift = 1001;   // stage 6 flown again from row 13301
constexpr int kShipX = 50, kShipY = 300;

struct Probe {
  int dx, dy;
};
constexpr Probe kProbes[] = {{65, 25}, {62, 30}, {55, 30}, {50, 30}, {45, 30},
                             {40, 30}, {35, 32}, {30, 32}, {25, 30}, {20, 30},
                             {15, 30}, {10, 34}, {5, 37},  {1, 37},  {50, 17},
                             {40, 17}, {30, 15}, {20, 13}, {10, 13}};
constexpr Probe kProbeUp{10, 13}, kProbeDown{10, 36};

std::string at_row(int r) { return "row " + std::to_string(r) + ": "; }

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

int stage_of(int r) {
  int st = 1;
  while (st < 6 && r >= kStart[st + 1]) ++st;
  return st;
}

// The last scroll position of a stage: the frame after it starts the next.
int stage_end(int st) { return st < 6 ? kStart[st + 1] - 1 : kStageSixEnd; }

bool standing(int code) { return code == 10 || code == 20 || code == 50; }

const char* object_name(int code) {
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
int ground_top(const View& v, int s, int j) {
  int r = s + j + 1;
  return 509 - std::max(v.g(r), v.g(r + 1));
}
int roof_bottom(const View& v, int s, int j) {
  int r = s + j + 1;
  int depth = std::max(v.roof(r), v.roof(r + 1));
  return depth > 0 ? depth + 52 : -1;
}

// The picture of a standing object or a rocket on its pad, as the previous
// frame drew it (its copy of the frame before included, one column right).
struct Box {
  int left, right, top, bottom;
};
bool picture(const Row& o, int R, int s, Box& box) {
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

using Heights = std::bitset<520>;

// The ship heights y (ship_y) at which none of the given probes meets
// anything in the frame with scroll position s.
Heights clear_heights(const View& v, const std::vector<int>& object_rows, int s,
                      const Probe* probes, int count) {
  static const Heights kAll = ~Heights();
  // Heights y with lo <= y <= hi.
  auto span = [](int lo, int hi) {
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
           std::vector<FrameHeights>* trace = nullptr) {
  Flight f;
  Heights reach;
  reach.set(kShipY);
  for (int s = from; s <= to; ++s) {
    FrameHeights h;
    h.alive =
        reach & clear_heights(v, object_rows, s, kProbes, std::size(kProbes));
    if (h.alive.none()) {
      f.through = false;
      f.stuck_at = s;
      return f;
    }
    h.up_ok = clear_heights(v, object_rows, s, &kProbeUp, 1);
    h.down_ok = clear_heights(v, object_rows, s, &kProbeDown, 1);
    h.up_ok.reset(48);  // A moves up only while ship_y > 50
    reach = h.alive | ((h.alive >> 2) & h.up_ok) | ((h.alive << 2) & h.down_ok);
    if (trace) trace->push_back(h);
  }
  return f;
}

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

const Heights kEven = [] {
  Heights h;
  for (std::size_t y = 0; y < h.size(); y += 2) h.set(y);
  return h;
}();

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
Heights moved_from(int move, const Heights& h, const PacedFrame& f) {
  switch (move) {
    case kUp:
      return ((h & f.up_ok) << 2) | (h & at_top());
    case kDown:
      return (h & f.down_ok) >> 2;
  }
  return h;
}

PacedFlight fly_paced(const View& v, const std::vector<int>& object_rows,
                      int from, int to, int hold, bool keep_trace) {
  const int states = kMoves * hold;
  auto state = [hold](int move, int age) { return move * hold + age - 1; };
  PacedFlight f;
  // At a round start anything may be pressed at once.
  std::vector<Heights> reach(static_cast<std::size_t>(states));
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
        next[static_cast<std::size_t>(state(m, std::min(age + 1, hold)))] |=
            moved(m, a, h);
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

// Keeps in each frame of a paced flight only the heights from which the
// end can still be reached at that pace.
void keep_leading_on(std::vector<PacedFrame>& trace, int hold) {
  auto state = [hold](int move, int age) {
    return static_cast<std::size_t>(move * hold + age - 1);
  };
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

struct Fuel {
  bool dry = false;
  int dry_row = 0;
  int lowest = 495, lowest_row = 0, taken = 0;
};

// A player who destroys every second fuel tank in reach, each when it is
// just in front of the ship, over the frames with scroll positions from..to.
Fuel fuel_budget(const std::vector<int>& tank_rows, int from, int to) {
  std::vector<int> credits;
  int n = 0;
  for (int R : tank_rows) {
    if (R < from + 31) continue;  // already past the ship's nose
    int t = std::max(from + 1, R - 41);
    if (t > to + 1) break;
    if (++n % 2 == 0) credits.push_back(t);
  }
  Fuel f;
  f.lowest_row = from;
  int fuel = 495;
  std::size_t next = 0;
  for (int t = from + 1; t <= to + 1; ++t) {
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

struct FloaterBand {
  int low, high;
};

FloaterBand floater_band(const View& v, int R) {
  int h = v[R].height, code = v[R].code;
  FloaterBand b{h, h};
  for (int t = 0; t < 400; ++t) {
    h += code == 41 ? -2 : 2;
    if (code == 41 && (h < v.g(R) + 10 || h < v.g(R - 5) + 10)) code = 40;
    if (code == 40 && (h > 432 - v.roof(R) || h > 432 - v.roof(R - 5)))
      code = 41;
    b.low = std::min(b.low, h);
    b.high = std::max(b.high, h);
  }
  return b;
}

class Checker {
 public:
  Checker(const std::vector<Row>& rows, const Options& options)
      : v_(rows), rows_(rows), options_(options) {}

  Report run() {
    for (int R = 1; R <= static_cast<int>(rows_.size()); ++R) {
      int c = v_[R].code;
      if (standing(c) || c == 30) object_rows_.push_back(R);
      if (c == 20) tank_rows_.push_back(R);
    }
    basics();
    openings();
    fills();
    objects();
    floaters();
    bases();
    enemy_band();
    gaps();
    repeat();
    if (options_.flight) paths();
    fuel();
    return std::move(report_);
  }

 private:
  void fail(const std::string& message) { report_.failures.push_back(message); }

  void basics() {
    if (rows_.size() != kRowCount) {
      fail("the file has " + std::to_string(rows_.size()) + " rows, not " +
           std::to_string(kRowCount));
    }
    for (int r = 1; r <= static_cast<int>(rows_.size()); ++r) {
      const Row& o = v_[r];
      if (o.code != 0 && o.code != 10 && o.code != 20 && o.code != 30 &&
          o.code != 40 && o.code != 41 && o.code != 50) {
        fail(at_row(r) + "object code " + std::to_string(o.code) +
             " is not one a landscape may hold");
      }
      if (o.ground < 40 || o.ground > 420) {
        fail(at_row(r) + "ground " + std::to_string(o.ground) +
             " lies outside 40..420");
      }
      if (o.roof < 0 || o.roof > 400) {
        fail(at_row(r) + "roof depth " + std::to_string(o.roof) +
             " lies outside 0..400");
      }
      if (o.height < 0 || o.height > 460) {
        fail(at_row(r) + "object height " + std::to_string(o.height) +
             " lies outside 0..460");
      }
      if (r <= 5 && (o.code == 40 || o.code == 41)) {
        fail(at_row(r) +
             "a floater in the first five rows would look at rows before "
             "row 1");
      }
    }
  }

  // The round set-up draws the ground alone, so a roof can only appear by
  // growing from depth 0 after the screen it draws; and the ship must be
  // clear where it appears.
  void openings() {
    for (int st = 1; st <= 6; ++st) {
      int s0 = kStart[st];
      for (int r = s0; r <= s0 + 161; ++r) {
        if (v_.roof(r) != 0) {
          fail(at_row(r) + "roof at depth " + std::to_string(v_.roof(r)) +
               " on the opening screen of stage " + std::to_string(st) +
               "; a roof must grow from depth 0 after row " +
               std::to_string(s0 + 161));
          break;
        }
      }
      for (const Probe& p : kProbes) {
        int x = kShipX + p.dx, y = kShipY + p.dy, j = x / 4;
        if (y >= ground_top(v_, s0, j)) {
          int r = s0 + j + 1;
          fail(at_row(r) + "the ground (height " +
               std::to_string(std::max(v_.g(r), v_.g(r + 1))) +
               ") meets the ship's probe at (" + std::to_string(x) + ", " +
               std::to_string(y) + ") on the opening screen of stage " +
               std::to_string(st));
          break;
        }
      }
    }
  }

  // Each stage change recolours the ground with a flood fill bounded by the
  // white rims: its start must lie in the body, and the rim painted at the
  // left edge must close the body there, which it does on level ground.
  void fills() {
    struct Fill {
      int s0, y;
      const char* what;
      bool brush_from_pass;  // the left edge is painted in the passing brush
    };
    const Fill fills[] = {
        {3001, 450, "the stage 2 fill", true},
        {5501, 480, "the stage 3 fill", true},
        {8001, 480, "the stage 4 fill", true},
        {11001, 480, "the stage 5 fill", true},
        {13301, 480, "the stage 6 fill", true},
        {kStageSixEnd + 1, 480, "the mission-end fill", false}};
    for (const Fill& f : fills) {
      int r = f.s0 + 75;  // x = 300 is column 75
      int need = 517 - f.y;
      for (int k = r - 2; k <= r + 2; ++k) {
        if (v_.g(k) < need) {
          fail(at_row(k) + std::string(f.what) + " at (300, " +
               std::to_string(f.y) +
               ") starts outside the ground body: ground " +
               std::to_string(v_.g(k)) + ", it needs at least " +
               std::to_string(need) + " over rows " + std::to_string(r - 2) +
               ".." + std::to_string(r + 2));
          break;
        }
      }
      for (int k = f.s0 - 2; k <= f.s0 + 2; ++k) {
        if (v_.g(k) != v_.g(f.s0)) {
          fail(at_row(k) + "the ground must be level over rows " +
               std::to_string(f.s0 - 2) + ".." + std::to_string(f.s0 + 2) +
               " so that the left-edge rim closes " + f.what);
          break;
        }
      }
      if (!f.brush_from_pass) continue;
      // The left edge is painted in the brush the previous frame's column
      // pass left: white only if some column changed height, and safest if
      // one of the last columns did.
      bool change = false;
      for (int k = f.s0 + 100; k < f.s0 + 160 && !change; ++k) {
        change = v_.g(k) != v_.g(k + 1) || v_.roof(k) != v_.roof(k + 1);
      }
      if (!change) {
        fail(at_row(f.s0 + 100) + "rows " + std::to_string(f.s0 + 100) + ".." +
             std::to_string(f.s0 + 160) +
             " are all level, so the brush may "
             "not be white when the left edge is painted before " +
             f.what);
      }
      // A bomb or a shot that hits a target or rocket blackens the ground
      // rim under it; only a change of height in that column paints it
      // again. A hole still open when the fill comes lets it into the sky.
      for (int R : object_rows_) {
        if (R < f.s0 - 400 || R - 161 > f.s0 - 1) continue;
        int last_hit = std::min(R - 2, f.s0 - 1);
        int span = f.s0 - last_hit - 2;
        bool repaired = true;
        for (int r1 = R - 15; r1 <= R + 1 && repaired; ++r1) {
          bool found = false;
          for (int k = r1; k <= r1 + span && !found; ++k)
            found = v_.g(k) != v_.g(k + 1);
          repaired = found;
        }
        if (!repaired) {
          fail(at_row(R) + "a hit on the " + object_name(v_[R].code) +
               " here shortly before " + f.what +
               " can leave a hole in the ground rim that the fill leaks "
               "through (the ground stays level until then)");
        }
      }
    }
  }

  void objects() {
    for (int R : object_rows_) {
      const Row& o = v_[R];
      const std::string what = object_name(o.code);
      int g = v_.g(R);
      if (o.height != g + 1) {
        fail(at_row(R) + "the " + what + " has foot height " +
             std::to_string(o.height) + ", not " + std::to_string(g + 1) +
             " (on the ground of height " + std::to_string(g) + ")");
        continue;
      }
      for (int k = R - 16; k <= R + 1; ++k) {
        if (v_.g(k) != g) {
          fail(at_row(R) + "the ground under the " + what +
               " is not level over rows " + std::to_string(R - 16) + ".." +
               std::to_string(R + 1) + " (row " + std::to_string(k) +
               " has height " + std::to_string(v_.g(k)) + ")");
          break;
        }
      }
      int top = (o.code == 30 ? 466 : 477) - o.height;
      for (int k = R - 16; k <= R + 1; ++k) {
        int depth = std::max(v_.roof(k), v_.roof(k + 1));
        if (depth > 0 && depth + 52 >= top) {
          fail(at_row(R) + "the roof rim of row " + std::to_string(k) +
               " reaches down to y " + std::to_string(depth + 52) +
               ", into the " + what + "'s picture (from y " +
               std::to_string(top) + ")");
          break;
        }
      }
      int st = stage_of(R);
      if (o.code == 30 && (st == 1 || st == 4) && v_.roof(R) == 0) {
        for (int k = R - 10; k <= R + 1; ++k) {
          if (v_.roof(k) != 0) {
            fail(at_row(R) +
                 "the rocket can launch here, but the roof over "
                 "rows " +
                 std::to_string(R - 10) + ".." + std::to_string(R + 1) +
                 " is not open (row " + std::to_string(k) + " has depth " +
                 std::to_string(v_.roof(k)) + ")");
            break;
          }
        }
      }
    }
  }

  // Under a roof a floater bobs over the whole height of the cave; at a
  // person's pace the ship gets past it only where it can wait for it: the
  // ground and the roof level while the ship comes up to it and passes it,
  // and room above or below it.
  void calm_cave(int R) {
    int g_lo = v_.g(R), g_hi = g_lo, r_lo = v_.roof(R), r_hi = r_lo;
    for (int k = R - 40; k <= R + 8; ++k) {
      g_lo = std::min(g_lo, v_.g(k));
      g_hi = std::max(g_hi, v_.g(k));
      r_lo = std::min(r_lo, v_.roof(k));
      r_hi = std::max(r_hi, v_.roof(k));
    }
    if (r_hi == 0) return;
    if (g_hi - g_lo > 6 || r_hi - r_lo > 6 || 456 - g_hi - r_hi < 100) {
      fail(at_row(R) + "the floater bobs in a cave that does not hold still " +
           "over rows " + std::to_string(R - 40) + ".." +
           std::to_string(R + 8) + " (ground " + std::to_string(g_lo) + ".." +
           std::to_string(g_hi) + ", roof depth " + std::to_string(r_lo) +
           ".." + std::to_string(r_hi) +
           "); the ship cannot wait for it there at a person's pace");
    }
  }

  void floaters() {
    for (int R = 1; R <= static_cast<int>(rows_.size()); ++R) {
      int c = v_[R].code;
      if (c != 40 && c != 41) continue;
      FloaterBand b = floater_band(v_, R);
      if (b.high - b.low < 20) {
        fail(at_row(R) + "the floater has no room to bob (heights " +
             std::to_string(b.low) + ".." + std::to_string(b.high) + ")");
      }
      for (int k = R - 9; k <= R; ++k) {
        if (v_.g(k) + 8 > b.low) {
          fail(at_row(R) + "the floater sinks to height " +
               std::to_string(b.low) +
               ", within 8 pixels of the ground of row " + std::to_string(k) +
               " (height " + std::to_string(v_.g(k)) + ")");
          break;
        }
      }
      calm_cave(R);
      int top = 494 - b.high;
      for (int k = R - 10; k <= R; ++k) {
        int depth = std::max(v_.roof(k), v_.roof(k + 1));
        int rim = depth > 0 ? depth + 52 : 49;
        if (rim >= top) {
          fail(at_row(R) + "the floater rises to y " + std::to_string(top) +
               ", into the roof rim of row " + std::to_string(k) +
               " (down to y " + std::to_string(rim) + ")");
          break;
        }
      }
    }
  }

  void bases() {
    int reachable = 0;
    for (int R : object_rows_) {
      if (v_[R].code != 50) continue;
      if (R > kStageSixEnd + 1 && R <= kLastShown) {
        fail(at_row(R) + "a base inside rows " +
             std::to_string(kStageSixEnd + 2) + ".." +
             std::to_string(kLastShown) + ", where stage 6 begins again");
      } else if (stage_of(R) != 6) {
        fail(at_row(R) + "a base outside stage 6");
      } else if (R <= kStageSixEnd + 80) {
        ++reachable;
      }
    }
    if (reachable == 0) {
      fail(
          "no base stands in stage 6 where the ship can reach it before "
          "row " +
          std::to_string(kStageSixEnd));
    }
  }

  // The enemies of stage 3 fly at y 100..343 and paint over whatever is
  // there; those still in flight when stage 4 begins cross its first
  // screen. Rims and roofs there would be cut.
  void enemy_band() {
    for (int r = kStart[3]; r <= kStart[4] + 161; ++r) {
      if (v_.g(r) > 160) {
        fail(at_row(r) + "ground " + std::to_string(v_.g(r)) +
             " rises into the enemies' flight band (rim above y 349)");
        return;
      }
      if (v_.roof(r) != 0) {
        fail(at_row(r) + "a roof where the enemies fly");
        return;
      }
    }
  }

  void gaps() {
    for (int r = 1; r <= kLastShown; ++r) {
      int gap = 456 - v_.g(r) - v_.roof(r);
      if (v_.roof(r) > 0 && gap < 40) {
        fail(at_row(r) + "the gap between roof and ground is " +
             std::to_string(gap) + " pixels, too narrow for the ship");
      }
    }
  }

  void repeat() {
    for (int r = kStart[6] + 1; r <= kStart[6] + 160; ++r) {
      int later = r + kRepeatShift;
      if (v_.g(r) != v_.g(later) || v_.roof(r) != v_.roof(later)) {
        fail(at_row(later) + "ground and roof differ from row " +
             std::to_string(r) + ", so stage 6 does not repeat seamlessly");
        break;
      }
    }
    // The column pass draws the object of row s + i + 1; after the jump back
    // it draws row 13302 + i where it would have drawn 14303 + i.
    for (int r = kStart[6] + 2; r <= kStart[6] + 161; ++r) {
      int later = r + kRepeatShift;
      if (v_[r].code != v_[later].code ||
          (v_[r].code != 0 && v_[r].height != v_[later].height)) {
        fail(at_row(later) + "the object differs from row " +
             std::to_string(r) +
             ", so its picture would be left standing when stage 6 repeats");
        break;
      }
    }
  }

  // The stage flown from its start at a pace; with `required`, a stage that
  // cannot be flown so fails.
  PaceFigures pace_in(int st, int hold, bool required) {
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
  std::string tightest_why(int s, int hold) {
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

  void paths() {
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
    const PacedFlight paced = fly_paced(v_, object_rows_, 1, kStageSixEnd,
                                        options_.steer_hold, false);
    if (!paced.through) {
      fail(at_row(paced.stuck_at + 29) + "no height lets the ship through " +
           "on the flight from row 1 with the steering held " +
           std::to_string(options_.steer_hold) + " frames or more (blocked " +
           "at scroll position " + std::to_string(paced.stuck_at) + ")");
    }
  }

  // Which targets, tanks and bases of the frames from..to a ship can shoot
  // from a height that still leads on to the end: a shot leaves at ship_y +
  // 24 from x = ship_x + 66 and flies 4 pixels a frame towards the object
  // coming 4 pixels a frame the other way, so it passes every second row in
  // front of the ship and must stay clear of the rims until it meets the
  // object's window. The tanks found go to `tanks`; counts of targets and
  // tanks (found, all) to `counts`.
  void shootable_in(std::vector<FrameHeights>& trace, int from, int to,
                    std::vector<int>& tanks, std::array<int, 4>* counts) {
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

  void fuel() {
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

  View v_;
  const std::vector<Row>& rows_;
  Options options_;
  std::vector<int> object_rows_;  // standing objects and rockets
  std::vector<int> tank_rows_;
  // After the flight: the tanks that can be shot on the way, per stage and
  // on the whole run, and per stage the counts of shootable targets and
  // tanks.
  bool flown_ = false;
  std::vector<std::vector<int>> stage_tanks_;
  std::vector<int> run_tanks_;
  std::vector<std::array<int, 4>> shootable_;
  std::vector<std::vector<PaceFigures>> paces_;  // by stage
  static constexpr std::array<int, 4> kNone{0, 0, 0, 0};
  Report report_;
};

bool read_int(const std::string& word, std::int32_t& value) {
  const char* b = word.data();
  const char* e = b + word.size();
  if (b != e && *b == '+') ++b;
  auto res = std::from_chars(b, e, value);
  return b != e && res.ec == std::errc() && res.ptr == e;
}

}  // namespace

Parsed parse(const std::string& text) {
  Parsed p;
  std::size_t pos = 0;
  int line = 0;
  while (pos < text.size()) {
    ++line;
    std::size_t end = text.find('\n', pos);
    bool crlf = end != std::string::npos && end > pos && text[end - 1] == '\r';
    std::string body =
        text.substr(pos, (end == std::string::npos ? text.size() : end) - pos);
    if (!body.empty() && body.back() == '\r') body.pop_back();
    pos = end == std::string::npos ? text.size() : end + 1;
    if (!crlf)
      p.errors.push_back(at_row(line) + "the line does not end in CR LF");
    std::istringstream words(body);
    std::string w;
    std::vector<std::int32_t> values;
    bool bad = false;
    while (words >> w) {
      std::int32_t value = 0;
      if (!read_int(w, value)) bad = true;
      values.push_back(value);
    }
    if (bad || values.size() != 4) {
      p.errors.push_back(at_row(line) + "expected four integers, found \"" +
                         body + "\"");
      values.resize(4, 0);
    }
    p.rows.push_back({values[0], values[1], values[2], values[3]});
  }
  return p;
}

std::vector<int> flight_path(const std::vector<Row>& rows, int from, int to) {
  View v(rows);
  std::vector<int> object_rows;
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
        y = next - 2;
      }
    }
    path[n] = y;
  }
  return path;
}

Report check(const std::vector<Row>& rows, const Options& options) {
  return Checker(rows, options).run();
}

void print(const Report& report, std::ostream& out) {
  for (const StageFigures& f : report.stages) {
    out << "stage " << f.stage << " (rows " << f.first << ".." << f.last
        << "): targets " << f.targets << ", fuel tanks " << f.fuel
        << ", rockets " << f.rockets << ", floaters " << f.floaters
        << ", bases " << f.bases << " (can be shot on a way through: targets "
        << f.targets_shootable << ", fuel tanks " << f.fuel_shootable
        << "); narrowest gap " << f.narrowest_gap << " px at row "
        << f.narrowest_row << "; fuel budget: lowest " << f.lowest_fuel
        << " at row " << f.lowest_fuel_row << ", tanks taken " << f.tanks_taken
        << "\n";
    for (const PaceFigures& p : f.paces) {
      out << "  steering held " << p.steer_hold << " frames: ";
      if (!p.through) {
        out << "no way through, every way ends at scroll position "
            << p.stuck_at << "\n";
        continue;
      }
      out << "tightest at scroll position " << p.tightest_at << ", "
          << p.heights << " heights lead on (y " << p.lowest_y << ".."
          << p.highest_y << "): " << p.why << "\n";
    }
  }
  out << "whole run (rows 1.." << kStageSixEnd << "): lowest fuel "
      << report.run_lowest_fuel << " at row " << report.run_lowest_fuel_row
      << ", tanks taken " << report.run_tanks_taken << "\n";
  constexpr std::size_t kShown = 60;
  for (std::size_t k = 0; k < report.failures.size() && k < kShown; ++k)
    out << "FAIL " << report.failures[k] << "\n";
  if (report.failures.size() > kShown)
    out << "... and " << report.failures.size() - kShown << " more failures\n";
  out << (report.ok() ? "landscape ok\n" : "landscape FAILED\n");
}

int run(const std::string& path, std::ostream& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    out << "cannot open " << path << "\n";
    return 1;
  }
  std::string text((std::istreambuf_iterator<char>(in)),
                   std::istreambuf_iterator<char>());
  Parsed p = parse(text);
  Report report = check(p.rows);
  report.failures.insert(report.failures.begin(), p.errors.begin(),
                         p.errors.end());
  print(report, out);
  return report.ok() ? 0 : 1;
}

}  // namespace check
