// The ship's pictures on the sprite sheet never collide with the ship itself:
// wherever a collision probe falls inside a drawn ship picture it reads
// black, and each move's pictures cover the trail of the old ones.
//
// The probes, the ship's pictures and its moves are written out here again
// on purpose rather than taken from the game's tables (game/ship_flight.h,
// game/sprite_sheet.h, game/ship.cpp), as the landscape checker does: the
// test is an independent witness of the ship's flight, and a change in those
// tables shows up here as a disagreement to look at instead of passing
// unseen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/canvas.h"
#include "tools/gen/sheet.h"

namespace {

using platform::TCanvas;
using platform::TRect;

struct Offset {
  int dx, dy;
};

// Read at (ship_x + dx, ship_y + dy) at the start of every frame.
constexpr Offset kProbes[19] = {
    {65, 25}, {62, 30}, {55, 30}, {50, 30}, {45, 30}, {40, 30}, {35, 32},
    {30, 32}, {25, 30}, {20, 30}, {15, 30}, {10, 34}, {5, 37},  {1, 37},
    {50, 17}, {40, 17}, {30, 15}, {20, 13}, {10, 13}};
// Read right after moving up (A) or down (Z), with the new ship_y.
constexpr Offset kUpProbe = {10, 13};
constexpr Offset kDownProbe = {10, 36};

// A ship picture: its sheet rectangle and its window rectangle relative to
// (ship_x, ship_y).
struct Picture {
  const char* name;
  TRect sheet;
  TRect window;
};
constexpr Picture kFull = {"full", {105, 12, 170, 36}, {-4, 12, 67, 36}};
constexpr Picture kForward = {"forward", {105, 13, 165, 35}, {-4, 13, 62, 35}};
constexpr Picture kBack = {"back", {109, 13, 170, 35}, {0, 13, 67, 35}};
constexpr Picture kUp = {"up", {105, 14, 170, 36}, {-4, 14, 67, 36}};
constexpr Picture kDown = {"down", {105, 12, 170, 34}, {-4, 12, 67, 34}};
constexpr Picture kStill = {"still", {105, 14, 170, 34}, {-4, 14, 67, 34}};

TRect at(const TRect& r, int x, int y) {
  return {r.Left + x, r.Top + y, r.Right + x, r.Bottom + y};
}

void draw(TCanvas& c, const platform::TBitmap& sheet, const Picture& p, int x,
          int y) {
  c.CopyRect(at(p.window, x, y), sheet, p.sheet);
}

// The pictures a frame draws for its move code, in the game's order.
std::vector<Picture> pictures_for(int code) {
  std::vector<Picture> v;
  if (code % 10 == 2) v.push_back(kForward);
  if (code % 10 == 1) v.push_back(kBack);
  if (code / 10 == 1) v.push_back(kUp);
  if (code / 20 == 1) v.push_back(kDown);
  if (code == 0) v.push_back(kStill);  // the refresh every 20 frames
  return v;
}

struct Keys {
  bool space, shift, a, z;
};

std::string keys_name(const Keys& k) {
  std::string s;
  if (k.space) s += "Space ";
  if (k.shift) s += "Shift ";
  if (k.a) s += "A ";
  if (k.z) s += "Z ";
  return s.empty() ? "none" : s;
}

class ShipPicture : public ::testing::Test {
 protected:
  platform::TBitmap sheet = gen::make_sprite_sheet();
  TCanvas canvas;
  int x = 50, y = 300;

  ShipPicture() { canvas.Clear(platform::clBlack); }

  void expect_black(const Offset& o, int px, int py, const std::string& what) {
    EXPECT_EQ(canvas.GetPixel(px + o.dx, py + o.dy), platform::clBlack)
        << what << ": probe (" << o.dx << ", " << o.dy << ") with the ship at ("
        << px << ", " << py << ")";
  }
  void expect_probes_black(const std::string& what) {
    for (const Offset& o : kProbes) expect_black(o, x, y, what);
    // The move probes of a next frame's step up or down.
    expect_black(kUpProbe, x, y - 2, what);
    expect_black(kDownProbe, x, y + 2, what);
  }

  // One frame of steering and drawing, as the ship's handler does it.
  void fly(const Keys& k) {
    int code = 0;
    if (k.space && x >= 7) {
      x -= 4;
      code = 1;
    }
    if (k.shift && x < 350) {
      x += 4;
      code = 2;
    }
    if (k.a && y > 50) {
      y -= 2;
      code += 10;
      expect_black(kUpProbe, x, y, "moving up");
    }
    if (k.z) {
      y += 2;
      code += 20;
      expect_black(kDownProbe, x, y, "moving down");
    }
    for (const Picture& p : pictures_for(code)) draw(canvas, sheet, p, x, y);
  }
};

TEST_F(ShipPicture, EdgesAndTheColumnsSharedWithTheFuelTankAreBlack) {
  for (int yy = 12; yy < 36; ++yy)
    for (int xx = 105; xx < 170; ++xx) {
      const bool edge = yy <= 13 || yy >= 34 || xx <= 108 || xx >= 165;
      if (edge) {
        EXPECT_EQ(sheet.Pixel(xx, yy), platform::clBlack) << xx << "," << yy;
      }
    }
  for (int yy = 15; yy <= 35; ++yy)
    for (int xx : {105, 106})
      EXPECT_EQ(sheet.Pixel(xx, yy), platform::clBlack) << xx << "," << yy;
}

TEST_F(ShipPicture, EveryPictureAloneLeavesEveryProbeBlack) {
  for (const Picture& p : {kFull, kForward, kBack, kUp, kDown, kStill}) {
    canvas.Clear(platform::clBlack);
    draw(canvas, sheet, p, x, y);
    // The picture does put the ship there (the probes are not simply missing
    // it).
    int ink = 0;
    for (int yy = y + 12; yy < y + 36; ++yy)
      for (int xx = x - 4; xx < x + 67; ++xx)
        ink += canvas.GetPixel(xx, yy) != platform::clBlack;
    EXPECT_GT(ink, 400) << p.name;
    expect_probes_black(p.name);
  }
}

// Every combination of the four steering keys, one frame from the round-start
// picture.
TEST_F(ShipPicture, EveryMoveFromTheStartLeavesEveryProbeBlack) {
  for (int bits = 0; bits < 16; ++bits) {
    const Keys k = {(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0,
                    (bits & 8) != 0};
    canvas.Clear(platform::clBlack);
    x = 50;
    y = 300;
    draw(canvas, sheet, kFull, x, y);
    fly(k);
    expect_probes_black(keys_name(k));
  }
}

// A long flight of mixed moves: the probes never see the ship, and nothing of
// an old picture is left outside the ship's footprint.
TEST_F(ShipPicture, ALongFlightLeavesNoTrail) {
  draw(canvas, sheet, kFull, x, y);
  std::uint32_t seed = 2002;
  for (int frame = 0; frame < 600; ++frame) {
    seed = seed * 1103515245u + 12345u;
    const std::uint32_t r = seed >> 16;
    // Keep the ship in the middle of the window so that both ways stay open.
    Keys k = {(r & 1) != 0, (r & 2) != 0, (r & 4) != 0, (r & 8) != 0};
    if (y > 400) k.z = false;
    if (y < 100) k.a = false;
    fly(k);
    expect_probes_black("frame " + std::to_string(frame) + ", keys " +
                        keys_name(k));
    // Only the area around the ship can hold a trail; everything outside
    // the footprint must be black again.
    for (int yy = y - 8; yy <= y + 48; ++yy)
      for (int xx = std::max(0, x - 16); xx <= x + 80; ++xx) {
        const bool footprint =
            xx >= x - 4 && xx <= x + 66 && yy >= y + 12 && yy <= y + 35;
        if (!footprint && canvas.GetPixel(xx, yy) != platform::clBlack) {
          ADD_FAILURE() << "trail at " << xx << "," << yy << " in frame "
                        << frame;
          return;
        }
      }
    if (HasFailure()) return;
  }
}

// After a move along one axis each picture lies inside the old footprint, so
// the ship never paints over what lies ahead of it.
TEST_F(ShipPicture, SingleAxisMovesDrawInsideTheOldFootprint) {
  struct Case {
    const char* name;
    int dx, dy;
    Picture picture;
    int left, top, right, bottom;  // covered, from the old position
  };
  const Case cases[] = {
      {"forward", 4, 0, kForward, 0, 13, 65, 34},
      {"back", -4, 0, kBack, -4, 13, 62, 34},
      {"up", 0, -2, kUp, -4, 12, 66, 33},
      {"down", 0, 2, kDown, -4, 14, 66, 35},
  };
  for (const Case& c : cases) {
    const TRect r = at(c.picture.window, c.dx, c.dy);
    EXPECT_EQ(r.Left, c.left) << c.name;
    EXPECT_EQ(r.Top, c.top) << c.name;
    EXPECT_EQ(r.Right - 1, c.right) << c.name;
    EXPECT_EQ(r.Bottom - 1, c.bottom) << c.name;
    EXPECT_GE(r.Left, kFull.window.Left) << c.name;
    EXPECT_GE(r.Top, kFull.window.Top) << c.name;
    EXPECT_LE(r.Right, kFull.window.Right) << c.name;
    EXPECT_LE(r.Bottom, kFull.window.Bottom) << c.name;
  }
}

}  // namespace
