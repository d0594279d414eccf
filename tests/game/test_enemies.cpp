// The flying enemies of stage 3: appearance, crossing, freeing and the draws
// of the random generator, on the blank fixture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "game/stages.h"
#include "tests/support/fixture.h"

namespace {

using game::TForm1;
using platform::TColor;

constexpr TColor kEnemyInk = 0x30A050;

void colour_sheet(TForm1& f) {
  platform::TBitmap& b = *f.sprites;
  for (int y = 12; y < 36; ++y)
    for (int x = 360; x < 400; ++x)
      b.pixels[static_cast<std::size_t>(y) * b.Width + x] = kEnemyInk;
}

std::int64_t ink(const platform::TCanvas& c) {
  std::int64_t n = 0;
  for (int k = 0; k < platform::TCanvas::kWidth * platform::TCanvas::kHeight;
       ++k)
    n += c.data()[k] != game::clBlack;
  return n;
}

// The generator's step and draw, to find states that give wanted draws.
std::uint32_t next(std::uint32_t s) { return s * 134775813u + 1u; }
std::int32_t draw(std::uint32_t after, std::int32_t n) {
  return static_cast<std::int32_t>(
      (static_cast<std::uint64_t>(after) * static_cast<std::uint32_t>(n)) >>
      32);
}

constexpr int kAny = -1;
constexpr int kNotOne = -2;
struct Draw {
  std::int32_t n;
  int want;  // the value, kAny or kNotOne
};

// The first state on the generator's own sequence from seed 0 after which
// the next draws come out as wanted.
std::uint32_t state_giving(const std::vector<Draw>& draws) {
  std::uint32_t s = 0;
  for (int tries = 0; tries < 50'000'000; ++tries, s = next(s)) {
    std::uint32_t t = s;
    bool ok = true;
    for (const Draw& d : draws) {
      t = next(t);
      std::int32_t r = draw(t, d.n);
      if ((d.want >= 0 && r != d.want) || (d.want == kNotOne && r == 1)) {
        ok = false;
        break;
      }
    }
    if (ok) return s;
  }
  ADD_FAILURE() << "no such state";
  return 0;
}

// The height the k-th draw after `s` gives an enemy.
std::int32_t height_after(std::uint32_t s, int k) {
  for (int j = 0; j < k; ++j) s = next(s);
  return draw(s, 220) + 100;
}

struct Fixture {
  support::Game g;
  TForm1& f = g.f();
  Fixture() { colour_sheet(f); }
};

// A draw of 1 starts an enemy at x 600 with its height from the very next
// draw; it is not drawn until the next frame, at 594.
TEST(EnemyStep, AppearsAtTheRightEdgeAndIsFirstDrawnAt594) {
  Fixture t;
  t.f.stage = 3;
  const std::uint32_t s = state_giving({{200, 1},
                                        {220, kAny},
                                        {200, kNotOne},
                                        {200, kNotOne},
                                        {200, kNotOne},
                                        {200, kNotOne},
                                        {200, kNotOne}});
  t.f.rand_seed = s;
  t.f.enemy_step();
  EXPECT_EQ(t.f.random_calls, 7);
  EXPECT_EQ(t.f.enemy_on[1], 1);
  EXPECT_EQ(t.f.enemy_x[1], 600);
  const std::int32_t y = height_after(s, 2);
  EXPECT_EQ(t.f.enemy_y[1], y);
  EXPECT_EQ(ink(t.f.Canvas), 0);

  t.f.stage = 4;
  t.f.enemy_step();
  EXPECT_EQ(t.f.enemy_x[1], 594);
  EXPECT_EQ(ink(t.f.Canvas), 40 * 24);
  EXPECT_EQ(t.f.Canvas.GetPixel(594, y), kEnemyInk);
  EXPECT_EQ(t.f.Canvas.GetPixel(633, y + 23), kEnemyInk);
  EXPECT_EQ(t.f.random_calls, 7);
}

// From x 600 an enemy is drawn 106 times, the last at -36 (reaching x 3),
// and is freed right after that copy, outside stage 3 with no draws at all.
TEST(EnemyStep, CrossesIn106CopiesAndIsFreedBelowMinus30) {
  Fixture t;
  t.f.stage = 4;
  t.f.enemy_on[2] = 1, t.f.enemy_x[2] = 600, t.f.enemy_y[2] = 200;
  int copies = 0;
  while (t.f.enemy_on[2] == 1 && copies < 200) {
    t.f.enemy_step();
    ++copies;
    EXPECT_EQ(t.f.Canvas.GetPixel(std::max(0, 600 - 6 * copies), 210),
              kEnemyInk);
    if (copies == 105) {
      EXPECT_EQ(t.f.enemy_x[2], -30);
      EXPECT_EQ(t.f.enemy_on[2], 1);
    }
  }
  EXPECT_EQ(copies, 106);
  EXPECT_EQ(t.f.enemy_x[2], -36);
  EXPECT_EQ(t.f.Canvas.GetPixel(3, 223), kEnemyInk);
  EXPECT_EQ(t.f.random_calls, 0);
  // Free, it is neither moved nor drawn.
  t.f.Canvas.Clear(game::clBlack);
  t.f.enemy_step();
  EXPECT_EQ(t.f.enemy_x[2], -36);
  EXPECT_EQ(ink(t.f.Canvas), 0);
}

// The slot freed by a move is drawn for once more and may be filled again at
// once; one still at -30 keeps flying and draws nothing.
TEST(EnemyStep, FreedSlotRefillsInTheSameFrame) {
  const std::vector<Draw> none = {{200, kNotOne},
                                  {200, kNotOne},
                                  {200, kNotOne},
                                  {200, kNotOne},
                                  {200, kNotOne}};
  std::vector<Draw> first = {{200, 1}, {220, kAny}};
  first.insert(first.end(), none.begin(), none.end());
  struct Case {
    std::int32_t x_before;
    const std::vector<Draw>& draws;
    std::int32_t on_after, x_after;
    std::int64_t calls;
  };
  const Case cases[] = {{-25, first, 1, 600, 7}, {-24, none, 1, -30, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x_before);
    Fixture t;
    t.f.stage = 3;
    t.f.rand_seed = state_giving(c.draws);
    t.f.enemy_on[1] = 1, t.f.enemy_x[1] = c.x_before, t.f.enemy_y[1] = 150;
    t.f.enemy_step();
    EXPECT_EQ(t.f.enemy_on[1], c.on_after);
    EXPECT_EQ(t.f.enemy_x[1], c.x_after);
    EXPECT_EQ(t.f.random_calls, c.calls);
    EXPECT_EQ(t.f.Canvas.GetPixel(0, 150), kEnemyInk);
    for (int k = 2; k <= 6; ++k) EXPECT_EQ(t.f.enemy_on[k], 0);
  }
}

// Several free slots may start in one frame, each with its own height drawn
// right after its own 1.
TEST(EnemyStep, SeveralStartInOneFrame) {
  Fixture t;
  t.f.stage = 3;
  const std::uint32_t s = state_giving({{200, 1},
                                        {220, kAny},
                                        {200, kNotOne},
                                        {200, 1},
                                        {220, kAny},
                                        {200, kNotOne},
                                        {200, kNotOne},
                                        {200, kNotOne}});
  t.f.rand_seed = s;
  t.f.enemy_step();
  EXPECT_EQ(t.f.random_calls, 8);
  const std::int32_t on[] = {0, 1, 0, 1, 0, 0, 0};
  for (int k = 1; k <= 6; ++k) EXPECT_EQ(t.f.enemy_on[k], on[k]) << k;
  EXPECT_EQ(t.f.enemy_x[1], 600);
  EXPECT_EQ(t.f.enemy_x[3], 600);
  EXPECT_EQ(t.f.enemy_y[1], height_after(s, 2));
  EXPECT_EQ(t.f.enemy_y[3], height_after(s, 5));
}

// Outside stage 3 free slots draw no number and stay free; enemies already
// in flight go on.
TEST(EnemyStep, NoNewEnemiesOutsideStage3) {
  for (std::int32_t stage : {0, 1, 2, 4, 5, 6}) {
    SCOPED_TRACE(stage);
    Fixture t;
    t.f.stage = stage;
    t.f.rand_seed = state_giving({{200, 1}});
    t.f.enemy_on[4] = 1, t.f.enemy_x[4] = 300, t.f.enemy_y[4] = 100;
    for (int frame = 0; frame < 50; ++frame) t.f.enemy_step();
    EXPECT_EQ(t.f.random_calls, 0);
    for (int k : {1, 2, 3, 5, 6}) EXPECT_EQ(t.f.enemy_on[k], 0) << k;
    EXPECT_EQ(t.f.enemy_x[4], 0);
  }
}

TEST(EnemyStep, NoSpriteSheetStillMovesAndDrawsNothing) {
  Fixture t;
  t.f.sprites.reset();
  t.f.enemy_on[1] = 1, t.f.enemy_x[1] = 300, t.f.enemy_y[1] = 100;
  t.f.enemy_step();
  EXPECT_EQ(t.f.enemy_x[1], 294);
  EXPECT_EQ(ink(t.f.Canvas), 0);
}

// A round set-up clears the slots: the ship starts again at (50, 300), and
// the enemy that hit it would be waiting there.
TEST(EnemyStep, RoundSetUpClearsTheSlots) {
  Fixture t;
  t.g.write_landscape(support::flat_rows(game::kFileRows, 20));
  t.f.stage_start = game::kStageStarts;
  t.f.stage = 3;
  t.f.enemy_on[5] = 1, t.f.enemy_x[5] = 250, t.f.enemy_y[5] = 120;
  t.f.initialiseClick();
  EXPECT_EQ(t.f.enemy_on[5], 0);
  t.f.stage = 4;
  t.f.enemy_step();
  EXPECT_EQ(t.f.Canvas.GetPixel(244, 120), game::clBlack);
}

}  // namespace
