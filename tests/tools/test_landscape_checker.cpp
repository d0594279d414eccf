// The checker finds each way a landscape can be broken and names the row.
// Each case breaks the generated landscape in one place.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tools/check/check.h"
#include "tools/landscape/landscape.h"

namespace {

using check::Row;
using Rows = std::vector<Row>;

// Built once, on the first call, and then handed to each test as the same const rows. A test that
// wants to break something must copy them first, as the ones below do with "Rows rows =
// generated()".
const Rows& generated() {
  static const Rows rows = [] {
    Rows out;
    for (const landscape::Row& r : landscape::generate())
      out.push_back({r.ground, r.roof, r.code, r.height});
    return out;
  }();
  return rows;
}

// Rows are numbered from 1 here, as in the checker's messages, so row 5000 is element 4999. The
// index is not checked: k must lie in 1..rows.size().
Row& at(Rows& rows, int k) { return rows[static_cast<std::size_t>(k - 1)]; }
std::string num(int n) { return std::to_string(n); }

// The first row from `from` on that holds an object with this code.
int find(const Rows& rows, int code, int from, int to) {
  // Both ends count, so a row found at `to` itself is still returned.
  for (int k = from; k <= to; ++k) {
    if (rows[static_cast<std::size_t>(k - 1)].code == code) return k;
  }
  // ADD_FAILURE marks the test as failed but lets it run on, and unlike FAIL it may stand in a
  // function that returns a value. Returning `from` gives the caller a row that exists, so the
  // case that called can finish its edits.
  ADD_FAILURE() << "no object " << code << " in rows " << from << ".." << to;
  return from;
}

std::string failures_of(const check::Report& r) {
  std::ostringstream out;
  for (const std::string& f : r.failures) out << f << "\n";
  return out.str();
}

// A substring is enough, so a case may expect just the start of a message and leave out a figure
// it does not work out, as "the floater sinks to height" does.
bool mentions(const check::Report& r, const std::string& text) {
  for (const std::string& f : r.failures) {
    if (f.find(text) != std::string::npos) return true;
  }
  return false;
}

// The text comes from the same function that does the damage, because many messages quote a row or
// height known only once the object has been looked up in the generated rows.
struct Case {
  const char* name;
  // Breaks the rows and returns the text the checker must report.
  std::function<std::string(Rows&)> breaks;
};

const Case kCases[] = {
    {"ground below 40",
     [](Rows& r) {
       at(r, 5000).ground = 30;
       return "row 5000: ground 30 lies outside 40..420";
     }},
    {"unknown object code",
     [](Rows& r) {
       at(r, 4000).code = 25;
       return "row 4000: object code 25 is not one a landscape may hold";
     }},
    {"floater in the first rows",
     [](Rows& r) {
       // The fields are ground, roof, code and height: a floater (code 40) at height 200 over
       // ground 100, with no roof.
       at(r, 3) = {100, 0, 40, 200};
       return "row 3: a floater in the first five rows";
     }},
    {"roof on the opening screen",
     [](Rows& r) {
       at(r, 8051).roof = 20;
       return "row 8051: roof at depth 20 on the opening screen of stage 4";
     }},
    {"ground meets the ship where it appears",
     [](Rows& r) {
       // The gap is 456 - ground - roof and a roof's rim lies at y = 52 + depth, so ground of
       // height 190 has its top near y 508 - 190 = 318. That is above the probe's y of 325, so the
       // two meet.
       for (int k = 3010; k <= 3035; ++k) at(r, k).ground = 190;
       return "row 3030: the ground (height 190) meets the ship's probe at "
              "(115, 325) on the opening screen of stage 2";
     }},
    {"fill starts above the ground body",
     [](Rows& r) {
       // 60 is 7 short of the 67 the fill needs, yet well inside the allowed 40..420, so the range
       // rule has nothing to say about these rows.
       for (int k = 3070; k <= 3082; ++k) at(r, k).ground = 60;
       return "row 3074: the stage 2 fill at (300, 450) starts outside the "
              "ground body: ground 60, it needs at least 67";
     }},
    {"left edge not level at a stage change",
     [](Rows& r) {
       at(r, 5502).ground += 2;
       return "row 5502: the ground must be level over rows 5499..5503";
     }},
    {"no change of height on the last columns before a fill",
     [](Rows& r) {
       for (int k = 8101; k <= 8161; ++k) at(r, k).ground = at(r, 8101).ground;
       return "rows 8101..8161 are all level";
     }},
    {"object off its foot height",
     [](Rows& r) {
       int R = find(r, 10, 1, 3000);
       int g = at(r, R).ground;
       // A target's foot belongs one above the ground. With ground 100 this sets 105, and the
       // message must give 105 as found and 101 as wanted.
       at(r, R).height = g + 5;
       return "row " + num(R) + ": the target has foot height " + num(g + 5) +
              ", not " + num(g + 1);
     }},
    {"ground not level under an object",
     [](Rows& r) {
       int R = find(r, 20, 5501, 8000);
       // R - 10 lies inside the span R - 16..R + 1 that must be level, so this one row is enough
       // to break it.
       at(r, R - 10).ground += 3;
       return "row " + num(R) +
              ": the ground under the fuel tank is not "
              "level over rows " +
              num(R - 16) + ".." + num(R + 1) + " (row " + num(R - 10) +
              " has height";
     }},
    {"roof rim reaching into a picture",
     [](Rows& r) {
       int R = find(r, 10, 8200, 10900);
       // Solved backwards from the rim's place, y = depth + 52, to bring the rim to 477 - height.
       // For a target with height 101 the depth is 324 and the rim lies at y 376.
       int depth = 477 - at(r, R).height - 52;
       // The whole span gets the same depth, and the message names its first row, R - 16.
       for (int k = R - 16; k <= R + 1; ++k) at(r, k).roof = depth;
       return "row " + num(R) + ": the roof rim of row " + num(R - 16) +
              " reaches down to y " + num(depth + 52) + ", into the target's";
     }},
    {"rocket launching into a roof",
     [](Rows& r) {
       int R = find(r, 30, 8200, 10900);
       at(r, R - 5).roof = 30;
       return "row " + num(R) +
              ": the rocket can launch here, but the roof "
              "over rows " +
              num(R - 10) + ".." + num(R + 1) + " is not open (row " +
              num(R - 5) + " has depth 30)";
     }},
    {"floater sinking onto the ground",
     [](Rows& r) {
       int R = find(r, 40, 3001, 5500);
       // 400 is still within 40..420, so it is the floater's path that this row spoils and not the
       // range of the ground.
       at(r, R - 3).ground = 400;
       return "row " + num(R) + ": the floater sinks to height";
     }},
    {"no base",
     [](Rows& r) {
       for (Row& row : r) {
         // Every base is cleared, since a single one left within reach in stage 6 would satisfy
         // the rule.
         if (row.code == 50) row.code = 0;
       }
       return "no base stands in stage 6 where the ship can reach it";
     }},
    {"base where stage 6 repeats",
     [](Rows& r) {
       at(r, 14400).code = 50;
       // The foot is put one above the ground, so that the base is wrong for its place and not for
       // its height.
       at(r, 14400).height = at(r, 14400).ground + 1;
       return "row 14400: a base inside rows 14303..14462";
     }},
    {"ground in the enemies' band",
     [](Rows& r) {
       at(r, 6000).ground = 200;
       return "row 6000: ground 200 rises into the enemies' flight band";
     }},
    {"gap too narrow",
     [](Rows& r) {
       int k = 12000;
       while (at(r, k).roof == 0) ++k;
       // Turns the gap formula round to leave exactly 30 pixels. With ground 100 the roof becomes
       // 326 deep, and 456 - 100 - 326 = 30.
       at(r, k).roof = 456 - at(r, k).ground - 30;
       return "row " + num(k) +
              ": the gap between roof and ground is 30 "
              "pixels, too narrow for the ship";
     }},
    {"stage 6 does not repeat seamlessly",
     [](Rows& r) {
       // Stage 6 repeats at a distance of 1001 rows, so row 14400 must match row 13399. Changing
       // one of the pair breaks the match.
       at(r, 14400).ground += 2;
       return "row 14400: ground and roof differ from row 13399";
     }},
    {"object left standing when stage 6 repeats",
     [](Rows& r) {
       at(r, 14350).code = 20;
       at(r, 14350).height = at(r, 14350).ground + 1;
       return "row 14350: the object differs from row 13349";
     }},
    {"target just before a stage fill",
     [](Rows& r) {
       at(r, 3040).code = 10;
       at(r, 3040).height = at(r, 3040).ground + 1;
       return "row 3040: a hit on the target here shortly before the stage 2 "
              "fill can leave a hole in the ground rim";
     }},
    {"fuel running dry",
     [](Rows& r) {
       for (int k = 11001; k <= 13300; ++k) {
         // The tanks become targets instead of vanishing, so the objects keep their rows and
         // heights and the stage loses nothing but its fuel.
         if (at(r, k).code == 20) at(r, k).code = 10;
       }
       return "the fuel runs dry in stage 5";
     }},
    {"a floater where the cave slopes",
     [](Rows& r) {
       // Where the roof of the last cave comes down 2 pixels a row.
       at(r, 13600) = {at(r, 13600).ground, at(r, 13600).roof, 40,
                       at(r, 13600).ground + 20};
       return "row 13600: the floater bobs in a cave that does not hold still";
     }},
};

TEST(LandscapeChecker, TheGeneratedLandscapePassesWithoutTheFlight) {
  // The false turns off the search for a way through, which leaves the rules that can be judged
  // from the rows and the fuel budget.
  check::Report r = check::check(generated(), {false});
  EXPECT_TRUE(r.ok()) << failures_of(r);
}

TEST(LandscapeChecker, EachBreakIsFoundAtItsRow) {
  for (const Case& c : kCases) {
    // A fresh copy for each case, so that one break cannot show up in the report of the next.
    Rows rows = generated();
    const std::string expect = c.breaks(rows);
    check::Report r = check::check(rows, {false});
    // One break may upset several rules, so the expected text need only be among the failures.
    // EXPECT lets the remaining cases run after a miss.
    EXPECT_TRUE(mentions(r, expect))
        << c.name << ": expected \"" << expect << "\" among\n"
        << failures_of(r);
  }
}

// Two stretches of cave, each wide enough on its own, with their openings
// at heights the ship cannot be at both at once: the search finds no way.
TEST(LandscapeChecker, AStaggeredCaveBlocksTheFlight) {
  Rows rows = generated();
  for (int k = 9500; k <= 9600; ++k) {
    // Both stretches leave 456 - 360 = 96 pixels. The first is open from height 100 to 196 and the
    // second from 300 to 396, so the ship would have to rise more than 100 pixels where row 9540
    // meets 9541.
    at(rows, k) = k <= 9540 ? Row{100, 260, 0, 0} : Row{300, 60, 0, 0};
  }
  check::Report r = check::check(rows);
  bool found = false;
  for (const std::string& f : r.failures) {
    int row = 0;
    // Messages that begin with "rows" or have no row number fail the conversion and are passed
    // over.
    if (std::sscanf(f.c_str(), "row %d:", &row) == 1 &&
        f.find("no height lets the ship through in stage 4") !=
            std::string::npos) {
      found = true;
      // The row in front of the ship's nose; the first step of the cave is
      // painted into the column of the row before it.
      EXPECT_GE(row, 9499);
      EXPECT_LE(row, 9600);
    }
  }
  EXPECT_TRUE(found) << failures_of(r);
  // Each stretch is wide enough by itself: only the flight fails.
  EXPECT_FALSE(mentions(r, "too narrow"));
}

// A cave 60 pixels high that zigzags up and down 20 pixels every 10 rows:
// a ship that may change its steering every frame follows it, one that
// holds each steering 16 frames, as a person does, cannot.
TEST(LandscapeChecker, AZigzagCaveNeedsQuickerSteeringThanAPersons) {
  Rows rows = generated();
  const int a = 9450, b = 9850, zig_end = 9800;
  // The gaps at both ends are read before the loop overwrites those rows, so that the new cave can
  // join the old one without a step in its width.
  const int gap_a = 456 - at(rows, a).ground - at(rows, a).roof;
  const int gap_b = 456 - at(rows, b).ground - at(rows, b).roof;
  for (int k = a; k <= b; ++k) {
    const int t = (k - 9500) % 20;
    // A triangle wave: t = 0, 5, 10 and 15 give z = 0, 10, 20 and 10. Before row 9500 t may be
    // negative, but there z is 0 and t goes unused.
    const int z =
        k >= 9500 && k < zig_end ? (t < 10 ? 2 * t : 2 * (20 - t)) : 0;
    // The gap narrows evenly to 60 over rows 9450..9490, stays there until 9810, and widens again
    // to gap_b at row 9850.
    const int gap =
        k < 9490 ? gap_a + (60 - gap_a) * (k - a) / 40
        : k > zig_end + 10
            ? 60 + (gap_b - 60) * (k - zig_end - 10) / (b - zig_end - 10)
            : 60;
    const int g = at(rows, k).ground + z;
    // The roof follows from ground and gap, so it moves with the zigzag and the opening keeps its
    // height: ground 100 at row 9505 becomes 110, and the roof 456 - 60 - 110 = 286. Objects are
    // removed, so steering alone decides.
    at(rows, k) = {g, 456 - gap - g, 0, 0};
  }
  check::Report r = check::check(rows);
  EXPECT_TRUE(mentions(r,
                       "no height lets the ship through in stage 4 with "
                       "the steering held 16 frames or more"))
      << failures_of(r);
  // The same cave must pass when steering may change every frame, which shows that the hold and
  // not the width stops the ship.
  EXPECT_FALSE(
      mentions(r, "no height lets the ship through in stage 4 (flying"))
      << failures_of(r);
  ASSERT_EQ(r.stages.size(), 6u);
  ASSERT_EQ(r.stages[3].paces.size(), 2u);
  EXPECT_FALSE(r.stages[3].paces[0].through);
  EXPECT_GE(r.stages[3].paces[0].stuck_at, 9450);
  EXPECT_LE(r.stages[3].paces[0].stuck_at, zig_end);
}

TEST(LandscapeChecker, ParseNamesTheBrokenLines) {
  const std::string text =
      "100 0 0 0\r\n"
      "100 0 0 0\n"
      "100 0 0\r\n"
      "100 x 0 0\r\n"
      "-7 +3 0 0\r\n";
  check::Parsed p = check::parse(text);
  // Broken lines still take up a row, so the row numbers in later messages go on matching the
  // lines of the text.
  ASSERT_EQ(p.rows.size(), 5u);
  EXPECT_EQ(p.rows[4].ground, -7);
  EXPECT_EQ(p.rows[4].roof, 3);
  const std::vector<std::string> expect = {
      "row 2: the line does not end in CR LF",
      "row 3: expected four integers, found \"100 0 0\"",
      "row 4: expected four integers, found \"100 x 0 0\""};
  EXPECT_EQ(p.errors, expect);
  // The checker also takes a list that is far too short: it reports the count and still judges the
  // rows that are there.
  check::Report r = check::check(p.rows, {false});
  EXPECT_TRUE(mentions(r, "the file has 5 rows, not 15001"));
  EXPECT_TRUE(mentions(r, "row 5: ground -7 lies outside 40..420"));
}

TEST(LandscapeChecker, RunPrintsTheFiguresAndFails) {
  check::Report r = check::check(generated(), {false});
  std::ostringstream out;
  check::print(r, out);
  const std::string text = out.str();
  for (int st = 1; st <= 6; ++st) {
    EXPECT_NE(text.find("stage " + num(st) + " (rows "), std::string::npos);
  }
  EXPECT_NE(text.find("narrowest gap"), std::string::npos);
  EXPECT_NE(text.find("fuel budget: lowest"), std::string::npos);
  EXPECT_NE(text.find("landscape ok"), std::string::npos);
  // Without the flight there is no pace to report.
  EXPECT_EQ(text.find("steering held"), std::string::npos);

  std::ostringstream missing;
  // A file that cannot be opened gives exit code 1, with the reason written to the stream passed
  // in.
  EXPECT_EQ(check::run("/nonexistent/scape.txt", missing), 1);
  EXPECT_NE(missing.str().find("cannot open"), std::string::npos);
}

}  // namespace
