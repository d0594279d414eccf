// Ground objects: their pictures, rocket launches and flights, floaters, and
// the hits of shots and bombs, one column at a time on the blank fixture.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/fixture.h"

namespace {

using game::TForm1;
using platform::TColor;
using platform::TRect;
using support::count_sound;

// Each picture of the sheet in a colour of its own; the flying rocket's two
// extra rows in another.
constexpr TColor kTargetInk = 0x101080;
constexpr TColor kFuelInk = 0x108010;
constexpr TColor kBaseInk = 0x801010;
constexpr TColor kRocketInk = 0x808020;
constexpr TColor kRocketTailInk = 0x208080;
constexpr TColor kFloaterInk = 0x802080;
constexpr TColor kBackdrop = 0x404040;

// The column and scroll position most cases use: x = 200, row 151.
constexpr int kCol = 50;
constexpr int kScroll = 100;
constexpr int kRow = kScroll + kCol + 1;

void paint(platform::TBitmap& b, int l, int t, int r, int bottom, TColor c) {
  for (int y = t; y < bottom; ++y)
    for (int x = l; x < r; ++x)
      b.pixels[static_cast<std::size_t>(y) * b.Width + x] = c;
}

void colour_sheet(TForm1& f) {
  paint(*f.sprites, 0, 15, 53, 48, kTargetInk);
  paint(*f.sprites, 54, 15, 107, 48, kFuelInk);
  paint(*f.sprites, 404, 6, 458, 39, kBaseInk);
  paint(*f.sprites, 182, 2, 209, 46, kRocketInk);
  paint(*f.sprites, 182, 46, 209, 48, kRocketTailInk);
  paint(*f.sprites, 240, 12, 268, 30, kFloaterInk);
}

bool inside(const TRect& r, int x, int y) {
  return r.Left <= x && x < r.Right && r.Top <= y && y < r.Bottom;
}

std::int64_t count_not(const platform::TCanvas& c, TColor colour) {
  std::int64_t n = 0;
  for (int k = 0; k < platform::TCanvas::kWidth * platform::TCanvas::kHeight;
       ++k)
    n += c.data()[k] != colour;
  return n;
}

// Within x 100..299, y 300..459 the pixels are black exactly inside the
// given rectangles and the backdrop elsewhere.
void expect_black_exactly(const platform::TCanvas& c,
                          const std::vector<TRect>& rects) {
  int wrong = 0;
  for (int y = 300; y < 460; ++y)
    for (int x = 100; x < 300; ++x) {
      bool black = false;
      for (const TRect& r : rects) black = black || inside(r, x, y);
      if (c.GetPixel(x, y) != (black ? game::clBlack : kBackdrop)) {
        if (++wrong <= 3) ADD_FAILURE() << "pixel " << x << "," << y;
      }
    }
  EXPECT_EQ(wrong, 0);
}

// The generator's step, and the state from which the next Random(200) is 1:
// the seed whose successor is 30000000 (30000000 * 200 >> 32 = 1), found with
// the multiplier's inverse modulo 2^32.
std::uint32_t state_before(std::uint32_t next) {
  std::uint32_t a = 134775813u, inv = a;
  for (int k = 0; k < 5; ++k) inv *= 2u - a * inv;
  return (next - 1u) * inv;
}
const std::uint32_t kDrawsOne = state_before(30000000u);

struct Fixture {
  support::Game g;
  TForm1& f = g.f();
  Fixture() {
    colour_sheet(f);
    f.scroll_pos = kScroll;
    f.stage = 2;
  }
  void place(std::int32_t code, std::int32_t height) {
    f.obj_code[kRow] = code;
    f.obj_height[kRow] = height;
  }
  void backdrop() {
    f.Canvas.Brush.Color = kBackdrop;
    f.Canvas.FillRect(0, 0, 640, 512);
  }
};

TEST(ObjectStep, StateGeneratorHelperGivesOne) {
  support::Game g;
  g.f().rand_seed = kDrawsOne;
  EXPECT_EQ(g.f().Random(200), 1);
}

// Every code's picture at H = 100 in column 50 (x 200): where it lands, which
// rows of the sheet it brings, and that nothing else is drawn. Stage 2, so
// rockets stay on their pads.
TEST(ObjectStep, PicturesLandInTheirRectangles) {
  struct Case {
    std::int32_t code;
    TRect dest;  // empty: nothing drawn
    TColor top, bottom;
    std::int32_t height_after;
  };
  const Case cases[] = {
      {10, {146, 377, 200, 410}, kTargetInk, kTargetInk, 100},
      {20, {146, 377, 200, 410}, kFuelInk, kFuelInk, 100},
      {50, {146, 377, 200, 410}, kBaseInk, kBaseInk, 100},
      {30, {173, 366, 200, 410}, kRocketInk, kRocketInk, 100},
      {31, {173, 364, 200, 410}, kRocketInk, kRocketTailInk, 102},
      {40, {172, 392, 200, 410}, kFloaterInk, kFloaterInk, 102},
      {41, {172, 396, 200, 414}, kFloaterInk, kFloaterInk, 98},
      {43, {172, 394, 200, 412}, kFloaterInk, kFloaterInk, 100},
      {0, {}, 0, 0, 100},
      {12, {}, 0, 0, 100},
      {32, {}, 0, 0, 100},
      {42, {}, 0, 0, 100},
      {11, {}, 0, 0, 100},
      {60, {}, 0, 0, 100},
      {-10, {}, 0, 0, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    Fixture t;
    t.place(c.code, 100);
    t.f.object_step(kCol);
    const platform::TCanvas& cv = t.f.Canvas;
    const TRect& d = c.dest;
    const std::int64_t area =
        static_cast<std::int64_t>(d.Right - d.Left) * (d.Bottom - d.Top);
    EXPECT_EQ(count_not(cv, game::clBlack), area);
    if (area > 0) {
      EXPECT_EQ(cv.GetPixel(d.Left, d.Top), c.top);
      EXPECT_EQ(cv.GetPixel(d.Right - 1, d.Top), c.top);
      EXPECT_EQ(cv.GetPixel(d.Left, d.Bottom - 1), c.bottom);
      EXPECT_EQ(cv.GetPixel(d.Right - 1, d.Bottom - 1), c.bottom);
    }
    EXPECT_EQ(t.f.obj_height[kRow], c.height_after);
    EXPECT_EQ(t.f.random_calls, 0);
  }
}

TEST(ObjectStep, NoSpriteSheetDrawsNothing) {
  Fixture t;
  t.f.sprites.reset();
  for (std::int32_t code : {10, 20, 30, 31, 40, 41, 50}) {
    t.place(code, 100);
    t.f.object_step(kCol);
  }
  EXPECT_EQ(count_not(t.f.Canvas, game::clBlack), 0);
}

// A rocket on its pad draws once in 200 only in stages 1 and 4 under a row
// without roof; a launch rises 2 pixels in the same frame and plays its sound.
TEST(ObjectStep, RocketLaunches) {
  struct Case {
    std::int32_t stage, roof;
    std::uint32_t seed;
    bool launched;
    std::int64_t calls;
  };
  const Case cases[] = {
      {1, 0, kDrawsOne, true, 1},  {4, 0, kDrawsOne, true, 1},
      {1, 0, 0, false, 1},         {4, 0, 0, false, 1},
      {1, 7, kDrawsOne, false, 0}, {4, 1, kDrawsOne, false, 0},
      {2, 0, kDrawsOne, false, 0}, {3, 0, kDrawsOne, false, 0},
      {5, 0, kDrawsOne, false, 0}, {6, 0, kDrawsOne, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "stage " << c.stage << " roof " << c.roof
                                    << " seed " << c.seed);
    Fixture t;
    t.f.stage = c.stage;
    t.f.roof[kRow] = c.roof;
    t.f.rand_seed = c.seed;
    t.place(30, 100);
    t.f.object_step(kCol);
    EXPECT_EQ(t.f.random_calls, c.calls);
    EXPECT_EQ(t.f.obj_code[kRow], c.launched ? 31 : 30);
    EXPECT_EQ(t.f.obj_height[kRow], c.launched ? 102 : 100);
    EXPECT_EQ(count_sound(t.g.host, "rocket.wav"), c.launched ? 1 : 0);
    // In flight the picture starts two rows higher and brings its tail.
    EXPECT_EQ(t.f.Canvas.GetPixel(173, 364),
              c.launched ? kRocketInk : game::clBlack);
    EXPECT_EQ(t.f.Canvas.GetPixel(173, 409),
              c.launched ? kRocketTailInk : kRocketInk);
  }
}

// A flying rocket ignores the roof; above height 414 it is blacked out but
// for its top two and bottom two rows and is gone.
TEST(ObjectStep, RocketFliesOffAbove414) {
  struct Case {
    std::int32_t height;
    std::int32_t code_after;
    std::int64_t ink;
  };
  const Case cases[] = {{412, 31, 27 * 46}, {413, 32, 27 * 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    Fixture t;
    t.f.roof[kRow] = 300;
    t.place(31, c.height);
    t.f.object_step(kCol);
    EXPECT_EQ(t.f.obj_code[kRow], c.code_after);
    EXPECT_EQ(t.f.obj_height[kRow], c.height + 2);
    EXPECT_EQ(count_not(t.f.Canvas, game::clBlack), c.ink);
    const int top = 466 - (c.height + 2), foot = 512 - (c.height + 2);
    EXPECT_EQ(t.f.Canvas.GetPixel(180, top + 1), kRocketInk);
    EXPECT_EQ(t.f.Canvas.GetPixel(180, foot - 1), kRocketTailInk);
  }
  // Once gone it is neither drawn nor moved again.
  Fixture t;
  t.place(32, 100);
  t.f.object_step(kCol);
  EXPECT_EQ(count_not(t.f.Canvas, game::clBlack), 0);
}

// The four reversal tests: ground and roof at the floater's own row (d = +1)
// and five rows behind it (d = -4).
TEST(ObjectStep, FloatersTurnAtGroundAndRoof) {
  struct Case {
    const char* what;
    std::int32_t code, height;
    std::int32_t ground_own, ground_behind, roof_own, roof_behind;
    std::int32_t code_after, height_after;
  };
  const Case cases[] = {
      {"sinks freely", 41, 30, 17, 17, 0, 0, 41, 28},
      {"ground below", 41, 30, 19, 0, 0, 0, 40, 28},
      {"ground behind", 41, 30, 0, 19, 0, 0, 40, 28},
      {"ground just far enough", 41, 30, 18, 18, 0, 0, 41, 28},
      {"rises freely", 40, 100, 0, 0, 330, 330, 40, 102},
      {"roof above", 40, 100, 0, 0, 331, 0, 41, 102},
      {"roof behind", 40, 100, 0, 0, 0, 331, 41, 102},
      {"a rising floater ignores the ground", 40, 100, 200, 200, 0, 0, 40, 102},
      {"a sinking floater ignores the roof", 41, 100, 0, 0, 420, 420, 41, 98},
      {"squeezed: up and down again", 41, 20, 15, 0, 420, 0, 41, 18},
      {"squeezed behind", 41, 20, 0, 15, 0, 420, 41, 18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture t;
    t.place(c.code, c.height);
    t.f.ground[kRow] = c.ground_own;
    t.f.ground[kRow - 5] = c.ground_behind;
    t.f.roof[kRow] = c.roof_own;
    t.f.roof[kRow - 5] = c.roof_behind;
    t.f.object_step(kCol);
    EXPECT_EQ(t.f.obj_code[kRow], c.code_after);
    EXPECT_EQ(t.f.obj_height[kRow], c.height_after);
    EXPECT_EQ(t.f.Canvas.GetPixel(199, 511 - c.height_after), kFloaterInk);
  }
}

// A floater at the very start of the landscape looks at rows below 1, which
// read as ground and roof 0.
TEST(ObjectStep, FloaterAtTheStartLooksBehindRowOne) {
  Fixture t;
  t.f.scroll_pos = 0;
  t.f.obj_code[2] = 41;
  t.f.obj_height[2] = 11;
  t.f.ground[2] = -100;  // only the row behind can turn it
  t.f.object_step(1);
  EXPECT_EQ(t.f.obj_code[2], 40);
  EXPECT_EQ(t.f.obj_height[2], 9);
}

// One Random(200) per pad rocket under open sky, in column order, stages 1
// and 4 only; rockets in flight, wrecks and roofed pads draw nothing.
TEST(ObjectStep, RandomCallsInAColumnPass) {
  for (std::int32_t stage : {1, 2, 3, 4, 5, 6}) {
    SCOPED_TRACE(stage);
    Fixture t;
    t.f.stage = stage;
    auto at = [&](int i) { return kScroll + i + 1; };
    for (int i : {10, 20, 30, 160}) t.f.obj_code[at(i)] = 30;
    t.f.roof[at(20)] = 40;
    t.f.obj_code[at(40)] = 31;
    t.f.obj_code[at(50)] = 32;
    t.f.obj_code[at(60)] = 10;
    for (int i = 1; i <= 160; ++i) t.f.object_step(i);
    EXPECT_EQ(t.f.random_calls, stage == 1 || stage == 4 ? 3 : 0);
  }
}

// Projectile at (199, 401), inside every family's window for H = 100 in
// column 50 (x 200). Each hit: score, new code, the black erases, the slot
// spent, the hit sound.
TEST(HitTests, EachFamilyByShotAndBomb) {
  struct Case {
    std::int32_t code;
    bool bomb;
    std::int32_t score_gain, code_after, mission_done;
    TRect object_erase, projectile_erase;
  };
  const TRect standing{142, 370, 200, 410}, floater{164, 392, 200, 412},
      rocket{162, 366, 200, 410};
  const TRect shot{197, 399, 203, 403}, wide_shot{195, 397, 203, 405},
      bomb{198, 396, 205, 406};
  const Case cases[] = {
      {10, false, 15, 12, 0, standing, shot},
      {10, true, 15, 12, 0, standing, bomb},
      {20, false, 15, 12, 0, standing, shot},
      {20, true, 15, 12, 0, standing, bomb},
      {50, false, 150, 12, 1, standing, shot},
      {50, true, 150, 12, 1, standing, bomb},
      {40, false, 10, 42, 0, floater, shot},
      {41, true, 10, 42, 0, floater, bomb},
      {30, false, 5, 32, 0, rocket, wide_shot},
      {30, true, 5, 32, 0, rocket, bomb},
      {31, false, 8, 32, 0, rocket, wide_shot},
      {31, true, 8, 32, 0, rocket, bomb},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.code << (c.bomb ? " bomb" : " shot"));
    Fixture t;
    t.backdrop();
    t.place(c.code, 100);
    t.f.score = 7;
    t.f.fuel = 200;
    t.f.controls_on = 1;
    if (c.bomb) {
      t.f.bomb_on[2] = 1, t.f.bomb_x[2] = 199, t.f.bomb_y[2] = 401;
      t.f.bombs_out = 1;
    } else {
      t.f.shot_on[4] = 1, t.f.shot_x[4] = 199, t.f.shot_y[4] = 401;
      t.f.shots_out = 1;
    }
    t.f.hit_tests(kCol);
    EXPECT_EQ(t.f.score, 7 + c.score_gain);
    EXPECT_EQ(t.f.obj_code[kRow], c.code_after);
    EXPECT_EQ(t.f.mission_done, c.mission_done);
    EXPECT_EQ(c.bomb ? t.f.bomb_on[2] : t.f.shot_on[4], 0);
    EXPECT_EQ(t.f.bombs_out + t.f.shots_out, 0);
    EXPECT_EQ(count_sound(t.g.host, "hit_obj.wav"), 1);
    EXPECT_EQ(t.g.host.sounds.size(), 1u);
    expect_black_exactly(t.f.Canvas, {c.object_erase, c.projectile_erase});
    EXPECT_EQ(t.f.Canvas.Brush.Color, game::clBlack);
  }
}

// The window edges of each family at H = 100, x = 200, and the slot flag.
TEST(HitTests, WindowEdgesAndFlags) {
  struct Case {
    std::int32_t code, x, y, flag;
    bool hit;
  };
  const Case cases[] = {
      // standing: 146 <= x < 200, 377 < y < 410
      {10, 146, 400, 1, true},
      {10, 145, 400, 1, false},
      {10, 199, 400, 1, true},
      {10, 200, 400, 1, false},
      {10, 190, 378, 1, true},
      {10, 190, 377, 1, false},
      {10, 190, 409, 1, true},
      {10, 190, 410, 1, false},
      // floater: 166 <= x < 200, 392 < y < 412
      {40, 166, 400, 1, true},
      {40, 165, 400, 1, false},
      {41, 190, 393, 1, true},
      {41, 190, 392, 1, false},
      {41, 190, 411, 1, true},
      {41, 190, 412, 1, false},
      // rocket: 173 <= x < 200, 367 < y < 410
      {30, 173, 400, 1, true},
      {30, 172, 400, 1, false},
      {31, 190, 368, 1, true},
      {31, 190, 367, 1, false},
      {30, 190, 409, 1, true},
      {30, 190, 410, 1, false},
      // only a flag above 0 is in flight
      {10, 190, 400, 0, false},
      {10, 190, 400, -1, false},
      {10, 190, 400, 2, true},
      // codes without a family are never hit
      {0, 190, 400, 1, false},
      {12, 190, 400, 1, false},
      {32, 190, 400, 1, false},
      {42, 190, 400, 1, false},
      {11, 190, 400, 1, false},
      {60, 190, 400, 1, false},
  };
  for (const Case& c : cases) {
    for (bool bomb : {false, true}) {
      SCOPED_TRACE(testing::Message()
                   << c.code << " at " << c.x << "," << c.y << " flag "
                   << c.flag << (bomb ? " bomb" : " shot"));
      Fixture t;
      t.place(c.code, 100);
      auto& on = bomb ? t.f.bomb_on[3] : t.f.shot_on[5];
      (bomb ? t.f.bomb_x[3] : t.f.shot_x[5]) = c.x;
      (bomb ? t.f.bomb_y[3] : t.f.shot_y[5]) = c.y;
      on = c.flag;
      t.f.hit_tests(kCol);
      EXPECT_EQ(t.f.score > 0, c.hit);
      EXPECT_EQ(on, c.hit ? 0 : c.flag);
    }
  }
}

// A shot and a bomb inside the same window both score and both vanish; the
// second sees the code the first left (a base gives its bonus once, a rocket
// in flight its extra 3 once). A shot outside the window stays.
TEST(HitTests, ShotAndBombInOneWindowBothScore) {
  struct Case {
    std::int32_t code, score, mission_done;
  };
  const Case cases[] = {
      {10, 30, 0}, {50, 135 + 15 + 15, 1}, {40, 20, 0}, {31, 8 + 5, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    Fixture t;
    t.place(c.code, 100);
    t.f.shot_on[1] = 1, t.f.shot_x[1] = 190, t.f.shot_y[1] = 400;
    t.f.shot_on[3] = 1, t.f.shot_x[3] = 300, t.f.shot_y[3] = 400;
    t.f.bomb_on[1] = 1, t.f.bomb_x[1] = 195, t.f.bomb_y[1] = 405;
    t.f.shots_out = 2;
    t.f.bombs_out = 1;
    t.f.hit_tests(kCol);
    EXPECT_EQ(t.f.score, c.score);
    EXPECT_EQ(t.f.mission_done, c.mission_done);
    EXPECT_EQ(t.f.shot_on[1] + t.f.bomb_on[1], 0);
    EXPECT_EQ(t.f.shot_on[3], 1);
    EXPECT_EQ(t.f.shots_out, 1);
    EXPECT_EQ(t.f.bombs_out, 0);
    EXPECT_EQ(count_sound(t.g.host, "hit_obj.wav"), 2);
  }
}

// A hit is seen on the score display at once.
TEST(HitTests, ScoreIsRedrawnAtOnce) {
  Fixture t;
  paint(*t.f.digits, 0, 0, 80, 9, 0x000001);  // every glyph near-black
  paint(*t.f.digits, 8 * 5, 0, 8 * 5 + 7, 9, 0xFFFFFF);  // but the 5: white
  t.place(30, 100);
  t.f.shot_on[1] = 1, t.f.shot_x[1] = 190, t.f.shot_y[1] = 400;
  t.f.hit_tests(kCol);
  ASSERT_EQ(t.f.score, 5);
  // 00050: the units cell (x 36..46) shows the 5.
  EXPECT_EQ(t.f.Canvas.GetPixel(40, 15), game::clWhite);
  EXPECT_EQ(t.f.Canvas.GetPixel(28, 15), 0x000001u);
}

// A fuel tank refills 50 only while the controls are on, never past 500, and
// paints the last 50 pixels of the bar green either way.
TEST(HitTests, FuelTankRefills) {
  struct Case {
    std::int32_t controls_on, before, after;
  };
  const Case cases[] = {{1, 200, 250}, {0, 200, 200}, {1, 450, 500},
                        {1, 480, 500}, {0, 5, 5},     {1, 500, 500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.controls_on << " " << c.before);
    Fixture t;
    t.place(20, 100);
    t.f.controls_on = c.controls_on;
    t.f.fuel = c.before;
    t.f.shot_on[1] = 1, t.f.shot_x[1] = 190, t.f.shot_y[1] = 400;
    t.f.hit_tests(kCol);
    EXPECT_EQ(t.f.fuel, c.after);
    int wrong = 0;
    for (int y = 30; y < 50; ++y)
      for (int x = 0; x < 520; ++x) {
        bool green = y >= 40 && y < 48 && x >= c.after - 50 && x < c.after;
        wrong += (t.f.Canvas.GetPixel(x, y) == game::clGreen) != green;
      }
    EXPECT_EQ(wrong, 0);
  }
}

// Heights and coordinates at the ends of the 32-bit range: nothing
// overflows, moves wrap around like 32-bit registers, and a window far above
// the screen still takes its hits.
TEST(ObjectsAtTheLimits, ExtremeHeightsAndCoordinates) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  struct Case {
    std::int32_t code, height, code_after, height_after;
  };
  const Case cases[] = {
      // Ground kMax turns every sinking floater up; roof kMax behind it
      // (432 - roof = -2147483215) turns every rising one down again.
      {31, kMax, 31, kMin + 1}, {40, kMax, 40, kMin + 1},
      {41, kMin, 41, kMax - 1}, {41, kMin + 1, 41, kMax},
      {40, kMin, 40, kMin + 2}, {40, 0, 41, 2},
      {31, kMax - 2, 32, kMax}, {10, kMax, 10, kMax},
      {20, kMin, 20, kMin},     {50, kMax, 50, kMax},
      {30, kMin, 30, kMin},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.code << " at " << c.height);
    Fixture t;
    t.f.stage = 1;
    t.place(c.code, c.height);
    t.f.ground[kRow] = kMax;
    t.f.roof[kRow] = kMin;  // a rocket's pad under a roof: no launch
    t.f.roof[kRow - 5] = kMax;
    for (int k = 1; k <= 5; ++k) {
      t.f.shot_on[k] = 1;
      t.f.shot_x[k] = k % 2 ? kMax : kMin;
      t.f.shot_y[k] = k % 2 ? kMin : kMax;
    }
    t.f.object_step(kCol);
    t.f.hit_tests(kCol);
    EXPECT_EQ(t.f.obj_code[kRow], c.code_after);
    EXPECT_EQ(t.f.obj_height[kRow], c.height_after);
    EXPECT_EQ(t.f.score, 0);
  }
  // A target standing at INT32_MAX has its window near y = -2^31.
  Fixture t;
  t.place(10, kMax);
  t.f.bomb_on[1] = 1, t.f.bomb_x[1] = 190, t.f.bomb_y[1] = kMin + 500;
  t.f.hit_tests(kCol);
  EXPECT_EQ(t.f.score, 15);
  EXPECT_EQ(t.f.obj_code[kRow], 12);
}

}  // namespace
