// Kept scores: the table's file read after the default table, written after
// each new entry by a new file renamed over the old, and a damaged file set
// aside with a warning, never lost.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "app/kept_scores.h"
#include "tests/support/fixture.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Game;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Names as the prompt may give them: blanks at either end, a backslash, a
// tab and a line break (pasted), bytes that are not UTF-8, nothing at all.
const app::ScoreTable kOddTable = {{500, "  Ann  "},
                                   {400, "back\\slash"},
                                   {400, "tab\tand\nline"},
                                   {300, "\xff\xfe\x80"},
                                   {200, ""},
                                   {100, "Tarskell"},
                                   {0, "x"},
                                   {-5, "wrapped"}};

TEST(KeptScores, TheFileFormatKeepsEveryName) {
  const std::string text = app::format_score_table(kOddTable);
  app::ScoreTable back;
  std::string why;
  ASSERT_TRUE(app::parse_score_table(text, back, why)) << why;
  EXPECT_EQ(back, kOddTable);
  // One line a place, and no raw control byte in the file.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 9);
  EXPECT_EQ(text.find('\t'), std::string::npos);
}

TEST(KeptScores, DamagedTablesAreRefused) {
  const std::string good = app::format_score_table(kOddTable);
  const std::string header = "skarvel hall of fame 1\n";
  std::string eight;
  for (int k = 0; k < 8; ++k) eight += "10 a\n";
  const std::string cases[] = {
      "",
      "hall of fame\n" + eight,
      header,                                      // no entries
      header + "10 a\n",                           // too few
      header + eight + "10 a\n",                   // too many
      header + "10 a\n20 b\n" + eight.substr(10),  // rising
      header + "ten a\n" + eight.substr(5),
      header + "10\n" + eight.substr(5),       // no name
      header + "10 a\\q\n" + eight.substr(5),  // bad escape
      header + "99999999999 a\n" + eight.substr(5),
      good.substr(0, good.size() - 10),  // cut short
  };
  for (const std::string& text : cases) {
    app::ScoreTable t;
    std::string why;
    EXPECT_FALSE(app::parse_score_table(text, t, why)) << text;
    EXPECT_FALSE(why.empty());
  }
}

TEST(KeptScores, PathFollowsTheBaseDirectoryRules) {
  auto path = [](const char* data, const char* home) {
    return app::kept_scores_path([&](const char* name) {
      return std::string(std::string(name) == "HOME" ? home : data);
    });
  };
  EXPECT_EQ(path("/d", "/h"), fs::path("/d/skarvel/hall-of-fame"));
  EXPECT_EQ(path("", "/h"), fs::path("/h/.local/share/skarvel/hall-of-fame"));
  EXPECT_EQ(path("rel", "/h"),
            fs::path("/h/.local/share/skarvel/hall-of-fame"));
  EXPECT_EQ(path("", ""), fs::path());
}

// A game's new entry is written at once, and the next run starts with it.
TEST(KeptScores, NewEntryWrittenAndReadBackNextRun) {
  Game g;
  const fs::path file = g.dir.path() / "share" / "skarvel" / "hall-of-fame";
  std::ostringstream err;
  app::KeptScores kept(file, err);
  kept.load(g.f());  // no file yet: the defaults stay
  EXPECT_EQ(g.f().hi_score[1], 90);
  g.f().on_hall_of_fame_changed = [&] { kept.save(g.f()); };

  g.f().score = 55;
  g.host.prompt_answers.push_back({true, "Ann"});
  g.f().hall_of_fame();
  EXPECT_EQ(err.str(), "");
  ASSERT_TRUE(fs::exists(file));
  // Only the table is left in the folder: the new file was renamed.
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()),
                          fs::directory_iterator()),
            1);

  Game next;
  app::KeptScores again(file, err);
  again.load(next.f());
  EXPECT_EQ(next.f().hi_score[5], 55);
  EXPECT_EQ(next.f().hi_name[5], "Ann");
  EXPECT_EQ(next.f().hi_score[8], 30);

  // A score that earns no place writes nothing.
  const auto written = fs::last_write_time(file);
  const std::string before = slurp(file);
  next.f().on_hall_of_fame_changed = [&] { again.save(next.f()); };
  next.f().score = 1;
  next.f().hall_of_fame();
  EXPECT_EQ(slurp(file), before);
  EXPECT_EQ(fs::last_write_time(file), written);
}

TEST(KeptScores, DamagedFileIsSetAsideNotLost) {
  Game g;
  const fs::path file = g.dir.path() / "hall-of-fame";
  g.dir.write("hall-of-fame", "scores!\n");
  g.dir.write("hall-of-fame.damaged", "an older one\n");
  std::ostringstream err;
  app::KeptScores kept(file, err);
  kept.load(g.f());
  EXPECT_EQ(g.f().hi_score[1], 90);  // the default table
  EXPECT_EQ(g.f().hi_name[1], "Tarskell");
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(slurp(g.dir.path() / "hall-of-fame.damaged.1"), "scores!\n");
  EXPECT_EQ(slurp(g.dir.path() / "hall-of-fame.damaged"), "an older one\n");
  EXPECT_NE(err.str().find("damaged"), std::string::npos);
  EXPECT_NE(err.str().find("hall-of-fame.damaged.1"), std::string::npos);
  // The next entry starts a new file.
  EXPECT_TRUE(kept.save(g.f()));
  app::ScoreTable t;
  std::string why;
  EXPECT_TRUE(app::parse_score_table(slurp(file), t, why)) << why;
}

// Where the table cannot be written the game plays on with a warning, and
// a file that cannot be set aside is never written over.
TEST(KeptScores, FailuresAreSaidAndHarmNothing) {
  Game g;
  std::ostringstream err;
  g.dir.write("blocker", "a file where a folder should be");
  app::KeptScores blocked(g.dir.path() / "blocker" / "hall-of-fame", err);
  EXPECT_FALSE(blocked.save(g.f()));
  EXPECT_NE(err.str().find("cannot keep the hall of fame"), std::string::npos);

  // A damaged table in a folder that refuses renames (read-only; as root
  // the folder refuses nothing, so a name clash stands in for it).
  const fs::path folder = g.dir.path() / "stuck";
  fs::create_directories(folder);
  std::ofstream(folder / "hall-of-fame") << "junk";
  for (int n = 0; n < 1000; ++n) {
    // Appended, not "." + to_string(n): GCC 12 at -O2 reports an overlap
    // there that cannot happen (-Werror=restrict).
    std::string name = "hall-of-fame.damaged";
    if (n > 0) name.append(".").append(std::to_string(n));
    std::ofstream(folder / name) << n;
  }
  std::ostringstream err2;
  app::KeptScores stuck(folder / "hall-of-fame", err2);
  stuck.load(g.f());
  EXPECT_NE(err2.str().find("cannot be set aside"), std::string::npos);
  EXPECT_FALSE(stuck.save(g.f()));
  EXPECT_EQ(slurp(folder / "hall-of-fame"), "junk");
}

}  // namespace
