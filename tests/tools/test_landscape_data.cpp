// The committed "scape.txt" is exactly what the generator writes, the
// checker passes it, and the game reads it back row for row.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "platform/errors.h"
#include "tests/support/fixture.h"
#include "tools/check/check.h"
#include "tools/landscape/landscape.h"
#include "tools/sim/sim.h"

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)),
                     std::istreambuf_iterator<char>());
}

const std::string& committed() {
  static const std::string text = read_file(SKARVEL_DATA_DIR "/scape.txt");
  return text;
}

// The number of the first line where two texts differ, 0 if they are equal.
int first_differing_line(const std::string& a, const std::string& b) {
  int line = 1;
  for (std::size_t k = 0; k < a.size() || k < b.size(); ++k) {
    if (k >= a.size() || k >= b.size() || a[k] != b[k]) return line;
    if (a[k] == '\n') ++line;
  }
  return 0;
}

TEST(LandscapeData, CommittedFileIsTheGeneratorsOutput) {
  support::ScratchDir dir;
  const std::string out = (dir.path() / "scape.txt").string();
  std::string error;
  ASSERT_TRUE(landscape::write_file(out, error)) << error;
  const std::string made = read_file(out);
  ASSERT_FALSE(committed().empty()) << "data/scape.txt is missing";
  EXPECT_EQ(first_differing_line(made, committed()), 0)
      << "regenerate with: skarvel-landscape data/scape.txt";
  EXPECT_EQ(made.size(), committed().size());
}

TEST(LandscapeData, CheckerPassesTheCommittedFile) {
  check::Parsed p = check::parse(committed());
  EXPECT_TRUE(p.errors.empty()) << p.errors.front();
  ASSERT_EQ(p.rows.size(), 15001u);
  check::Report r = check::check(p.rows);
  std::ostringstream printed;
  check::print(r, printed);
  EXPECT_TRUE(r.ok()) << printed.str();

  // Each stage has the character it is made for.
  ASSERT_EQ(r.stages.size(), 6u);
  for (const check::StageFigures& s : r.stages) {
    EXPECT_GT(s.fuel, 0) << "stage " << s.stage;
    EXPECT_GT(s.targets, 0) << "stage " << s.stage;
  }
  EXPECT_GT(r.stages[0].rockets, 0);   // rockets over the hills
  EXPECT_GT(r.stages[1].floaters, 0);  // floaters in stage 2
  EXPECT_GT(r.stages[3].rockets, 0);   // rockets under the roof's openings
  EXPECT_GE(r.stages[4].narrowest_gap, 80);  // narrow, but not too narrow
  EXPECT_LT(r.stages[4].narrowest_gap, r.stages[3].narrowest_gap);
  EXPECT_EQ(r.stages[5].bases, 1);
  EXPECT_GT(r.stages[5].floaters, 0);  // and in the last cave

  // Every stage flies at a person's pace and at a beginner's, and the
  // report names the tightest place of each with its reason.
  for (const check::StageFigures& s : r.stages) {
    ASSERT_EQ(s.paces.size(), 2u) << "stage " << s.stage;
    EXPECT_EQ(s.paces[0].steer_hold, 16);
    EXPECT_EQ(s.paces[1].steer_hold, 24);
    for (const check::PaceFigures& pace : s.paces) {
      EXPECT_TRUE(pace.through) << "stage " << s.stage;
      EXPECT_GE(pace.tightest_at, s.first);
      EXPECT_LE(pace.tightest_at, s.last);
      EXPECT_GT(pace.heights, 0);
      EXPECT_LE(pace.lowest_y, pace.highest_y);
      EXPECT_NE(pace.why.find("the gap"), std::string::npos) << pace.why;
    }
  }
  EXPECT_NE(printed.str().find("steering held 16 frames: tightest at scroll "
                               "position"),
            std::string::npos);
}

TEST(LandscapeData, GameReadsTheCommittedFileRowForRow) {
  support::Game g;
  g.dir.write("scape.txt", committed());
  g.f().load_landscape();
  const std::vector<landscape::Row> rows = landscape::generate();
  ASSERT_EQ(rows.size(), 15001u);
  int wrong = 0;
  for (int k = 1; k <= 15001 && wrong < 5; ++k) {
    const landscape::Row& r = rows[static_cast<std::size_t>(k - 1)];
    if (g.f().ground[k] != r.ground || g.f().roof[k] != r.roof ||
        g.f().obj_code[k] != r.code || g.f().obj_height[k] != r.height) {
      ADD_FAILURE() << "row " << k << " reads as " << g.f().ground[k] << " "
                    << g.f().roof[k] << " " << g.f().obj_code[k] << " "
                    << g.f().obj_height[k];
      ++wrong;
    }
  }
}

// The checker's model of the screen against the real game: the way it finds
// through the narrow cave of stage 5 and on into stage 6, flown with the
// real handlers and pictures, meets nothing, and the stage 6 fill recolours
// the ground and nothing above it. The fuel is kept up by hand, since the
// budget is the checker's own business.
TEST(LandscapeData, TheGameFliesTheCheckersWayThroughStage5) {
  check::Parsed p = check::parse(committed());
  constexpr int kFrom = 11001, kTo = 13330;
  const std::vector<int> path = check::flight_path(p.rows, kFrom, kTo);
  ASSERT_EQ(path.size(), static_cast<std::size_t>(kTo - kFrom + 1));

  sim::Options o;
  o.data_dir = SKARVEL_DATA_DIR;
  o.frames = 5000;
  bool started = false;
  int off_path = 0, crashes = 0, sky = -1, ground = -1;
  o.on_frame = [&](game::TForm1& f, host::HeadlessHost& h) {
    if (!started) {
      started = true;
      f.stage = 5;
      f.initialiseClick();
    }
    if (f.lives < 3) ++crashes;
    const int s = f.scroll_pos;
    if (crashes > 0 || s > kTo) throw platform::EStopRun();
    const std::size_t n = static_cast<std::size_t>(s - kFrom);
    if (f.ship_y != path[n]) ++off_path;
    if (s == 13301) {  // the frame after the fill
      sky = ground = 0;
      for (int x = 4; x < 636; ++x) {
        if (f.Canvas.GetPixel(x, 508) != game::clGrey) ++ground;
        for (int y = 50; y < 300; ++y)
          sky += f.Canvas.GetPixel(x, y) == game::clGrey;
      }
    }
    std::set<int> keys;
    if (n + 1 < path.size() && path[n + 1] < path[n]) keys.insert(65);
    if (n + 1 < path.size() && path[n + 1] > path[n]) keys.insert(90);
    h.hold_now(keys);
    f.fuel = 495;
  };
  std::ostringstream out, err;
  sim::Result r = sim::run(o, out, err);
  ASSERT_TRUE(r.form) << err.str();
  EXPECT_EQ(crashes, 0) << "crashed at scroll position " << r.form->scroll_pos;
  EXPECT_EQ(off_path, 0);
  EXPECT_GT(r.form->scroll_pos, 13320);
  EXPECT_EQ(ground, 0) << "columns whose ground the stage 6 fill missed";
  EXPECT_EQ(sky, 0) << "grey pixels above the ground after the fill";
}

}  // namespace
