// The ship's frame: which keys move it where, which pictures are drawn for
// each move, the probes that find obstacles, and sinking without fuel.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "tests/support/fixture.h"
#include "tests/support/ship_fixture.h"

namespace {

using platform::TCanvas;
using platform::TColor;
using platform::TRect;

// Every sheet pixel gets its own colour, so a window pixel tells which sheet
// pixel was copied there: column in the low 9 bits, row above them.
TColor sheet_code(int col, int row) {
  return 0x800000u | (static_cast<TColor>(row) << 9) | static_cast<TColor>(col);
}
int code_col(TColor c) { return static_cast<int>(c & 511u); }
int code_row(TColor c) { return static_cast<int>((c >> 9) & 63u); }
bool is_code(TColor c) { return (c & 0xFF800000u) == 0x800000u; }

void code_sheet(platform::TBitmap& b) {
  for (int y = 0; y < b.Height; ++y) {
    for (int x = 0; x < b.Width; ++x) {
      b.pixels[static_cast<std::size_t>(y * b.Width + x)] = sheet_code(x, y);
    }
  }
}

// A ship picture: window rectangle relative to (ship_x, ship_y) and the
// sheet rectangle copied there.
struct Picture {
  const char* name;
  TRect dest;
  TRect source;
};
const Picture kForward{"forward", {-4, 13, 62, 35}, {105, 13, 165, 35}};
const Picture kBack{"back", {0, 13, 67, 35}, {109, 13, 170, 35}};
const Picture kUp{"up", {-4, 14, 67, 36}, {105, 14, 170, 36}};
const Picture kDown{"down", {-4, 12, 67, 34}, {105, 12, 170, 34}};
const Picture kStill{"still", {-4, 14, 67, 34}, {105, 14, 170, 34}};

void draw(TCanvas& c, const platform::TBitmap& sheet, const Picture& p, int x,
          int y) {
  c.CopyRect(platform::Rect(x + p.dest.Left, y + p.dest.Top, x + p.dest.Right,
                            y + p.dest.Bottom),
             sheet, p.source);
}

using support::count_sound;
using support::differing_pixels;

// The shared ship, with slow fills: a crash here is one pass of the flash,
// not a thousand.
struct Ship : support::ShipInSpace {
  Ship() { host.clock_step = 1001; }
};

struct MoveCase {
  const char* label;
  std::set<int> keys;
  int x, y;          // before the frame
  int scroll_pos;    // 1 mod 20 asks for the still picture
  int end_x, end_y;  // after the frame
  std::vector<Picture> pictures;
};

TEST(ShipMoves, KeysPositionsAndPictures) {
  using namespace host;
  const std::vector<MoveCase> cases = {
      {"none", {}, 50, 300, 2, 50, 300, {}},
      {"none, still refresh", {}, 50, 300, 21, 50, 300, {kStill}},
      {"Space", {VK_SPACE}, 50, 300, 2, 46, 300, {kBack}},
      {"Shift", {VK_SHIFT}, 50, 300, 2, 54, 300, {kForward}},
      {"Space+Shift", {VK_SPACE, VK_SHIFT}, 50, 300, 2, 50, 300, {kForward}},
      {"A", {VK_A}, 50, 300, 2, 50, 298, {kUp}},
      {"Z", {VK_Z}, 50, 300, 2, 50, 302, {kDown}},
      {"A+Z", {VK_A, VK_Z}, 50, 300, 2, 50, 300, {kDown}},
      {"A+Z at the top", {VK_A, VK_Z}, 50, 50, 2, 50, 52, {kDown}},
      {"A at the top", {VK_A}, 50, 50, 2, 50, 50, {}},
      {"A at 52", {VK_A}, 50, 52, 2, 50, 50, {kUp}},
      {"Space at 6", {VK_SPACE}, 6, 300, 2, 6, 300, {}},
      {"Space at 6, still refresh", {VK_SPACE}, 6, 300, 41, 6, 300, {kStill}},
      {"Space at 10", {VK_SPACE}, 10, 300, 2, 6, 300, {kBack}},
      {"Space at 7", {VK_SPACE}, 7, 300, 2, 3, 300, {kBack}},
      {"Shift at 350", {VK_SHIFT}, 350, 300, 2, 350, 300, {}},
      {"Shift at 346", {VK_SHIFT}, 346, 300, 2, 350, 300, {kForward}},
      {"Shift+A", {VK_SHIFT, VK_A}, 50, 300, 2, 54, 298, {kForward, kUp}},
      {"Space+A", {VK_SPACE, VK_A}, 50, 300, 21, 46, 298, {kBack, kUp}},
      {"Shift+Z", {VK_SHIFT, VK_Z}, 50, 300, 2, 54, 302, {kForward, kDown}},
      {"Space+Z", {VK_SPACE, VK_Z}, 50, 300, 2, 46, 302, {kBack, kDown}},
      {"Shift+A+Z",
       {VK_SHIFT, VK_A, VK_Z},
       50,
       300,
       2,
       54,
       300,
       {kForward, kDown}},
      {"Space+A+Z",
       {VK_SPACE, VK_A, VK_Z},
       50,
       300,
       2,
       46,
       300,
       {kBack, kDown}},
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.label);
    Ship g;
    code_sheet(*g.f().sprites);
    g.f().ship_x = c.x;
    g.f().ship_y = c.y;
    g.f().scroll_pos = c.scroll_pos;
    g.host.hold_now(c.keys);
    g.f().move_shipClick();
    EXPECT_EQ(g.f().ship_x, c.end_x);
    EXPECT_EQ(g.f().ship_y, c.end_y);
    EXPECT_EQ(g.f().crashed, 0);

    TCanvas expect;
    for (const Picture& p : c.pictures) {
      draw(expect, *g.f().sprites, p, c.end_x, c.end_y);
    }
    EXPECT_EQ(differing_pixels(g.f().Canvas, expect), 0);
    EXPECT_TRUE(g.host.sounds.empty());
  }
}

// Rows are copied one to one and the widened columns start and end on the
// sheet rectangle's edges, measured without the replay above.
TEST(ShipMoves, ForwardPictureLandsOnItsRectangle) {
  Ship g;
  code_sheet(*g.f().sprites);
  g.host.hold_now({host::VK_SHIFT});
  g.f().move_shipClick();
  const auto& c = g.f().Canvas;
  const int x = 54, y = 300;
  for (int r = 13; r < 35; ++r) {
    EXPECT_EQ(code_row(c.GetPixel(x, y + r)), r);
  }
  EXPECT_EQ(code_col(c.GetPixel(x - 4, y + 20)), 105);
  EXPECT_EQ(code_col(c.GetPixel(x + 61, y + 20)), 164);
  EXPECT_EQ(c.GetPixel(x - 5, y + 20), platform::clBlack);
  EXPECT_EQ(c.GetPixel(x + 62, y + 20), platform::clBlack);
  EXPECT_EQ(c.GetPixel(x, y + 12), platform::clBlack);
  EXPECT_EQ(c.GetPixel(x, y + 35), platform::clBlack);
}

TEST(ShipMoves, NoSheetDrawsNothing) {
  Ship g;
  g.f().sprites.reset();
  g.host.hold_now({host::VK_SHIFT, host::VK_Z});
  g.f().move_shipClick();
  EXPECT_EQ(g.f().ship_x, 54);
  EXPECT_EQ(differing_pixels(g.f().Canvas, TCanvas()), 0);
}

struct ProbeCase {
  int dx, dy;
  bool hit;
};

// Each of the nineteen points finds an obstacle of any colour but black;
// a point between them inside the hull does not.
TEST(ShipProbes, EveryProbePointFindsAnObstacle) {
  const std::vector<ProbeCase> cases = {
      {65, 25, true},  {62, 30, true},  {55, 30, true},  {50, 30, true},
      {45, 30, true},  {40, 30, true},  {35, 32, true},  {30, 32, true},
      {25, 30, true},  {20, 30, true},  {15, 30, true},  {10, 34, true},
      {5, 37, true},   {1, 37, true},   {50, 17, true},  {40, 17, true},
      {30, 15, true},  {20, 13, true},  {10, 13, true},  {30, 25, false},
      {66, 25, false}, {10, 11, false}, {10, 36, false},
  };
  for (const ProbeCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "probe " << c.dx << "," << c.dy);
    Ship g;
    g.f().Canvas.SetPixel(50 + c.dx, 300 + c.dy, game::clGrey);
    g.host.hold_now({host::VK_SHIFT});
    g.f().move_shipClick();
    EXPECT_EQ(g.f().crashed, c.hit ? 1 : 0);
    EXPECT_EQ(g.f().lives, c.hit ? 2 : 3);
    EXPECT_EQ(count_sound(g.host, "dead.wav"), c.hit ? 1 : 0);
    // A probe hit blocks the steering of this frame.
    EXPECT_EQ(g.f().ship_x, c.hit ? 50 : 54);
  }
}

// Off the surface is an obstacle: the lowest probes leave it at ship_y 475.
TEST(ShipProbes, OffTheSurfaceIsAnObstacle) {
  for (int y : {474, 475}) {
    SCOPED_TRACE(y);
    Ship g;
    g.f().ship_y = y;
    g.f().move_shipClick();
    EXPECT_EQ(g.f().crashed, y == 475 ? 1 : 0);
  }
}

// A probe hit blocks every key; after the crash nothing draws the ship (no
// move, no still refresh), so the footprint shows only the explosion.
TEST(ShipProbes, HitBlocksSteeringAndDrawsNoShip) {
  Ship g;
  code_sheet(*g.f().sprites);
  g.f().Canvas.SetPixel(115, 325, game::clRed);  // the nose probe
  g.host.hold_now({host::VK_SHIFT, host::VK_A, host::VK_Z});
  g.f().move_shipClick();
  EXPECT_EQ(g.f().crashed, 1);
  EXPECT_EQ(g.f().ship_x, 50);
  EXPECT_EQ(g.f().ship_y, 300);
  for (int y = 312; y < 336; ++y) {
    for (int x = 46; x < 117; ++x) {
      const TColor p = g.f().Canvas.GetPixel(x, y);
      ASSERT_TRUE(is_code(p) && code_col(p) >= 268) << x << "," << y;
    }
  }
}

struct MoveProbeCase {
  const char* label;
  std::set<int> keys;
  int obstacle_y;
  int end_y;
};

// The move probes look after the move, the remaining keys are still
// handled, there is one crash sequence, and the explosion stands where the
// steering left the ship.
TEST(ShipProbes, MoveProbesCrashAfterTheMove) {
  using namespace host;
  const std::vector<MoveProbeCase> cases = {
      {"A", {VK_A}, 311, 298},
      {"Z", {VK_Z}, 338, 302},
      {"A hit, Z still moves", {VK_A, VK_Z}, 311, 300},
  };
  for (const MoveProbeCase& c : cases) {
    SCOPED_TRACE(c.label);
    Ship g;
    code_sheet(*g.f().sprites);
    g.f().Canvas.SetPixel(60, c.obstacle_y, game::clBlue);
    g.host.hold_now(c.keys);
    g.f().move_shipClick();
    EXPECT_EQ(g.f().crashed, 1);
    EXPECT_EQ(g.f().ship_y, c.end_y);
    EXPECT_EQ(g.f().lives, 2);
    EXPECT_EQ(count_sound(g.host, "dead.wav"), 1);
    const TColor corner = g.f().Canvas.GetPixel(42, c.end_y + 8);
    EXPECT_EQ(code_col(corner), 268);
    EXPECT_EQ(code_row(corner), 8);
    const TColor below = g.f().Canvas.GetPixel(42, c.end_y + 43);
    EXPECT_EQ(code_col(below), 268);
    EXPECT_EQ(code_row(below), 39);
    EXPECT_FALSE(is_code(g.f().Canvas.GetPixel(42, c.end_y + 7)));
    EXPECT_FALSE(is_code(g.f().Canvas.GetPixel(42, c.end_y + 44)));
  }
}

// Below 7 units the frame still steers, then cuts the controls; from the
// next frame on the keys are dead and the ship sinks 2 pixels a frame with
// the down picture.
TEST(ShipFuel, OutOfFuelSinks) {
  Ship g;
  code_sheet(*g.f().sprites);
  g.f().fuel = 5;
  g.host.hold_now({host::VK_SHIFT, host::VK_A});
  struct Step {
    int x, y;
  };
  const std::vector<Step> steps = {{54, 300}, {54, 302}, {54, 304}};
  for (const Step& s : steps) {
    g.f().Canvas.Clear(platform::clBlack);
    g.f().move_shipClick();
    EXPECT_EQ(g.f().controls_on, 0);
    EXPECT_EQ(g.f().ship_x, s.x);
    EXPECT_EQ(g.f().ship_y, s.y);
    TCanvas expect;
    draw(expect, *g.f().sprites, kDown, s.x, s.y);
    EXPECT_EQ(differing_pixels(g.f().Canvas, expect), 0) << s.y;
  }
  EXPECT_EQ(g.f().crashed, 0);
}

// Sinking has no probe of its own: the next frame's probes find the ground.
TEST(ShipFuel, SinkingShipCrashesOnTheGround) {
  Ship g;
  g.f().fuel = 5;
  g.f().controls_on = 0;
  g.f().Canvas.Brush.Color = game::clWhite;
  g.f().Canvas.FillRect(0, 340, 640, 342);  // the ground's rim
  int frames = 0;
  while (g.f().crashed == 0 && frames < 10) {
    g.f().move_shipClick();
    ++frames;
  }
  // ship_y 300, 302: the lowest probes read row 337, 339 ... the frame that
  // starts at 304 reads 341 on the rim.
  EXPECT_EQ(frames, 3);
  EXPECT_EQ(g.f().lives, 2);
}

// A ship far off the surface at the ends of the 32-bit range: every probe
// reads off the surface, so it crashes without steering; sinking wraps
// around like a 32-bit register, and neither the pictures nor the explosion
// reach the surface.
TEST(ShipAtTheLimits, ExtremePositionsCrashAndWrap) {
  constexpr int kMax = std::numeric_limits<std::int32_t>::max();
  constexpr int kMin = std::numeric_limits<std::int32_t>::min();
  struct Case {
    int x, y, fuel, scroll_pos, end_y;
  };
  const Case cases[] = {
      {kMax, kMax - 1, 5, 2, kMin},  // sinks past the top of the range
      {kMin, kMax, 5, 2, kMin + 1},
      {kMax, kMin, 495, 1, kMin},  // the still picture at the far corner
      {kMin, kMin, 495, 1, kMin},
      {50, kMax, 495, 1, kMax},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    Ship g;
    code_sheet(*g.f().sprites);
    g.f().ship_x = c.x;
    g.f().ship_y = c.y;
    g.f().fuel = c.fuel;
    g.f().scroll_pos = c.scroll_pos;
    g.host.hold_now({host::VK_SPACE, host::VK_SHIFT, host::VK_A, host::VK_Z});
    g.f().move_shipClick();
    EXPECT_EQ(g.f().crashed, 1);
    EXPECT_EQ(g.f().lives, 2);
    EXPECT_EQ(g.f().ship_x, c.x);
    EXPECT_EQ(g.f().ship_y, c.end_y);
    EXPECT_EQ(differing_pixels(g.f().Canvas, TCanvas()), 0);
  }
}

}  // namespace
