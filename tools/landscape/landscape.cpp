#include "tools/landscape/landscape.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "game/stages.h"

namespace landscape {
namespace {

// The rows where the frame loop starts each stage (the game's table), and
// the row after the last one it shows before stage 6 ends or repeats.
constexpr int kStart[] = {0,
                          game::kStages[1].start,
                          game::kStages[2].start,
                          game::kStages[3].start,
                          game::kStages[4].start,
                          game::kStages[5].start,
                          game::kStages[6].start,
                          game::kStages[6].start + game::kStageSixLength + 1};
// Rows 14303 and on copy the rows 1001 earlier, so that when stage 6 is
// flown again from row 13301 the picture on the screen carries on unbroken.
constexpr int kRepeatShift = kStart[7] - kStart[6];

// A 64-bit linear congruential generator; its high half is the output.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}
  std::uint32_t next() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(state_ >> 32);
  }
  int between(int lo, int hi) {
    return lo +
           static_cast<int>(next() % static_cast<std::uint32_t>(hi - lo + 1));
  }
  bool chance(int percent) { return between(0, 99) < percent; }

 private:
  std::uint64_t state_;
};

struct Plateau {
  int first, last, height;
};

// The strip under construction, indexed by row number.
struct Strip {
  std::vector<Row> rows = std::vector<Row>(kRowCount + 2);
  Row& at(int k) { return rows[static_cast<std::size_t>(k)]; }
  int g(int k) const {
    return (k >= 1 && k <= kRowCount) ? rows[static_cast<std::size_t>(k)].ground
                                      : 0;
  }
  int roof(int k) const {
    return (k >= 1 && k <= kRowCount) ? rows[static_cast<std::size_t>(k)].roof
                                      : 0;
  }
};

// How fast a slope climbs: one pixel every second row, one per row, or two.
enum class Rate { kHalf, kOne, kTwo };

int ramp_length(int delta, Rate rate) {
  delta = std::abs(delta);
  switch (rate) {
    case Rate::kHalf:
      return 2 * delta;
    case Rate::kOne:
      return delta;
    case Rate::kTwo:
      return (delta + 1) / 2;
  }
  return delta;
}

// Lays the ground row by row: level stretches (remembered as plateaus for
// the objects) and slopes between them.
class Walker {
 public:
  Walker(Strip& strip, std::vector<Plateau>& plateaus, int row, int height)
      : strip_(strip), plateaus_(plateaus), row_(row), h_(height) {}
  int row() const { return row_; }
  int height() const { return h_; }

  void flat(int n) {
    if (n <= 0) return;
    plateaus_.push_back({row_, row_ + n - 1, h_});
    for (int k = 0; k < n; ++k) strip_.at(row_++).ground = h_;
  }

  void ramp(int target, Rate rate) {
    bool pause = false;
    while (h_ != target) {
      if (rate == Rate::kHalf) {
        pause = !pause;
        if (pause) {
          strip_.at(row_++).ground = h_;
          continue;
        }
      }
      int step = std::min(rate == Rate::kTwo ? 2 : 1, std::abs(target - h_));
      h_ += target > h_ ? step : -step;
      strip_.at(row_++).ground = h_;
    }
  }

 private:
  Strip& strip_;
  std::vector<Plateau>& plateaus_;
  int row_;
  int h_;
};

struct Style {
  int lo, hi;              // the band the ground stays in
  int plat_min, plat_max;  // lengths of the level stretches
  int delta_min, delta_max;
  int half_pct, two_pct;  // how often a slope is gentle, how often steep
  int two_max;            // steep slopes climb at most this far
};

// Hills over rows first..last, ending at end_height on the last row.
void walk(Strip& s, Rng& rng, std::vector<Plateau>& plateaus, int first,
          int last, int end_height, const Style& st) {
  Walker w(s, plateaus, first, s.g(first - 1));
  for (;;) {
    int p = rng.between(st.plat_min, st.plat_max);
    int mag = rng.between(st.delta_min, st.delta_max);
    int target = w.height() + (rng.chance(50) ? mag : -mag);
    if (target > st.hi || target < st.lo) target = 2 * w.height() - target;
    target = std::clamp(target, st.lo, st.hi);
    int pick = rng.between(0, 99);
    Rate rate = Rate::kOne;
    if (pick < st.half_pct) {
      rate = Rate::kHalf;
    } else if (pick < st.half_pct + st.two_pct &&
               std::abs(target - w.height()) <= st.two_max) {
      rate = Rate::kTwo;
    }
    int need = p + ramp_length(target - w.height(), rate) +
               std::abs(end_height - target) + 8;
    if (w.row() + need > last + 1) break;
    w.flat(p);
    w.ramp(target, rate);
  }
  int down = std::abs(end_height - w.height());
  w.flat(last + 1 - w.row() - down - 4);
  w.ramp(end_height, Rate::kOne);
  w.flat(last + 1 - w.row());
}

// One step of the opening, towards the middle of the band.
int towards(Rng& rng, int h, int lo, int hi, int dmin, int dmax) {
  int d = rng.between(dmin, dmax);
  return (h + d <= hi && (h - d < lo || h < (lo + hi) / 2)) ? h + d : h - d;
}

// The first 160 rows of a stage (and the dozen before it): level ground
// where the ship appears and where the stage's flood fill starts, then gentle
// steps, so that the last columns of the screen always hold a change of
// height when the fill comes.
void opening(Strip& s, Rng& rng, std::vector<Plateau>& plateaus, int s0, int h0,
             int lo, int hi) {
  int first = std::max(1, s0 - 12);
  Walker w(s, plateaus, first, h0);
  w.flat(s0 + 45 - first);
  w.ramp(towards(rng, h0, lo, hi, 10, 14), Rate::kOne);
  w.flat(s0 + 96 - w.row());
  w.ramp(towards(rng, w.height(), lo, hi, 10, 20), Rate::kOne);
  w.flat(s0 + 140 - w.row());
  w.ramp(towards(rng, w.height(), lo, hi, 12, 18), Rate::kOne);
  w.flat(s0 + 160 - w.row());
}

struct Cave {
  int first, last;       // rows where the roof may be
  int gap_min, gap_max;  // the free height between the rims
  int reach;             // the roof follows the highest ground this near
};

// The roof of a cave follows the ground at a varying distance; it grows
// from depth 0 at the cave's first row and closes back to 0 at its last.
void carve(Strip& s, Rng& rng, const Cave& c) {
  std::vector<int> gaps(static_cast<std::size_t>(c.last - c.first + 1));
  int gap = rng.between(c.gap_min, c.gap_max);
  for (int k = 0; k < static_cast<int>(gaps.size());) {
    int len = rng.between(60, 160);
    int next = rng.between(c.gap_min, c.gap_max);
    for (int t = 0; t < len && k < static_cast<int>(gaps.size()); ++t, ++k) {
      gaps[static_cast<std::size_t>(k)] = gap + (next - gap) * t / len;
    }
    gap = next;
  }
  for (int r = c.first; r <= c.last; ++r) {
    int top = 0;
    for (int k = r - c.reach; k <= r + c.reach; ++k)
      top = std::max(top, s.g(k));
    int raw = 456 - gaps[static_cast<std::size_t>(r - c.first)] - top;
    int envelope = 2 * std::min(r - c.first, c.last - r);
    s.at(r).roof = std::max(0, std::min(raw, envelope));
  }
}

// Near a stage change's flood fill: the frames from stage 2 on recolour the
// ground at each stage's first row.
bool near_fill(int r) {
  for (int st = 2; st <= 6; ++st) {
    if (r >= kStart[st] - 40 && r <= kStart[st] + 170) return true;
  }
  return false;
}

// The free pixels between the lowest roof rim above rows a..b and the top
// of a picture whose top row is `top`.
int headroom(const Strip& s, int a, int b, int top) {
  int rim = 49;
  for (int k = a; k <= b; ++k) {
    int r = std::max(s.roof(k), s.roof(k + 1));
    if (r > 0) rim = std::max(rim, r + 52);
  }
  return top - rim - 1;
}

// A standing object or rocket at row R needs level ground under all the
// columns its picture and its erase rectangle cover, and room above it for
// the ship.
bool pad_fits(const Strip& s, int R, int picture_rows, int room) {
  int g = s.g(R);
  for (int k = R - 16; k <= R + 1; ++k) {
    if (s.g(k) != g) return false;
  }
  // The ship comes in low to shoot it: nothing higher on the way in.
  for (int k = R - 34; k < R - 16; ++k) {
    if (s.g(k) > g) return false;
  }
  return headroom(s, R - 16, R + 1, 510 - (g + 1) - picture_rows) >= room;
}

struct FloaterBand {
  int low, high;
};

// How a floater with this start moves: its lowest and highest foot height.
FloaterBand floater_band(const Strip& s, int R, int h, int code) {
  FloaterBand band{h, h};
  int g_here = s.g(R), g_back = s.g(R - 5);
  int r_here = s.roof(R), r_back = s.roof(R - 5);
  for (int t = 0; t < 400; ++t) {
    h += code == 41 ? -2 : 2;
    if (code == 41 && (h < g_here + 10 || h < g_back + 10)) code = 40;
    if (code == 40 && (h > 432 - r_here || h > 432 - r_back)) code = 41;
    band.low = std::min(band.low, h);
    band.high = std::max(band.high, h);
  }
  return band;
}

bool floater_fits(const Strip& s, int R, int h, int code) {
  FloaterBand b = floater_band(s, R, h, code);
  for (int k = R - 9; k <= R; ++k) {
    if (s.g(k) + 8 > b.low) return false;
  }
  return b.high - b.low >= 40 && headroom(s, R - 10, R, 494 - b.high) >= 2;
}

struct Mix {
  int fuel_every;       // a fuel tank at least this often (rows), and
  const char* pattern;  // otherwise the next of these: Target, Fuel, Rocket
  int per_plateau;      // at most so many on one level stretch
  int room;             // free pixels wanted above a standing picture
  int calm_until;       // no object before this row
};

void put(Strip& s, int R, int code, int height) {
  s.at(R).code = code;
  s.at(R).height = height;
}

bool free_near(const Strip& s, int R, int reach) {
  for (int k = R - reach; k <= R + reach; ++k) {
    if (k >= 1 && k <= kRowCount && s.rows[static_cast<std::size_t>(k)].code)
      return false;
  }
  return true;
}

// Targets, fuel tanks and rockets on the level stretches of rows a..b, each
// at the right-hand end of its stretch so that the ship can fly in low over
// the level ground in front of it.
void stand_objects(Strip& s, Rng& rng, const std::vector<Plateau>& plateaus,
                   int a, int b, const Mix& m, int& last_fuel) {
  std::size_t turn = 0;
  for (const Plateau& p : plateaus) {
    if (p.last < a || p.first > b) continue;
    int R = std::min(p.last, b) - 1 - rng.between(0, 2);
    for (int n = 0; n < m.per_plateau && R - 16 >= std::max(p.first, a);
         ++n, R -= rng.between(22, 34)) {
      if (R < m.calm_until || near_fill(R) || !free_near(s, R, 17)) continue;
      const bool forced = R - last_fuel >= m.fuel_every;
      int code = 20;
      if (!forced) {
        char kind = m.pattern[turn % std::strlen(m.pattern)];
        code = kind == 'T' ? 10 : kind == 'R' ? 30 : 20;
      }
      int picture_rows = code == 30 ? 44 : 33;
      if (!pad_fits(s, R, picture_rows, m.room)) continue;
      put(s, R, code, s.g(R) + 1);
      if (code == 20) last_fuel = R;
      if (!forced) ++turn;
    }
  }
}

// Under a roof a floater bobs over the whole height of the cave, and the
// ship gets past it only by timing its pass or by shooting it. A person
// steering at a human pace can do that only where the cave holds still
// while the ship comes up to it and passes it: the ground level there, and
// the roof lifted into a level pocket over those rows (it slopes back down
// to the cave at 2 pixels a row around it), with room to wait above or
// below the floater. Under no roof nothing needs to change.
constexpr int kCalmBefore = 40, kCalmAfter = 8, kCalmGap = 104;

bool calm_ground(const Strip& s, int R) {
  int lo = s.g(R), hi = lo, roofed = 0;
  for (int k = R - kCalmBefore; k <= R + kCalmAfter; ++k) {
    lo = std::min(lo, s.g(k));
    hi = std::max(hi, s.g(k));
    roofed = std::max(roofed, s.roof(k));
  }
  return roofed == 0 || (hi - lo <= 6 && 456 - hi - kCalmGap >= 10);
}

// False where the roof begins or ends over those rows: no pocket there.
bool calm_roof(Strip& s, int R, int first, int last) {
  int depth = 1 << 20, hi = 0, roofed = 0;
  for (int k = R - kCalmBefore; k <= R + kCalmAfter; ++k) {
    roofed = std::max(roofed, s.roof(k));
  }
  if (roofed == 0) return true;  // open sky: nothing to calm
  for (int k = R - kCalmBefore; k <= R + kCalmAfter; ++k) {
    if (s.roof(k) == 0) return false;
    depth = std::min(depth, s.roof(k));
    hi = std::max(hi, s.g(k));
  }
  depth = std::min(depth, 456 - hi - kCalmGap);
  for (int k = first; k <= last; ++k) {
    int d = k < R - kCalmBefore ? R - kCalmBefore - k
                                : (k > R + kCalmAfter ? k - R - kCalmAfter : 0);
    if (s.at(k).roof > 0) s.at(k).roof = std::min(s.at(k).roof, depth + 2 * d);
  }
  return true;
}

// Floaters over rows a..b, about one every `every` rows where one fits.
void floaters(Strip& s, Rng& rng, int a, int b, int every) {
  for (int R = a + rng.between(0, every); R <= b;
       R += rng.between(every / 2, every)) {
    for (int k = R; k < R + every / 2 && k <= b; ++k) {
      if (near_fill(k) || !free_near(s, k, 18) || !calm_ground(s, k)) continue;
      Strip calm = s;
      if (!calm_roof(calm, k, a, b)) continue;
      int low = std::max(calm.g(k), calm.g(k - 5)) + 10;
      int high = 432 - std::max(calm.roof(k), calm.roof(k - 5));
      if (high - low < 40) continue;
      int h = rng.between(low, high);
      int code = rng.chance(50) ? 40 : 41;
      if (!floater_fits(calm, k, h, code)) continue;
      s = std::move(calm);
      put(s, k, code, h);
      break;
    }
  }
}

// Where a rocket may launch under a roof, the roof opens above it: no roof
// over the columns its flight crosses, and a slope back to the cave around.
void skylight(Strip& s, int R, int first, int last) {
  for (int k = first; k <= last; ++k) {
    int d = k < R - 14 ? R - 14 - k : (k > R + 3 ? k - R - 3 : 0);
    s.at(k).roof = std::min(s.at(k).roof, 2 * d);
  }
}

}  // namespace

std::vector<Row> generate() {
  Strip s;
  Rng rng(0x5ca7e1a2d2002ULL);
  std::vector<Plateau> plateaus;

  // The ground where each stage opens; stage 2's fill starts higher up, so
  // its opening stands taller.
  const int h0[] = {0, 100, 110, 96, 104, 112, 108};
  const Style hills1{40, 240, 50, 110, 20, 90, 30, 10, 20};
  const Style hills2{40, 260, 44, 100, 20, 120, 25, 15, 24};
  const Style low3{40, 150, 50, 120, 14, 60, 35, 10, 16};
  const Style cave4{40, 200, 50, 100, 20, 90, 25, 10, 20};
  const Style cave5{40, 300, 40, 76, 30, 120, 5, 10, 20};
  const Style cave6{40, 260, 48, 96, 30, 110, 10, 15, 24};
  const Style* styles[] = {nullptr, &hills1, &hills2, &low3,
                           &cave4,  &cave5,  &cave6};

  for (int st = 1; st <= 6; ++st) {
    const Style& style = *styles[st];
    int lo = style.lo, hi = std::min(style.hi, st == 3 || st == 4 ? 150 : 170);
    opening(s, rng, plateaus, kStart[st], h0[st], lo, hi);
    if (st < 6) {
      walk(s, rng, plateaus, kStart[st] + 160, kStart[st + 1] - 13, h0[st + 1],
           style);
    } else {
      // Stage 6 ends on a long level stretch in the cave with the base on
      // it, then slopes back to the height it began with, so that its
      // repetition joins on.
      int hb = std::clamp(h0[6] + rng.between(-40, 40), 60, 200);
      walk(s, rng, plateaus, kStart[6] + 160, 14150, hb, style);
      Walker w(s, plateaus, 14151, hb);
      w.flat(84);
      w.ramp(h0[6], Rate::kOne);
      w.flat(kStart[7] + 1 - w.row());
    }
  }

  // Roofs: stage 4 a wide cave, stage 5 a narrow one, stage 6 between.
  carve(s, rng, {kStart[4] + 170, kStart[5] - 60, 130, 190, 14});
  carve(s, rng, {kStart[5] + 170, kStart[6] - 60, 84, 116, 12});
  carve(s, rng, {kStart[6] + 170, 14262, 88, 124, 12});

  int last_fuel = 0;
  const Mix mix1{90, "RTRTF", 3, 60, 130};
  const Mix mix2{70, "TFT", 3, 60, 0};
  const Mix mix3{80, "TFTT", 3, 60, 0};
  const Mix mix4{80, "RTRF", 3, 60, 0};
  const Mix mix5{80, "TFR", 3, 46, 0};
  // Two to a level stretch in the last cave, which leaves level ground
  // free for its floaters.
  const Mix mix6{100, "RTFT", 2, 46, 0};
  const Mix* mixes[] = {nullptr, &mix1, &mix2, &mix3, &mix4, &mix5, &mix6};
  for (int st = 1; st <= 6; ++st) {
    int a = kStart[st], b = st < 6 ? kStart[st + 1] - 1 : 14150;
    stand_objects(s, rng, plateaus, a, b, *mixes[st], last_fuel);
  }

  // Stage 4's rockets stand in openings of the roof.
  for (int k = kStart[4]; k < kStart[5]; ++k) {
    if (s.at(k).code == 30) skylight(s, k, kStart[4], kStart[5] - 1);
  }
  // Floaters bob over the hills of stage 2, and in the last cave wherever it
  // holds still for them.
  floaters(s, rng, kStart[2], kStart[3] - 1, 50);
  floaters(s, rng, kStart[6], 14150, 60);

  // The base, in the cave near the end of stage 6.
  put(s, 14230, 50, s.g(14230) + 1);

  // The rows the game never shows repeat the stage once more, without
  // objects.
  for (int k = kStart[7] + 1; k <= kRowCount; ++k) {
    s.at(k) = s.at(k - kRepeatShift);
    s.at(k).code = 0;
    s.at(k).height = 0;
  }

  return std::vector<Row>(s.rows.begin() + 1, s.rows.begin() + 1 + kRowCount);
}

std::string to_text(const std::vector<Row>& rows) {
  std::string text;
  text.reserve(rows.size() * 18);
  for (const Row& r : rows) {
    text += std::to_string(r.ground);
    text += ' ';
    text += std::to_string(r.roof);
    text += ' ';
    text += std::to_string(r.code);
    text += ' ';
    text += std::to_string(r.height);
    text += "\r\n";
  }
  return text;
}

bool write_file(const std::string& path, std::string& error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) {
    error = "cannot open " + path + " for writing";
    return false;
  }
  out << to_text(generate());
  out.close();
  if (!out) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace landscape
