// The hall of fame at the end of a game: who gets a place, the prompt, and
// the table drawn on the cleared window.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/fixture.h"

namespace {

using game::TForm1;
using host::PromptResult;
using platform::TRect;

using Scores = std::array<std::int32_t, 8>;
using Names = std::array<std::string, 8>;

const std::string T = "Tarskell";

Scores scores_of(const TForm1& f) {
  Scores s;
  for (int p = 1; p <= 8; ++p) s[p - 1] = f.hi_score[p];
  return s;
}
Names names_of(const TForm1& f) {
  Names n;
  for (int p = 1; p <= 8; ++p) n[p - 1] = f.hi_name[p];
  return n;
}

// With the defaults (90, 80, ... 20, all "Tarskell") or a table of zeros
// with empty names: where the final score goes, and whether it is asked for.
TEST(HallOfFame, PlacesForTheFinalScore) {
  struct Case {
    const char* what;
    bool zeros;
    std::int32_t score;
    PromptResult answer;
    bool prompted;
    Scores scores;
    Names names;
  };
  const Case cases[] = {
      {"50 goes below the old 50",
       false,
       50,
       {true, "Ann"},
       true,
       {90, 80, 70, 60, 50, 50, 40, 30},
       {T, T, T, T, T, "Ann", T, T}},
      {"20 earns nothing",
       false,
       20,
       {true, "Ann"},
       false,
       {90, 80, 70, 60, 50, 40, 30, 20},
       {T, T, T, T, T, T, T, T}},
      {"0 earns nothing",
       false,
       0,
       {true, "Ann"},
       false,
       {90, 80, 70, 60, 50, 40, 30, 20},
       {T, T, T, T, T, T, T, T}},
      {"0 earns nothing among zeros",
       true,
       0,
       {true, "Ann"},
       false,
       {0, 0, 0, 0, 0, 0, 0, 0},
       {"", "", "", "", "", "", "", ""}},
      {"a negative score earns nothing among zeros",
       true,
       -5,
       {true, "Ann"},
       false,
       {0, 0, 0, 0, 0, 0, 0, 0},
       {"", "", "", "", "", "", "", ""}},
      {"1 tops a table of zeros",
       true,
       1,
       {true, "Bo"},
       true,
       {1, 0, 0, 0, 0, 0, 0, 0},
       {"Bo", "", "", "", "", "", "", ""}},
      {"above place 1 everybody moves down",
       false,
       100,
       {true, "Cy"},
       true,
       {100, 90, 80, 70, 60, 50, 40, 30},
       {"Cy", T, T, T, T, T, T, T}},
      {"only beating place 8 replaces it",
       false,
       21,
       {true, "Di"},
       true,
       {90, 80, 70, 60, 50, 40, 30, 21},
       {T, T, T, T, T, T, T, "Di"}},
      {"Cancel enters the score without a name",
       false,
       50,
       {false, "typed"},
       true,
       {90, 80, 70, 60, 50, 50, 40, 30},
       {T, T, T, T, T, "", T, T}},
      {"a name is stored as typed",
       false,
       95,
       {true, "  x\xff\xfe  "},
       true,
       {95, 90, 80, 70, 60, 50, 40, 30},
       {"  x\xff\xfe  ", T, T, T, T, T, T, T}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    support::Game g;
    TForm1& f = g.f();
    if (c.zeros) {
      for (int p = 1; p <= 8; ++p) f.hi_score[p] = 0, f.hi_name[p] = "";
    }
    f.score = c.score;
    f.player_name = "earlier";
    g.host.prompt_answers.push_back(c.answer);
    f.hall_of_fame();
    EXPECT_EQ(g.host.prompts, c.prompted ? 1 : 0);
    EXPECT_EQ(scores_of(f), c.scores);
    EXPECT_EQ(names_of(f), c.names);
    EXPECT_EQ(f.player_name,
              !c.prompted ? "earlier" : (c.answer.ok ? c.answer.text : ""));
  }
}

// Two games of one run with the same score: the later entry goes below.
TEST(HallOfFame, EqualScoresKeepTheOlderAbove) {
  support::Game g;
  TForm1& f = g.f();
  g.host.prompt_answers = {{true, "First"}, {true, "Second"}};
  f.score = 50;
  f.hall_of_fame();
  f.hall_of_fame();
  EXPECT_EQ(g.host.prompts, 2);
  EXPECT_EQ(scores_of(f), (Scores{90, 80, 70, 60, 50, 50, 50, 40}));
  EXPECT_EQ(names_of(f), (Names{T, T, T, T, T, "First", "Second", T}));
}

// A very long name is kept whole and drawn cut by the window's edge.
TEST(HallOfFame, LongNameIsKeptAndClipped) {
  support::Game g;
  const std::string name(4000, 'W');
  g.host.prompt_answers.push_back({true, name});
  g.f().score = 1000;
  g.f().hall_of_fame();
  EXPECT_EQ(g.f().hi_name[1], name);
}

// The rows and the headline as the game's texts: the leader of 23 full stops
// and the name at x 220, the score times ten at x 170, rows 20 pixels apart
// from y 120; the headline in red at (140, 50).
struct Expected {
  std::vector<std::string> scores, names;
};

void draw_reference(platform::TCanvas& c, const Expected& e) {
  c.Brush.Color = game::clBlack;
  c.FillRect(0, 0, 640, 512);
  c.Font.Size = 15;
  c.Font.Color = game::clWhite;
  for (int p = 1; p <= 8; ++p) {
    c.TextOut(220, 100 + 20 * p, "......................." + e.names[p - 1]);
    c.TextOut(170, 100 + 20 * p, e.scores[p - 1]);
  }
  c.Font.Color = game::clRed;
  c.Font.Size = 25;
  c.TextOut(140, 50, "Skarvel Hall of Fame");
}

Expected big_score_table() {
  return {{"21474836470", "900", "800", "700", "600", "500", "400", "300"},
          {"Zed", T, T, T, T, T, T, T}};
}

void play_big_score(support::Game& g) {
  TForm1& f = g.f();
  f.Canvas.Brush.Color = game::clWhite;
  f.Canvas.FillRect(0, 0, 640, 512);
  f.Canvas.Brush.Color = game::clFuchsia;
  f.score = std::numeric_limits<std::int32_t>::max();
  g.host.prompt_answers.push_back({true, "Zed"});
  f.hall_of_fame();
}

// The whole window after the sequence equals the table drawn from the
// expected texts, a score of INT32_MAX shown ten times over in full; the
// brush is black and the font left red at size 25.
TEST(HallOfFame, DrawsTheTableOnAClearedWindow) {
  support::Game g;
  play_big_score(g);
  const platform::TCanvas& c = g.f().Canvas;
  EXPECT_EQ(g.host.flushes, 1);
  platform::TCanvas ref;
  draw_reference(ref, big_score_table());
  int wrong = 0;
  for (int k = 0; k < 640 * 512; ++k) wrong += c.data()[k] != ref.data()[k];
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(c.Brush.Color, game::clBlack);
  EXPECT_EQ(c.Font.Color, game::clRed);
  EXPECT_EQ(c.Font.Size, 25);

  // Nothing but black outside the text boxes.
  std::vector<TRect> boxes;
  platform::TCanvas probe;
  probe.Font.Size = 15;
  const Expected e = big_score_table();
  for (int p = 1; p <= 8; ++p) {
    boxes.push_back(probe.TextExtent(
        220, 100 + 20 * p, "......................." + e.names[p - 1]));
    boxes.push_back(probe.TextExtent(170, 100 + 20 * p, e.scores[p - 1]));
    EXPECT_EQ(boxes.back().Bottom - boxes.back().Top, 20);
  }
  probe.Font.Size = 25;
  boxes.push_back(probe.TextExtent(140, 50, "Skarvel Hall of Fame"));
  EXPECT_EQ(boxes.back().Bottom - boxes.back().Top, 33);
  int stray = 0;
  for (int y = 0; y < 512; ++y)
    for (int x = 0; x < 640; ++x) {
      bool boxed = false;
      for (const TRect& b : boxes)
        boxed =
            boxed || (b.Left <= x && x < b.Right && b.Top <= y && y < b.Bottom);
      if (!boxed) stray += c.GetPixel(x, y) != game::clBlack;
    }
  EXPECT_EQ(stray, 0);
}

// White ink inside every row's name and score boxes, red only in the
// headline's box. Needs a canvas that draws glyphs.
TEST(HallOfFame, InkLandsInTheRightBoxes) {
  platform::TCanvas glyphs;
  glyphs.Font.Color = game::clWhite;
  glyphs.TextOut(0, 0, "M");
  bool has_glyphs = false;
  for (int k = 0; k < 640 * 512; ++k)
    has_glyphs = has_glyphs || glyphs.data()[k] == game::clWhite;
  if (!has_glyphs) GTEST_SKIP() << "this canvas draws text boxes only";

  support::Game g;
  play_big_score(g);
  const platform::TCanvas& c = g.f().Canvas;
  auto count = [&](const TRect& r, platform::TColor colour) {
    int n = 0;
    for (int y = r.Top; y < r.Bottom; ++y)
      for (int x = r.Left; x < r.Right; ++x) n += c.GetPixel(x, y) == colour;
    return n;
  };
  const Expected e = big_score_table();
  platform::TCanvas probe;
  probe.Font.Size = 15;
  for (int p = 1; p <= 8; ++p) {
    SCOPED_TRACE(p);
    const TRect name = probe.TextExtent(
        220, 100 + 20 * p, "......................." + e.names[p - 1]);
    const TRect score = probe.TextExtent(170, 100 + 20 * p, e.scores[p - 1]);
    EXPECT_GT(count(name, game::clWhite), 0);
    EXPECT_GT(count(TRect{score.Left, score.Top, std::min(score.Right, 220),
                          score.Bottom},
                    game::clWhite),
              0);
    EXPECT_EQ(count(name, game::clRed), 0);
  }
  probe.Font.Size = 25;
  const TRect head = probe.TextExtent(140, 50, "Skarvel Hall of Fame");
  EXPECT_GT(count(head, game::clRed), 0);
  EXPECT_EQ(count(head, game::clWhite), 0);
}

}  // namespace
