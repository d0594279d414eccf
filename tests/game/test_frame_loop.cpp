// The frame loop: the terrain of one column against its tables, scrolling
// over several frames, the stage changes, the end of stage 6 with the
// mission pause, the fuel drain and the crash exit.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <vector>

#include "game/stages.h"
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

constexpr platform::TColor kBrush = platform::rgb(1, 2, 3);

// Runs frames of the loop until `n` more have begun.
void run_frames(Game& g, std::int64_t n) {
  g.host.frame_limit = g.host.frame + n;
  EXPECT_THROW(g.f().main_loopClick(), platform::EStopRun);
}

// A round of `stage` set up over these rows, as the game would after a
// crash there.
void round_at(Game& g, const std::vector<Row>& rows, int stage) {
  g.write_landscape(rows);
  game::TForm1& f = g.f();
  fill_stage_starts(f);
  f.stage = stage;
  f.lives = 3;
  f.initialiseClick();
}

// Pixels filled, as x and row ranges (inclusive), in the order painted.
struct Paint {
  std::int64_t x_from, x_to, y_from, y_to;
  platform::TColor c;
};

constexpr std::int64_t kTop = INT64_MIN / 4, kBottom = INT64_MAX / 4;

TEST(ColumnTerrain, PaintsTheDifferenceBetweenRows) {
  const platform::TColor stage = game::clRed;  // stage 2
  struct Case {
    const char* what;
    std::int32_t g0, g1, r0, r1;
    std::vector<Paint> paints;  // column 10 is x 40..43, its left 36..39
    platform::TColor brush_after;
  };
  const Case cases[] = {
      {"level ground, level roof", 100, 100, 20, 20, {}, kBrush},
      {"rising step",
       100,
       130,
       0,
       0,
       {{40, 43, 384, 413, stage}, {36, 39, 380, 411, clWhite}},
       clWhite},
      {"falling step",
       130,
       100,
       0,
       0,
       {{40, 43, 379, 410, clBlack}, {36, 39, 381, 412, clWhite}},
       clWhite},
      {"roof growing from 0",
       100,
       100,
       0,
       20,
       {{40, 43, 50, 69, stage},
        {37, 41, 70, 72, clWhite},
        {36, 39, 54, 72, clWhite}},
       clWhite},
      {"roof one lower",
       100,
       100,
       20,
       21,
       {{40, 43, 70, 70, stage}, {37, 41, 71, 73, clWhite}},
       clWhite},
      {"roof rising",
       100,
       100,
       20,
       10,
       {{40, 43, 60, 73, clBlack},
        {36, 39, 61, 71, clWhite},
        {40, 43, 60, 62, clWhite}},
       clWhite},
      {"roof ending", 100, 100, 20, 0, {{40, 43, 50, 73, clBlack}}, clWhite},
      {"ground first, then roof",
       100,
       130,
       0,
       20,
       {{40, 43, 384, 413, stage},
        {36, 39, 380, 411, clWhite},
        {40, 43, 50, 69, stage},
        {37, 41, 70, 72, clWhite},
        {36, 39, 54, 72, clWhite}},
       clWhite},
      {"extremes, rising ground and ending roof",
       INT32_MIN,
       INT32_MAX,
       INT32_MAX,
       INT32_MIN,
       {{40, 43, kTop, kBottom, stage},
        {36, 39, kTop, kBottom, clWhite},
        {40, 43, kTop, kBottom, clBlack}},
       clWhite},
      {"extremes, falling ground and growing roof",
       INT32_MAX,
       INT32_MIN,
       INT32_MIN,
       INT32_MAX,
       {{40, 43, kTop, kBottom, clBlack},
        {36, 39, kTop, kBottom, clWhite},
        {40, 43, kTop, kBottom, stage},
        {36, 39, kTop, kBottom, clWhite}},
       clWhite},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Game g;
    game::TForm1& f = g.f();
    f.stage = 2;
    f.scroll_pos = 100;
    f.ground[110] = c.g0;
    f.ground[111] = c.g1;
    f.roof[110] = c.r0;
    f.roof[111] = c.r1;
    f.Canvas.Clear(kMarker);
    f.Canvas.Brush.Color = kBrush;
    f.column_terrain(10);

    for (int x = 28; x <= 51; ++x) {
      for (int y = 0; y < 512; ++y) {
        platform::TColor want = kMarker;
        for (const Paint& p : c.paints) {
          if (x >= p.x_from && x <= p.x_to && y >= p.y_from && y <= p.y_to) {
            want = p.c;
          }
        }
        ASSERT_EQ(f.Canvas.GetPixel(x, y), want) << x << ", " << y;
      }
    }
    EXPECT_EQ(f.Canvas.Brush.Color, c.brush_after);
  }
}

TEST(LeftEdgeRim, PaintsTheStepAtTheLeftEdge) {
  struct Case {
    std::int32_t g0, g1;
    int y_from, y_to;
  };
  const Case cases[] = {
      {100, 130, 380, 411}, {130, 100, 381, 412}, {100, 100, 410, 412}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.g1);
    Game g;
    game::TForm1& f = g.f();
    f.scroll_pos = 40;
    f.ground[40] = c.g0;
    f.ground[41] = c.g1;
    f.Canvas.Clear(kMarker);
    f.Canvas.Brush.Color = kBrush;
    f.left_edge_rim();
    expect_block(f.Canvas, 0, 3, c.y_from, c.y_to, kBrush);
    expect_block(f.Canvas, 0, 3, 0, c.y_from - 1, kMarker);
    expect_block(f.Canvas, 0, 3, c.y_to + 1, 511, kMarker);
    expect_block(f.Canvas, 4, 4, 0, 511, kMarker);
  }
}

std::vector<Row> ground_step(std::int32_t before, std::int32_t after) {
  std::vector<Row> rows;
  for (int k = 1; k <= 400; ++k) rows.push_back({k < 50 ? before : after, 0});
  return rows;
}

// With scroll_pos s, screen column i shows row s + i + 1 after the frame,
// so the step between rows 49 and 50 moves one column left per frame: after
// 10 frames column 36 is still level, column 37 carries the vertical edge
// of the step and column 38 has the new ground under its rim.
TEST(Scrolling, StepsMoveLeft) {
  // A column from the top of the play field down: black sky, the white rim
  // from rim_top to rim_bottom, black again down to the body, and the body
  // in the stage colour from body_top to the bottom.
  struct Column {
    int x, rim_top, rim_bottom, body_top;
  };
  struct Case {
    const char* what;
    std::int32_t before, after;
    Column level, edge, beyond;  // columns 36, 37 and 38
  };
  const Case cases[] = {
      {"rising",
       100,
       130,
       {144, 409, 411, 413},
       {148, 380, 411, 413},
       {152, 380, 383, 384}},
      {"falling",
       130,
       100,
       {144, 379, 381, 383},
       {148, 379, 412, 413},
       {152, 411, 412, 413}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Game g;
    round_at(g, ground_step(c.before, c.after), 1);
    run_frames(g, 10);
    ASSERT_EQ(g.f().scroll_pos, 11);
    for (const Column& k : {c.level, c.edge, c.beyond}) {
      SCOPED_TRACE(k.x);
      const platform::TCanvas& cv = g.f().Canvas;
      expect_block(cv, k.x, k.x + 3, 50, k.rim_top - 1, clBlack);
      expect_block(cv, k.x, k.x + 3, k.rim_top, k.rim_bottom, clWhite);
      expect_block(cv, k.x, k.x + 3, k.rim_bottom + 1, k.body_top - 1, clBlack);
      expect_block(cv, k.x, k.x + 3, k.body_top, 511, game::clFuchsia);
    }
  }
}

// A roof 20 deep in rows 200..209 only: after 100 frames (scroll_pos 101)
// columns 98..107 show it.
TEST(Scrolling, RoofGrowsInAndEnds) {
  std::vector<Row> rows;
  for (int k = 1; k <= 400; ++k) {
    rows.push_back({100, k >= 200 && k <= 209 ? 20 : 0, 0, 0});
  }
  Game g;
  round_at(g, rows, 1);
  run_frames(g, 100);
  ASSERT_EQ(g.f().scroll_pos, 101);
  const platform::TCanvas& cv = g.f().Canvas;
  // Column 97, no roof of its own, carries the roof's left edge.
  expect_block(cv, 388, 391, 50, 53, clBlack);
  expect_block(cv, 388, 391, 54, 72, clWhite);
  expect_block(cv, 388, 391, 73, 408, clBlack);
  // Inside the roof: body and lower rim.
  for (int x : {392, 400, 428}) {
    expect_block(cv, x, x + 3, 50, 69, game::clFuchsia);
    expect_block(cv, x, x + 3, 70, 72, clWhite);
    expect_block(cv, x, x + 3, 73, 408, clBlack);
  }
  // Where the roof has ended it is cleared, with no rim of its own.
  expect_block(cv, 432, 479, 50, 408, clBlack);
}

// A position at the top of the 32-bit range wraps to the bottom in step 4;
// every row read around it lies outside the landscape and reads 0.
TEST(Scrolling, PositionAtTheTopOfTheRangeWraps) {
  Game g;
  round_at(g, std::vector<Row>(400, Row{50, 0, 0, 0}), 1);
  g.f().scroll_pos = INT32_MAX;
  run_frames(g, 1);
  EXPECT_EQ(g.f().scroll_pos, INT32_MIN);
  EXPECT_EQ(g.f().stage, 1);
}

// A stage change fills from (300, 450) for stage 2 and from (300, 480) for
// the others; with ground 50 high the first lies in the sky, the second in
// the body. A fill that starts in the sky is kept out of it: nothing is
// filled, and the body keeps the old stage's colour.
TEST(StageChange, FillsAndSwitchesAtTheStageStarts) {
  struct Case {
    std::int32_t scroll_pos;  // after the frame
    int stage_before, stage_after;
    platform::TColor fill;
    bool sky;
    bool rim_in_fill_colour;  // the left-edge rim painted after the fill
  };
  const Case cases[] = {
      {3001, 1, 2, game::clRed, true, true},
      {5501, 2, 3, game::clLime, false, true},
      {8001, 3, 4, game::clBlue, false, true},
      {11001, 4, 5, game::clYellow, false, true},
      {13301, 5, 6, game::clGrey, false, false},
  };
  const std::vector<Row> rows(13500, Row{50, 0, 0, 0});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scroll_pos);
    Game g;
    round_at(g, rows, c.stage_before);
    const platform::TColor old_body = game::stage_colour(c.stage_before);
    g.f().scroll_pos = c.scroll_pos - 1;
    run_frames(g, 1);
    const platform::TCanvas& cv = g.f().Canvas;
    EXPECT_EQ(g.f().stage, c.stage_after);
    EXPECT_EQ(g.f().scroll_pos, c.scroll_pos);
    EXPECT_EQ(cv.GetPixel(300, 440), clBlack);
    EXPECT_EQ(cv.GetPixel(300, 490), c.sky ? old_body : c.fill);
    EXPECT_EQ(cv.GetPixel(300, 460), clWhite);  // the rims bound the fill
    if (c.rim_in_fill_colour) {
      EXPECT_EQ(cv.GetPixel(1, 461), c.fill);
    }
  }
}

TEST(StageChange, RoundSetUpAtAStageStartDoesNotFillAgain) {
  Game g;
  round_at(g, std::vector<Row>(3300, Row{50, 0, 0, 0}), 2);
  ASSERT_EQ(g.f().scroll_pos, 3001);
  EXPECT_EQ(g.f().Canvas.GetPixel(300, 490), game::clRed);
  g.f().Canvas.SetPixel(300, 490, kMarker);
  run_frames(g, 1);
  EXPECT_EQ(g.f().scroll_pos, 3002);
  EXPECT_EQ(g.f().stage, 2);
  EXPECT_EQ(g.f().Canvas.GetPixel(300, 490), kMarker);
}

// The end of stage 6, with and without a destroyed base. The pause is
// measured as the clock readings a frame takes beyond an ordinary frame.
TEST(StageSixEnd, MissionPauseAndRepeat) {
  struct Case {
    const char* what;
    int mission_done;
    std::int32_t scroll_before;
    std::uint32_t clock;
    std::int32_t scroll_after;
    int stage_after;
    std::int64_t missions;
    std::uint32_t extra_readings;
  };
  const Case cases[] = {
      {"strict: nothing at 14301", 1, 14300, 1000, 14301, 6, 0, 0},
      {"mission completed", 1, 14301, 1000, 1, 1, 1, 4001},
      {"pause ends at once when the sum wraps", 1, 14301, 4294966295u, 1, 1, 1,
       1},
      {"near the wrap without wrapping", 1, 14301, 4294962295u, 1, 1, 1, 4001},
      // frame_start + 4000 = 0xFFFFFFFF, which no reading can exceed: the
      // counter's own wrap ends the wait instead of hanging the game.
      {"pause ends where the counter wraps", 1, 14301, 4294963295u, 1, 1, 1,
       4001},
      {"no base destroyed: stage 6 again", 0, 14301, 1000, 13301, 6, 0, 0},
  };
  const std::vector<Row> rows(14500, Row{50, 0, 0, 0});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Game g;
    round_at(g, rows, 6);
    game::TForm1& f = g.f();
    g.host.clock_step = 1;
    // An ordinary frame first, for the readings of a frame without a pause.
    g.host.clock = 1000;
    run_frames(g, 1);
    const std::uint32_t ordinary = g.host.clock - 1000;

    f.scroll_pos = c.scroll_before;
    f.mission_done = c.mission_done;
    f.obj_code[13400] = 77;  // a reload would set this back to 0
    g.host.clock = c.clock;
    run_frames(g, 1);

    EXPECT_EQ(static_cast<std::uint32_t>(g.host.clock - c.clock),
              ordinary + c.extra_readings);
    // The host is told of every reading of the wait but the last, and of
    // both frames' ends.
    EXPECT_EQ(g.host.waits, c.extra_readings > 0 ? c.extra_readings - 1 : 0);
    EXPECT_EQ(g.host.frame_ends, 2);
    EXPECT_EQ(f.scroll_pos, c.scroll_after);
    EXPECT_EQ(f.stage, c.stage_after);
    EXPECT_EQ(f.missions, c.missions);
    EXPECT_EQ(f.mission_done, c.missions == 1 ? 0 : c.mission_done);
    EXPECT_EQ(f.obj_code[13400], c.missions == 1 ? 0 : 77);
    if (c.missions == 1) {
      // The new round of stage 1 is on the screen.
      EXPECT_EQ(f.Canvas.GetPixel(300, 490), game::clFuchsia);
    }
  }
}

TEST(FuelDrain, EveryThirtyRows) {
  struct Case {
    std::int32_t fuel;
    std::int32_t scroll_after;
    std::int32_t fuel_after;
    int controls_after;
  };
  const Case cases[] = {
      {495, 30, 488, 1}, {495, 31, 495, 1}, {13, 60, 6, 0},
      {7, 90, 0, 0},     {5, 120, 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scroll_after);
    Game g;
    round_at(g, std::vector<Row>(400, Row{50, 0, 0, 0}), 1);
    game::TForm1& f = g.f();
    f.fuel = c.fuel;
    f.scroll_pos = c.scroll_after - 1;
    f.Canvas.Brush.Color = game::clGreen;
    f.Canvas.FillRect(50, 40, 500, 48);
    run_frames(g, 1);
    EXPECT_EQ(f.fuel, c.fuel_after);
    EXPECT_EQ(f.controls_on, c.controls_after);
    // In a drain frame the gauge is blackened right of the fuel left, also
    // when nothing was drained.
    const bool drain = c.scroll_after % 30 == 0;
    for (int x = 50; x <= 499; ++x) {
      const bool black = drain && x > c.fuel_after;
      ASSERT_EQ(f.Canvas.GetPixel(x, 44), black ? clBlack : game::clGreen) << x;
    }
  }
}

TEST(FuelDrain, SeventiethDrainCutsTheControls) {
  Game g;
  round_at(g, std::vector<Row>(2400, Row{50, 0, 0, 0}), 1);
  run_frames(g, 2098);
  EXPECT_EQ(g.f().scroll_pos, 2099);
  EXPECT_EQ(g.f().fuel, 12);
  EXPECT_EQ(g.f().controls_on, 1);
  run_frames(g, 1);
  EXPECT_EQ(g.f().fuel, 5);
  EXPECT_EQ(g.f().controls_on, 0);
}

TEST(LeftStrip, WipedWhenScrollPosIsThreeModTwenty) {
  for (std::int32_t after : {22, 23, 43}) {
    SCOPED_TRACE(after);
    Game g;
    round_at(g, std::vector<Row>(400, Row{50, 0, 0, 0}), 1);
    g.f().scroll_pos = after - 1;
    g.f().Canvas.Brush.Color = clWhite;
    g.f().Canvas.FillRect(0, 49, 4, 512);
    run_frames(g, 1);
    const bool wiped = after % 20 == 3;
    expect_block(g.f().Canvas, 0, 3, 49, 49, clWhite);
    expect_block(g.f().Canvas, 0, 3, 50, 511, wiped ? clBlack : clWhite);
  }
}

// Something in front of the ship's nose makes the ship crash in the frame.
TEST(CrashExit, NewRoundAndTheLastLifeEndsTheLoop) {
  for (int lives : {2, 1}) {
    SCOPED_TRACE(lives);
    Game g;
    g.host.clock_step = 500;  // a few passes of the crash flash
    round_at(g, std::vector<Row>(400, Row{50, 0, 0, 0}), 1);
    game::TForm1& f = g.f();
    f.lives = lives;
    f.Canvas.SetPixel(f.ship_x + 65, f.ship_y + 25, clWhite);
    g.host.frame_limit = 2;
    if (lives == 1) {
      // The loop ends by itself after the first frame.
      EXPECT_NO_THROW(f.main_loopClick());
      EXPECT_EQ(g.host.frame, 1);
      EXPECT_EQ(f.scroll_pos, 1);  // the round was set up again
    } else {
      EXPECT_THROW(f.main_loopClick(), platform::EStopRun);
      EXPECT_EQ(g.host.frame, 2);
      EXPECT_EQ(f.scroll_pos, 2);  // back to row 1, then one frame on
    }
    EXPECT_EQ(f.lives, lives - 1);
    EXPECT_EQ(f.frames, g.host.frame);
  }
}

// A landscape that cannot be read at the round set-up after a crash ends
// the game there: the error leaves the loop for the error box. With lives
// left nothing more is drawn; after the last crash the player still gets
// into the hall of fame: the prompt and the table come first.
TEST(CrashExit, FailingReloadLeavesTheLoop) {
  struct Case {
    std::int32_t lives;
    bool hall_of_fame;
  };
  for (const Case c : {Case{2, false}, Case{1, true}}) {
    SCOPED_TRACE(c.lives);
    Game g;
    g.host.clock_step = 500;
    g.host.prompt_answers.push_back({true, "Ada"});
    round_at(g, std::vector<Row>(400, Row{50, 0, 0, 0}), 1);
    game::TForm1& f = g.f();
    f.lives = c.lives;
    f.score = 75;
    std::filesystem::remove(g.dir.path() / "scape.txt");
    f.Canvas.SetPixel(f.ship_x + 65, f.ship_y + 25, clWhite);
    g.host.frame_limit = 5;
    try {
      f.main_loopClick();
      ADD_FAILURE() << "the loop returned";
    } catch (const platform::EPlatformError& e) {
      EXPECT_STREQ(e.what(), "File not found");
    }
    EXPECT_EQ(g.host.frame, 1);
    EXPECT_EQ(f.lives, c.lives - 1);
    if (c.hall_of_fame) {
      EXPECT_EQ(g.host.prompts, 1);
      EXPECT_EQ(f.hi_score[3], 75);
      EXPECT_EQ(f.hi_name[3], "Ada");
      EXPECT_EQ(f.hi_score[4], 70);
    } else {
      EXPECT_EQ(g.host.prompts, 0);
      expect_block(f.Canvas, 0, 639, 0, 511, clBlack);
    }
  }
}

}  // namespace
