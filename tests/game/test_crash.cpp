// The crash: its length on the millisecond counter, the red flash of each
// pass, and the screen it leaves behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "tests/support/fixture.h"

namespace {

using platform::TColor;
using support::count_sound;

TColor sheet_code(int col, int row) {
  return 0x800000u | (static_cast<TColor>(row) << 9) | static_cast<TColor>(col);
}

struct Crash : support::Game {
  std::vector<TColor> fill_brushes;
  Crash() {
    f().lives = 3;
    f().ship_x = 50;
    f().ship_y = 300;
    f().Canvas.OnFloodFill = [this] {
      fill_brushes.push_back(f().Canvas.Brush.Color);
    };
  }
};

struct DurationCase {
  std::uint32_t clock_step;
  std::uint32_t start;
  int passes;
};

// The flash repeats while the counter reads at most start + 1000 and ends
// with the first pass after that, however long a pass takes, also when the
// counter wraps around meanwhile. Both fill start points are white here, so
// the fills themselves cost nothing.
TEST(CrashSequence, LastsJustOverASecond) {
  const std::vector<DurationCase> cases = {
      {1, 5000, 1001},       {400, 5000, 3},        {1001, 5000, 1},
      {7, 0xFFFFFE00u, 143}, {400, 0xFFFFFF00u, 3}, {1, 0xFFFFFC18u, 1001},
  };
  for (const DurationCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.clock_step << " from " << c.start);
    Crash g;
    g.f().Canvas.SetPixel(300, 480, platform::clWhite);
    g.f().Canvas.SetPixel(300, 0, platform::clWhite);
    g.host.clock = c.start;
    g.host.clock_step = c.clock_step;
    g.f().crashClick();
    EXPECT_EQ(g.fill_brushes.size(), 4u * static_cast<unsigned>(c.passes));
    // The host hears of the wait after every fill, so that it can show it.
    EXPECT_EQ(g.host.waits, 4 * c.passes);
    const std::uint32_t last_reading = g.host.clock - c.clock_step;
    const std::uint32_t lasted = last_reading - c.start;
    EXPECT_GT(lasted, 1000u);
    EXPECT_LE(lasted, 1000u + c.clock_step);
    EXPECT_EQ(g.f().lives, 2);
    EXPECT_EQ(count_sound(g.host, "dead.wav"), 1);
  }
}

// A cave: ground body below a white rim, the open sky above it reaching the
// top edge, the fuel gauge's white frame round its green bar, an enemy and a
// shot in the sky. Each pass turns the ground red, then black, then the sky
// likewise; afterwards both are black, all white is kept, the gauge is
// untouched inside its frame and the explosion stands over the ship.
TEST(CrashSequence, FlashesRedAndLeavesTheScreenBlack) {
  Crash g;
  auto& sheet = *g.f().sprites;
  for (int y = 0; y < sheet.Height; ++y) {
    for (int x = 0; x < sheet.Width; ++x) {
      sheet.pixels[static_cast<std::size_t>(y * sheet.Width + x)] =
          sheet_code(x, y);
    }
  }
  auto& c = g.f().Canvas;
  c.Brush.Color = game::clFuchsia;
  c.FillRect(0, 442, 640, 512);
  c.Brush.Color = game::clWhite;
  c.FillRect(0, 440, 640, 442);  // the ground's rim
  c.FillRect(48, 38, 502, 50);   // the gauge's frame ...
  c.Brush.Color = game::clGreen;
  c.FillRect(50, 40, 500, 48);  // ... and its bar
  c.Brush.Color = game::clWhite;
  c.FillRect(400, 200, 404, 204);  // a shot
  c.Brush.Color = game::clLime;
  c.FillRect(500, 150, 520, 170);  // an enemy
  const platform::TBitmap before = c.ToBitmap();

  std::vector<TColor> ground_seen, sky_seen;
  c.OnFloodFill = [&] {
    g.fill_brushes.push_back(c.Brush.Color);
    ground_seen.push_back(c.GetPixel(300, 480));
    sky_seen.push_back(c.GetPixel(300, 0));
  };
  g.host.clock_step = 400;
  g.f().crashClick();

  ASSERT_EQ(g.fill_brushes.size(), 12u);
  for (std::size_t i = 0; i < g.fill_brushes.size(); ++i) {
    SCOPED_TRACE(i);
    const bool red = i % 2 == 0;
    EXPECT_EQ(g.fill_brushes[i], red ? game::clRed : game::clBlack);
    // What the window shows after each fill: the region just filled.
    const TColor shown = i % 4 < 2 ? ground_seen[i] : sky_seen[i];
    EXPECT_EQ(shown, red ? game::clRed : game::clBlack);
  }

  const platform::TRect boom{42, 308, 117, 344};
  for (int y = 0; y < platform::TCanvas::kHeight; ++y) {
    for (int x = 0; x < platform::TCanvas::kWidth; ++x) {
      const TColor was = before.Pixel(x, y);
      TColor expect = platform::clBlack;
      if (x >= boom.Left && x < boom.Right && y >= boom.Top &&
          y < boom.Bottom) {
        const int col = 268 + ((2 * (x - 42) + 1) * 79) / 150;
        const int row = 8 + ((2 * (y - 308) + 1) * 32) / 72;
        expect = sheet_code(col, row);
      } else if (was == game::clWhite || was == game::clGreen) {
        expect = was;
      }
      ASSERT_EQ(c.GetPixel(x, y), expect) << x << "," << y;
    }
  }
  EXPECT_EQ(sheet_code(268, 8), c.GetPixel(42, 308));
  EXPECT_EQ(sheet_code(346, 39), c.GetPixel(116, 343));
  EXPECT_EQ(c.Brush.Color, game::clBlack);
  EXPECT_EQ(g.f().lives, 2);
  EXPECT_EQ(count_sound(g.host, "dead.wav"), 1);
  EXPECT_EQ(g.host.flushes, 1);
}

}  // namespace

namespace {

// Ground so high that the ship starts inside it: every round ends in its
// first frame, and the third crash ends the game through the frame loop.
TEST(CrashSequence, ThreeCrashesEndTheGame) {
  support::Game g;
  g.write_landscape(support::flat_rows(400, 200));
  g.host.clock_step = 1001;  // one pass of the flash per crash
  g.host.frame_limit = 20;
  try {
    g.f().startClick();
  } catch (const platform::EStopRun&) {
    FAIL() << "the game did not end";
  }
  EXPECT_EQ(g.host.frame, 3);
  EXPECT_EQ(g.f().lives, 0);
  EXPECT_EQ(count_sound(g.host, "dead.wav"), 3);
  EXPECT_TRUE(g.f().start.Visible);
}

}  // namespace
