// The committed "scape.txt" is exactly what the generator writes, the
// checker passes it, and the game reads it back row for row.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "tests/support/fixture.h"
#include "tools/check/check.h"
#include "tools/landscape/landscape.h"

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
  testing_support::ScratchDir dir;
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
  landcheck::Parsed p = landcheck::parse(committed());
  EXPECT_TRUE(p.errors.empty()) << p.errors.front();
  ASSERT_EQ(p.rows.size(), 15001u);
  landcheck::Report r = landcheck::check(p.rows);
  std::ostringstream printed;
  landcheck::print(r, printed);
  EXPECT_TRUE(r.ok()) << printed.str();

  // Each stage has the character it is made for.
  ASSERT_EQ(r.stages.size(), 6u);
  for (const landcheck::StageFigures& s : r.stages) {
    EXPECT_GT(s.fuel, 0) << "stage " << s.stage;
    EXPECT_GT(s.targets, 0) << "stage " << s.stage;
  }
  EXPECT_GT(r.stages[0].rockets, 0);   // rockets over the hills
  EXPECT_GT(r.stages[1].floaters, 0);  // floaters in stage 2
  EXPECT_GT(r.stages[3].rockets, 0);   // rockets under the roof's openings
  EXPECT_GE(r.stages[4].narrowest_gap, 80);  // narrow, but not too narrow
  EXPECT_LT(r.stages[4].narrowest_gap, r.stages[3].narrowest_gap);
  EXPECT_EQ(r.stages[5].bases, 1);
}

TEST(LandscapeData, GameReadsTheCommittedFileRowForRow) {
  testing_support::Game g;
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

}  // namespace
