// Shots and bombs: the latches, launches on release, the slots, and the
// flights that stop at white or at the edge limits.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/fixture.h"
#include "tests/support/ship_fixture.h"

namespace {

using platform::TCanvas;

using support::differing_pixels;
using support::sound_names;

// The shared ship (the blank sheet, the host's own clock step), flown one
// frame at a time.
struct Ship : support::ShipInSpace {
  void frame() { f().move_shipClick(); }
  // The counts always match the slots in flight.
  void expect_counts_match() {
    int shots = 0, bombs = 0;
    for (int k = 1; k <= 5; ++k) shots += f().shot_on[k];
    for (int k = 1; k <= 3; ++k) bombs += f().bomb_on[k];
    EXPECT_EQ(f().shots_out, shots);
    EXPECT_EQ(f().bombs_out, bombs);
  }
};

void cross(TCanvas& c, int x, int y) {
  c.Pen.Width = 2;
  c.Pen.Color = platform::clWhite;
  c.MoveTo(x, y);
  c.LineTo(x + 5, y);
  c.MoveTo(x + 3, y - 3);
  c.LineTo(x + 3, y + 3);
}

// Holding Return fires nothing; the release fires one shot, once.
TEST(Launches, HeldKeyFiresOnceOnRelease) {
  Ship g;
  g.host.hold_now({host::VK_RETURN});
  for (int n = 0; n < 12; ++n) g.frame();
  EXPECT_EQ(g.f().shots_out, 0);
  EXPECT_EQ(g.f().fire_held, 1);
  g.host.hold_now({});
  for (int n = 0; n < 5; ++n) g.frame();
  EXPECT_EQ(g.f().shots_out, 1);
  EXPECT_EQ(g.f().fire_held, 0);
  EXPECT_EQ(sound_names(g.host), std::vector<std::string>{"fire.wav"});
  g.expect_counts_match();
}

// With every slot busy a release launches nothing and plays nothing, but
// the latch is used up: the player must press again.
TEST(Launches, FullSetSwallowsTheRelease) {
  Ship g;
  for (int k = 1; k <= 5; ++k) {
    g.f().shot_on[k] = 1;
    g.f().shot_x[k] = 100 + 20 * k;
    g.f().shot_y[k] = 100;
  }
  g.f().shots_out = 5;
  for (int k = 1; k <= 3; ++k) {
    g.f().bomb_on[k] = 1;
    g.f().bomb_x[k] = 100 + 20 * k;
    g.f().bomb_y[k] = 200;
  }
  g.f().bombs_out = 3;
  g.f().fire_held = 1;
  g.f().bomb_held = 1;
  g.frame();
  EXPECT_EQ(g.f().fire_held, 0);
  EXPECT_EQ(g.f().bomb_held, 0);
  EXPECT_EQ(g.f().shots_out, 5);
  EXPECT_EQ(g.f().bombs_out, 3);
  EXPECT_TRUE(g.host.sounds.empty());
  for (int k = 1; k <= 5; ++k) EXPECT_EQ(g.f().shot_x[k], 104 + 20 * k);
  g.expect_counts_match();
}

// The lowest free slot is taken; the shot's sound comes before the bomb's.
TEST(Launches, LowestFreeSlotAndSoundOrder) {
  Ship g;
  g.f().shot_on[1] = 1;
  g.f().shot_x[1] = 200;
  g.f().shot_y[1] = 100;
  g.f().shot_on[3] = 1;
  g.f().shot_x[3] = 300;
  g.f().shot_y[3] = 100;
  g.f().shots_out = 2;
  g.f().bomb_on[1] = 1;
  g.f().bomb_x[1] = 200;
  g.f().bomb_y[1] = 200;
  g.f().bombs_out = 1;
  g.f().fire_held = 1;
  g.f().bomb_held = 1;
  g.frame();
  EXPECT_EQ(g.f().shot_on[2], 1);
  EXPECT_EQ(g.f().shot_on[4], 0);
  EXPECT_EQ(g.f().shot_x[2], 50 + 70);
  EXPECT_EQ(g.f().bomb_on[2], 1);
  EXPECT_EQ(g.f().bomb_on[3], 0);
  EXPECT_EQ(g.f().bomb_x[2], 50 + 28);
  EXPECT_EQ(g.f().bomb_y[2], 300 + 38);
  EXPECT_EQ(sound_names(g.host),
            (std::vector<std::string>{"fire.wav", "bomb.wav"}));
  g.expect_counts_match();
}

// No latch is set below 7 units, but one set before still launches.
TEST(Launches, LatchesNeedFuelLaunchesDoNot) {
  for (int key : {host::VK_RETURN, host::VK_TAB}) {
    SCOPED_TRACE(key);
    Ship g;
    g.f().fuel = 6;
    g.host.hold_now({key});
    g.f().key_latches();
    EXPECT_EQ(g.f().fire_held + g.f().bomb_held, 0);
    g.f().fuel = 7;
    g.f().key_latches();
    EXPECT_EQ(g.f().fire_held + g.f().bomb_held, 1);
    g.f().fuel = 0;
    g.host.hold_now({});
    g.f().launches_and_flights();
    EXPECT_EQ(g.f().shots_out + g.f().bombs_out, 1);
    EXPECT_EQ(g.f().fire_held + g.f().bomb_held, 0);
  }
}

// The first square stands at ship_x + 70 in the frame of the launch.
TEST(ShotFlights, FirstSquareAtTheNose) {
  Ship g;
  g.f().fire_held = 1;
  g.frame();
  EXPECT_EQ(g.f().shot_x[1], 120);
  EXPECT_EQ(g.f().shot_y[1], 324);
  TCanvas expect;
  expect.Brush.Color = platform::clWhite;
  expect.FillRect(120, 322, 124, 326);
  EXPECT_EQ(differing_pixels(g.f().Canvas, expect), 0);
}

struct WhiteCase {
  int dx, dy;
  bool stops;
};

// A white pixel at any of the six points ahead stops the shot, which stays
// erased, with the hit sound; white elsewhere and colours do not.
TEST(ShotFlights, StoppedByWhiteAhead) {
  const std::vector<WhiteCase> cases = {
      {6, 0, true}, {6, -2, true}, {8, 0, true},   {8, -2, true}, {5, -2, true},
      {5, 0, true}, {6, 1, false}, {7, -1, false}, {9, 0, false}, {4, 0, false},
  };
  for (const WhiteCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.dx << "," << c.dy);
    Ship g;
    g.f().shot_on[2] = 1;
    g.f().shot_x[2] = 200;
    g.f().shot_y[2] = 100;
    g.f().shots_out = 1;
    g.f().Canvas.Brush.Color = platform::clWhite;
    g.f().Canvas.FillRect(200, 98, 204, 102);  // its square from last frame
    g.f().Canvas.SetPixel(200 + c.dx, 100 + c.dy, platform::clWhite);
    g.f().launches_and_flights();
    EXPECT_EQ(g.f().shot_on[2], c.stops ? 0 : 1);
    EXPECT_EQ(g.f().shots_out, c.stops ? 0 : 1);
    EXPECT_EQ(sound_names(g.host), c.stops ? std::vector<std::string>{"hit.wav"}
                                           : std::vector<std::string>{});
    EXPECT_EQ(g.f().Canvas.GetPixel(200, 98), platform::clBlack);
    EXPECT_EQ(g.f().Canvas.GetPixel(207, 101),
              c.stops ? platform::clBlack : platform::clWhite);
  }
}

// Colours are no obstacle to shots, and neither is the space off the
// surface: a shot flies on until it is past 650, silently.
TEST(ShotFlights, OnlyWhiteStopsAndThe650Limit) {
  Ship g;
  g.f().Canvas.Brush.Color = game::clFuchsia;
  g.f().Canvas.FillRect(600, 90, 640, 110);
  g.f().shot_on[1] = 1;
  g.f().shot_x[1] = 598;
  g.f().shot_y[1] = 100;
  g.f().shots_out = 1;
  int flights = 0;
  while (g.f().shot_on[1] == 1 && flights < 30) {
    g.f().launches_and_flights();
    ++flights;
  }
  // 598 + 4n > 650 first at n = 14 (654).
  EXPECT_EQ(flights, 14);
  EXPECT_EQ(g.f().shot_x[1], 654);
  EXPECT_EQ(g.f().shots_out, 0);
  EXPECT_TRUE(g.host.sounds.empty());
}

// The ship flies forward as fast as its shot, so the last shot stays at the
// nose; the next one launched there meets its square and stops.
TEST(ShotFlights, NextShotMeetsTheLastOneAtTheNose) {
  Ship g;
  using host::VK_RETURN;
  using host::VK_SHIFT;
  g.host.hold_now({VK_SHIFT, VK_RETURN});
  g.frame();
  g.host.hold_now({VK_SHIFT});
  g.frame();  // shot 1 leaves
  EXPECT_EQ(g.f().shot_x[1], g.f().ship_x + 70);
  g.host.hold_now({VK_SHIFT, VK_RETURN});
  g.frame();
  EXPECT_EQ(g.f().shot_x[1], g.f().ship_x + 70);
  g.host.hold_now({VK_SHIFT});
  g.frame();  // shot 2 leaves from where shot 1 was and meets it
  EXPECT_EQ(g.f().shot_on[1], 1);
  EXPECT_EQ(g.f().shot_on[2], 0);
  EXPECT_EQ(g.f().shots_out, 1);
  EXPECT_EQ(sound_names(g.host),
            (std::vector<std::string>{"fire.wav", "fire.wav", "hit.wav"}));
  g.expect_counts_match();
}

// A bomb launched from the ship falls 2 and drifts 1 a frame; its black
// redraw removes every pixel of the last cross, so one cross is all there is.
TEST(BombFlights, CrossMovesAndLeavesNothingBehind) {
  Ship g;
  g.f().bomb_held = 1;
  g.frame();
  EXPECT_EQ(g.f().bomb_x[1], 78);
  EXPECT_EQ(g.f().bomb_y[1], 338);
  for (int n = 0; n < 9; ++n) g.f().launches_and_flights();
  EXPECT_EQ(g.f().bomb_x[1], 87);
  EXPECT_EQ(g.f().bomb_y[1], 356);
  TCanvas expect;
  cross(expect, 87, 356);
  EXPECT_EQ(differing_pixels(g.f().Canvas, expect), 0);
  EXPECT_EQ(sound_names(g.host), std::vector<std::string>{"bomb.wav"});

  // Ground just below the cross: the bomb stops, its last cross erased and
  // nothing drawn, so only the ground is left.
  g.f().Canvas.Brush.Color = platform::clWhite;
  g.f().Canvas.FillRect(0, 360, 640, 366);
  g.f().launches_and_flights();
  EXPECT_EQ(g.f().bombs_out, 0);
  TCanvas ground;
  ground.Brush.Color = platform::clWhite;
  ground.FillRect(0, 360, 640, 366);
  EXPECT_EQ(differing_pixels(g.f().Canvas, ground), 0);
  EXPECT_EQ(sound_names(g.host),
            (std::vector<std::string>{"bomb.wav", "hit.wav"}));
}

// White at any of the four points below and ahead stops the bomb.
TEST(BombFlights, StoppedByWhiteBelow) {
  const std::vector<WhiteCase> cases = {
      {6, 8, true}, {6, 6, true},  {7, 8, true},
      {7, 6, true}, {5, 8, false}, {8, 7, false},
  };
  for (const WhiteCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.dx << "," << c.dy);
    Ship g;
    g.f().bomb_on[3] = 1;
    g.f().bomb_x[3] = 200;
    g.f().bomb_y[3] = 300;
    g.f().bombs_out = 1;
    g.f().Canvas.SetPixel(200 + c.dx, 300 + c.dy, platform::clWhite);
    g.f().launches_and_flights();
    EXPECT_EQ(g.f().bomb_on[3], c.stops ? 0 : 1);
    EXPECT_EQ(g.f().bomb_y[3], c.stops ? 300 : 302);
    EXPECT_EQ(g.host.sounds.size(), c.stops ? 1u : 0u);
    g.expect_counts_match();
  }
}

// Past the bottom the bomb falls on through nothing until it is past 550.
TEST(BombFlights, FallsPast550Silently) {
  Ship g;
  g.f().bomb_on[1] = 1;
  g.f().bomb_x[1] = 300;
  g.f().bomb_y[1] = 500;
  g.f().bombs_out = 1;
  int flights = 0;
  while (g.f().bomb_on[1] == 1 && flights < 40) {
    g.f().launches_and_flights();
    ++flights;
  }
  EXPECT_EQ(flights, 26);  // 500 + 2n > 550 first at n = 26
  EXPECT_EQ(g.f().bomb_y[1], 552);
  EXPECT_TRUE(g.host.sounds.empty());
  EXPECT_EQ(g.f().bombs_out, 0);
}

// Shots fly before bombs: a square drawn this frame stops a bomb after it.
TEST(BombFlights, ShotDrawnThisFrameStopsABomb) {
  Ship g;
  g.f().shot_on[1] = 1;
  g.f().shot_x[1] = 202;
  g.f().shot_y[1] = 308;
  g.f().shots_out = 1;
  g.f().bomb_on[1] = 1;
  g.f().bomb_x[1] = 200;
  g.f().bomb_y[1] = 300;
  g.f().bombs_out = 1;
  g.f().launches_and_flights();  // the square moves to 206..209, 306..309
  EXPECT_EQ(g.f().shot_on[1], 1);
  EXPECT_EQ(g.f().bomb_on[1], 0);
  EXPECT_EQ(sound_names(g.host), std::vector<std::string>{"hit.wav"});
}

// Shots and bombs far off the surface at the ends of the 32-bit range: they
// see nothing white, move on with 32-bit wrap-around (past INT32_MAX a shot
// comes back at the bottom of the range, below the 650 limit) and draw
// nothing on the surface. A launch from a ship out there wraps the same way.
TEST(FlightsAtTheLimits, ExtremeCoordinatesWrapAndDrawNothing) {
  constexpr int kMax = std::numeric_limits<std::int32_t>::max();
  constexpr int kMin = std::numeric_limits<std::int32_t>::min();
  struct Case {
    int x, y, end_shot_x, end_bomb_x, end_bomb_y;
  };
  const Case cases[] = {
      {kMax, kMax, kMin + 3, kMin, kMin + 1},
      {kMax - 2, kMax - 1, kMin + 1, kMax - 1, kMin},
      {kMin, kMin, kMin + 4, kMin + 1, kMin + 2},
      {kMin, 300, kMin + 4, kMin + 1, 302},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    Ship g;
    g.f().shot_on[2] = 1, g.f().shot_x[2] = c.x, g.f().shot_y[2] = c.y;
    g.f().bomb_on[2] = 1, g.f().bomb_x[2] = c.x, g.f().bomb_y[2] = c.y;
    g.f().shots_out = 1;
    g.f().bombs_out = 1;
    g.f().launches_and_flights();
    EXPECT_EQ(g.f().shot_on[2], 1);
    EXPECT_EQ(g.f().shot_x[2], c.end_shot_x);
    EXPECT_EQ(g.f().shot_y[2], c.y);
    EXPECT_EQ(g.f().bomb_on[2], 1);
    EXPECT_EQ(g.f().bomb_x[2], c.end_bomb_x);
    EXPECT_EQ(g.f().bomb_y[2], c.end_bomb_y);
    EXPECT_TRUE(g.host.sounds.empty());
    EXPECT_EQ(differing_pixels(g.f().Canvas, TCanvas()), 0);
  }
  Ship g;
  g.f().ship_x = kMax - 10;
  g.f().ship_y = kMax - 10;
  g.f().fire_held = 1;
  g.f().bomb_held = 1;
  g.f().launches_and_flights();
  EXPECT_EQ(g.f().shot_x[1], kMin + 59);  // kMax - 10 + 66 + 4, wrapped
  EXPECT_EQ(g.f().shot_y[1], kMin + 13);
  EXPECT_EQ(g.f().bomb_x[1], kMin + 17);
  EXPECT_EQ(g.f().bomb_y[1], kMin + 27);
  EXPECT_EQ(differing_pixels(g.f().Canvas, TCanvas()), 0);
  g.expect_counts_match();
}

}  // namespace
