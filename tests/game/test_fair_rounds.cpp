// Rounds that play fair: a stage change recolours the ground and never the
// sky, an enemy that hit the ship is gone when the next round begins, and a
// landscape that cannot be read after the last crash still lets the player
// into the hall of fame before the error box.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "game/stages.h"
#include "platform/errors.h"
#include "tests/support/fixture.h"

namespace {

using support::Game;
using support::Row;

// Flat ground 100 with a fuel tank (height 170) every `every` rows from row
// 400: shots at the tanks keep the fuel up, so the ship flies on until
// something kills it.
std::vector<Row> tank_rows(int every) {
  std::vector<Row> rows(game::kFileRows, Row{100, 0, 0, 0});
  for (int r = 400; r <= game::kFileRows; r += every) {
    rows[static_cast<std::size_t>(r - 1)] = Row{100, 0, game::OBJ_FUEL, 170};
  }
  return rows;
}

// Plays one game on the real pictures with Return tapped every 6 frames
// (held in frames 6, 12, ...), except where `quiet` says; returns the frames
// in which the ship crashed.
template <typename Quiet>
std::vector<std::int64_t> crash_frames(const std::vector<Row>& rows,
                                       std::int64_t frames, Quiet quiet) {
  auto g = Game::with_real_assets();
  g->write_landscape(rows);
  game::TForm1& f = g->f();
  std::vector<std::int64_t> crashes;
  g->host.clock_step = 100;  // the crash flash in a few passes
  g->host.frame_limit = frames;
  g->host.on_frame = [&] {
    const std::int64_t n = g->host.frame;
    if (f.crashed == 1) crashes.push_back(n - 1);
    if (n % 6 == 0 && !quiet(n)) {
      g->host.hold_now({host::VK_RETURN});
    } else {
      g->host.hold_now({});
    }
  };
  try {
    f.startClick();
    if (f.crashed == 1) crashes.push_back(g->host.frame);
  } catch (const platform::EStopRun&) {
  }
  return crashes;
}

// Return is not tapped in the 200 frames before each stage starts, so the
// brush is black (from the fuel drain or the strip wipe) when the left edge
// is closed, and the described fill would run out into the sky and kill the
// ship in frame 3001. Now the first crash is an enemy's, in stage 3.
TEST(FairRounds, StageChangesLeaveTheSkyAlone) {
  const std::int64_t starts[] = {3000, 5500, 8000, 11000, 13300};
  auto before_a_stage = [&](std::int64_t n) {
    for (std::int64_t s : starts) {
      if (n >= s - 200 && n < s) return true;
    }
    return false;
  };
  EXPECT_EQ(crash_frames(tank_rows(300), 6000, before_a_stage),
            std::vector<std::int64_t>{5835});
}

// Without steering an enemy of stage 3 hits the ship in frame 5835. It used
// to be still there when the next round put the ship back at its start
// place, and took the other two lives in frames 5837 and 5839.
TEST(FairRounds, OneEnemyTakesOneLife) {
  EXPECT_EQ(
      crash_frames(tank_rows(200), 6000, [](std::int64_t) { return false; }),
      std::vector<std::int64_t>{5835});
}

// The stage fill on a picture of flat ground 100 (rim rows 409..411, body
// from row 412 down): as the plain fill where that stays in the ground;
// where the plain fill would flood the sky, the plain fill's pixels of the
// ground body (the left strip below its rim included) and none above it.
TEST(StageFill, KeptToTheGroundBody) {
  struct Case {
    const char* what;
    bool leaks;
    void (*damage)(platform::TCanvas&);
  };
  const Case cases[] = {
      {"closed rims", false, [](platform::TCanvas&) {}},
      {"left edge closed in black", true,
       [](platform::TCanvas& c) {
         c.Brush.Color = game::clBlack;
         c.FillRect(0, 50, 4, 512);
       }},
      {"rim cut by a bomb's black erase", true,
       [](platform::TCanvas& c) {
         c.Pen.Width = 2;
         c.Pen.Color = game::clBlack;
         c.MoveTo(300, 406);
         c.LineTo(300, 414);
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Game g;
    game::TForm1& f = g.f();
    g.write_landscape(support::flat_rows(400, 100));
    f.stage_start = game::kStageStarts;
    f.stage = 1;
    f.lives = 3;
    f.initialiseClick();
    k.damage(f.Canvas);
    const platform::TCanvas before = f.Canvas;
    platform::TCanvas plain = f.Canvas;
    plain.Brush.Color = game::clYellow;
    plain.FloodFill(300, 480, game::clWhite, platform::TFillStyle::fsBorder);
    ASSERT_EQ(plain.GetPixel(300, 200) == game::clYellow, k.leaks);

    f.Canvas.Brush.Color = game::clYellow;
    f.stage_fill(300, 480);
    int wrong = 0;
    for (int y = 0; y < platform::TCanvas::kHeight; ++y) {
      for (int x = 0; x < platform::TCanvas::kWidth; ++x) {
        const platform::TColor want =
            !k.leaks || y >= 412 ? plain.GetPixel(x, y) : before.GetPixel(x, y);
        wrong += f.Canvas.GetPixel(x, y) != want;
      }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(f.Canvas.GetPixel(2, 500), game::clYellow);
    EXPECT_EQ(f.Canvas.GetPixel(300, 500), game::clYellow);
  }
}

}  // namespace
