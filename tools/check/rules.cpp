// The rules on what the game draws: the values of each row, the opening
// screens, the stage fills, the objects on their ground, the floaters, the
// bases, the enemies' band, the gaps and the repeat of stage 6.
#include "tools/check/rules.h"

#include <algorithm>
#include <string>

namespace check {

Report Checker::run() {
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

void Checker::basics() {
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
void Checker::openings() {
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
// left edge must close the body there, which it does on level ground. The
// fill points are the checker's own, like its stage starts (cave.h), kept
// apart from the game's table of stages on purpose as a witness.
void Checker::fills() {
  struct Fill {
    int s0, y;
    const char* what;
    bool brush_from_pass;  // the left edge is painted in the passing brush
  };
  const Fill fills[] = {{kStart[2], 450, "the stage 2 fill", true},
                        {kStart[3], 480, "the stage 3 fill", true},
                        {kStart[4], 480, "the stage 4 fill", true},
                        {kStart[5], 480, "the stage 5 fill", true},
                        {kStart[6], 480, "the stage 6 fill", true},
                        {kStageSixEnd + 1, 480, "the mission-end fill", false}};
  for (const Fill& f : fills) {
    int r = f.s0 + 75;  // x = 300 is column 75
    int need = 517 - f.y;
    for (int k = r - 2; k <= r + 2; ++k) {
      if (v_.g(k) < need) {
        fail(at_row(k) + std::string(f.what) + " at (300, " +
             std::to_string(f.y) + ") starts outside the ground body: ground " +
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

void Checker::objects() {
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
void Checker::calm_cave(int R) {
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
         "over rows " + std::to_string(R - 40) + ".." + std::to_string(R + 8) +
         " (ground " + std::to_string(g_lo) + ".." + std::to_string(g_hi) +
         ", roof depth " + std::to_string(r_lo) + ".." + std::to_string(r_hi) +
         "); the ship cannot wait for it there at a person's pace");
  }
}

void Checker::floaters() {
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
             std::to_string(b.low) + ", within 8 pixels of the ground of row " +
             std::to_string(k) + " (height " + std::to_string(v_.g(k)) + ")");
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

void Checker::bases() {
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
void Checker::enemy_band() {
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

void Checker::gaps() {
  for (int r = 1; r <= kLastShown; ++r) {
    int gap = 456 - v_.g(r) - v_.roof(r);
    if (v_.roof(r) > 0 && gap < 40) {
      fail(at_row(r) + "the gap between roof and ground is " +
           std::to_string(gap) + " pixels, too narrow for the ship");
    }
  }
}

void Checker::repeat() {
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
      fail(at_row(later) + "the object differs from row " + std::to_string(r) +
           ", so its picture would be left standing when stage 6 repeats");
      break;
    }
  }
}

Report check(const std::vector<Row>& rows, const Options& options) {
  return Checker(rows, options).run();
}

}  // namespace check
