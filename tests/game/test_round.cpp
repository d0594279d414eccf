// Game start, the round set-up with its opening screen, and the score cells.
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <vector>

#include "platform/errors.h"
#include "tests/support/fixture.h"
#include "tests/support/round_setup.h"

namespace {

using game::clBlack;
using game::clWhite;
using support::expect_block;
using support::fill_stage_starts;
using support::Game;
using support::kMarker;
using support::Row;

constexpr platform::TColor kSprite =
    platform::rgb(12, 34, 56);  // the whole sheet

void solid_sprites(Game& g) {
  std::fill(g.f().sprites->pixels.begin(), g.f().sprites->pixels.end(),
            kSprite);
}

TEST(Round, StartWithMissingLandscapeEndsTheGameOnBlack) {
  Game g;
  g.f().Canvas.Clear(clWhite);
  g.f().DispatchClick(g.f().start);

  EXPECT_EQ(g.host.errors, std::vector<std::string>{"File not found."});
  EXPECT_FALSE(g.f().start.Visible);
  EXPECT_FALSE(g.f().start.Enabled);
  EXPECT_EQ(g.host.frame, 0);  // the frame loop never ran
  EXPECT_EQ(g.f().lives, 3);
  expect_block(g.f().Canvas, 0, 639, 0, 511, clBlack);
}

TEST(Round, WholeGameGivesTheStartButtonBack) {
  Game g;
  // Ground so high that the ship stands in it: every frame is a crash.
  g.write_landscape(support::flat_rows(200, 250));
  g.host.frame_limit = 10;
  g.host.clock_step = 500;  // a few passes of each crash flash
  g.f().DispatchClick(g.f().start);

  EXPECT_TRUE(g.host.errors.empty());
  EXPECT_EQ(g.host.frame, 3);
  EXPECT_EQ(g.f().lives, 0);
  EXPECT_TRUE(g.f().start.Visible);
  EXPECT_TRUE(g.f().start.Enabled);
  EXPECT_EQ(g.f().stage_start[6], 13301);
}

// Ground 100 in rows 1..5, 130 in rows 6..8, 90 from row 9: with scroll_pos 1
// screen column i shows row i + 2, so the ground rises into column 4 and
// falls into column 7.
TEST(Round, OpeningScreen) {
  Game g;
  solid_sprites(g);
  std::vector<Row> rows;
  for (int k = 1; k <= 170; ++k) {
    rows.push_back({k <= 5 ? 100 : k <= 8 ? 130 : 90, 25, 0, 0});
  }
  g.write_landscape(rows);
  g.host.frame_limit = 0;  // stop at the first frame: the opening screen
  EXPECT_THROW(g.f().DispatchClick(g.f().start), platform::EStopRun);
  const platform::TCanvas& cv = g.f().Canvas;
  const platform::TColor body = game::clFuchsia;

  struct Span {
    int y_from, y_to;
    platform::TColor c;
  };
  struct Column {
    const char* what;
    int x;
    std::vector<Span> spans;  // rows 50..511 from the top
  };
  const Column columns[] = {
      {"column 0: its rim only",
       0,
       {{50, 408, clBlack}, {409, 411, clWhite}, {412, 511, clBlack}}},
      {"level column",
       8,
       {{50, 408, clBlack},
        {409, 411, clWhite},
        {412, 412, clBlack},
        {413, 511, body}}},
      {"rim rising to the higher column",
       12,
       {{50, 378, clBlack},
        {379, 411, clWhite},
        {412, 412, clBlack},
        {413, 511, body}}},
      {"higher column",
       16,
       {{50, 378, clBlack},
        {379, 381, clWhite},
        {382, 382, clBlack},
        {383, 511, body}}},
      {"stroke where the ground falls",
       24,
       {{50, 380, clBlack}, {381, 422, clWhite}, {423, 511, body}}},
      {"lower column",
       28,
       {{50, 418, clBlack},
        {419, 421, clWhite},
        {422, 422, clBlack},
        {423, 511, body}}},
      {"last column on the surface",
       636,
       {{50, 418, clBlack},
        {419, 421, clWhite},
        {422, 422, clBlack},
        {423, 511, body}}},
  };
  for (const Column& col : columns) {
    SCOPED_TRACE(col.what);
    for (const Span& s : col.spans) {
      expect_block(cv, col.x, col.x + 3, s.y_from, s.y_to, s.c);
    }
  }

  // The ship, stretched to (46, 312)-(117, 336).
  expect_block(cv, 46, 116, 312, 335, kSprite);
  EXPECT_EQ(cv.GetPixel(45, 320), clBlack);
  EXPECT_EQ(cv.GetPixel(117, 320), clBlack);
  EXPECT_EQ(cv.GetPixel(80, 336), clBlack);
  // The fuel gauge: white frame around a full green bar.
  expect_block(cv, 48, 501, 38, 39, clWhite);
  expect_block(cv, 48, 501, 48, 49, clWhite);
  expect_block(cv, 48, 49, 38, 49, clWhite);
  expect_block(cv, 500, 501, 38, 49, clWhite);
  expect_block(cv, 50, 499, 40, 47, game::clGreen);
  // Two spare lives.
  expect_block(cv, 550, 619, 35, 49, kSprite);
  EXPECT_EQ(cv.GetPixel(549, 40), clBlack);
  EXPECT_EQ(cv.GetPixel(620, 40), clBlack);

  EXPECT_EQ(g.f().scroll_pos, 1);
  EXPECT_EQ(g.f().fuel, 495);
  EXPECT_EQ(g.f().stage, 1);
  EXPECT_EQ(g.f().score, 0);
  EXPECT_EQ(cv.Brush.Color, clBlack);
  EXPECT_FALSE(g.f().start.Visible);
}

TEST(Round, SetUpAfterACrashInEachStage) {
  struct Case {
    int stage, lives;
    std::int32_t scroll_pos;
    platform::TColor body;
  };
  const Case cases[] = {
      {1, 3, 1, game::clFuchsia},
      {2, 1, 3001, game::clRed},
      {3, 0, 5501, game::clLime},
      {4, 2, 8001, game::clBlue},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stage);
    Game g;
    solid_sprites(g);
    // A roof everywhere, which the opening screen does not show.
    std::vector<Row> rows(8200, Row{60, 30, 0, 0});
    g.write_landscape(rows);
    game::TForm1& f = g.f();
    fill_stage_starts(f);
    f.stage = c.stage;
    f.lives = c.lives;
    f.score = 123;
    f.mission_done = 1;
    f.enemy_on[2] = 1;
    f.shot_on[3] = 1;
    f.shot_x[3] = 222;
    f.bomb_on[1] = 1;
    f.shots_out = 4;
    f.bombs_out = 2;
    f.fuel = 3;
    f.initialiseClick();

    EXPECT_EQ(f.scroll_pos, c.scroll_pos);
    EXPECT_EQ(f.Canvas.GetPixel(300, 500), c.body);
    EXPECT_EQ(f.Canvas.GetPixel(300, 60), clBlack);
    EXPECT_EQ(f.Canvas.GetPixel(567, 42), c.lives >= 2 ? kSprite : clBlack);
    EXPECT_EQ(f.Canvas.GetPixel(602, 42), c.lives >= 3 ? kSprite : clBlack);
    EXPECT_EQ(f.fuel, 495);
    EXPECT_EQ(f.shot_on[3], 0);
    EXPECT_EQ(f.bomb_on[1], 0);
    EXPECT_EQ(f.shots_out, 0);
    EXPECT_EQ(f.bombs_out, 0);
    EXPECT_EQ(f.enemy_on[2], 0);
    // Kept: score, lives, stage, mission, shot positions.
    EXPECT_EQ(f.score, 123);
    EXPECT_EQ(f.lives, c.lives);
    EXPECT_EQ(f.stage, c.stage);
    EXPECT_EQ(f.mission_done, 1);
    EXPECT_EQ(f.shot_x[3], 222);
    EXPECT_EQ(f.Canvas.Brush.Color, clBlack);
  }
}

// Unchecked landscape values reach the opening screen's arithmetic unchanged.
TEST(Round, ExtremeGroundDrawsWithoutOverflow) {
  Game g;
  std::vector<Row> rows;
  for (int k = 1; k <= 170; ++k) {
    rows.push_back({k % 2 ? INT32_MIN : INT32_MAX, 0, 0, 0});
  }
  g.write_landscape(rows);
  fill_stage_starts(g.f());
  g.f().stage = 1;
  g.f().lives = 3;
  g.f().initialiseClick();
  EXPECT_EQ(g.f().scroll_pos, 1);
  // Every column's body or rim reaches across the whole height, white last.
  for (int x : {0, 5, 200, 639}) {
    for (int y : {0, 60, 300, 511}) {
      EXPECT_EQ(g.f().Canvas.GetPixel(x, y), clWhite) << x << ", " << y;
    }
  }
}

// Glyph n of the strip is solid colour_of(n); the never-copied eighth column
// of each glyph is another colour.
platform::TColor colour_of(int n) {
  return platform::rgb(20 + n, 10 * n, 200 - n);
}

void striped_digits(Game& g) {
  platform::TBitmap& d = *g.f().digits;
  for (int y = 0; y < d.Height; ++y) {
    for (int x = 0; x < d.Width; ++x) {
      d.pixels[static_cast<std::size_t>(y * d.Width + x)] =
          x % 8 == 7 ? clWhite : colour_of(x / 8);
    }
  }
}

TEST(Score, CellsShowTheScoreTimesTen) {
  struct Case {
    std::int32_t score;
    std::array<int, 5> cells;  // digit shown per cell; -1 for black
  };
  const Case cases[] = {
      {0, {0, 0, 0, 0, 0}},          {7, {0, 0, 0, 7, 0}},
      {45, {0, 0, 4, 5, 0}},         {999, {0, 9, 9, 9, 0}},
      {1000, {1, 0, 0, 0, 0}},       {9999, {9, 9, 9, 9, 0}},
      {10000, {-1, 0, 0, 0, 0}},     {123456, {-1, 4, 5, 6, 0}},
      {-7, {0, 0, 0, -1, 0}},        {INT32_MIN, {-1, -1, -1, -1, 0}},
      {INT32_MAX, {-1, 6, 4, 7, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.score);
    Game g;
    striped_digits(g);
    platform::TCanvas& cv = g.f().Canvas;
    cv.Clear(kMarker);
    cv.Brush.Color = clWhite;
    g.f().score = c.score;
    g.f().change_scoreClick();

    for (int cell = 0; cell < 5; ++cell) {
      const int d = c.cells[static_cast<std::size_t>(cell)];
      expect_block(cv, 12 * cell, 12 * cell + 10, 10, 24,
                   d < 0 ? clBlack : colour_of(d));
    }
    // The gaps between the cells: cleared rows 10..21 left of x 36 only.
    for (int x : {11, 23, 35}) {
      expect_block(cv, x, x, 10, 21, clBlack);
      expect_block(cv, x, x, 22, 24, kMarker);
    }
    expect_block(cv, 47, 47, 10, 24, kMarker);
    expect_block(cv, 0, 59, 9, 9, kMarker);
    expect_block(cv, 0, 59, 25, 25, kMarker);
    EXPECT_EQ(cv.Brush.Color, clBlack);
  }
}

TEST(Score, WithoutADigitStripOnlyTheClearIsDrawn) {
  Game g;
  g.f().digits.reset();
  g.f().Canvas.Clear(kMarker);
  g.f().score = 1234;
  g.f().change_scoreClick();
  expect_block(g.f().Canvas, 0, 35, 10, 21, clBlack);
  expect_block(g.f().Canvas, 0, 58, 22, 24, kMarker);
  expect_block(g.f().Canvas, 36, 58, 10, 21, kMarker);
}

}  // namespace
