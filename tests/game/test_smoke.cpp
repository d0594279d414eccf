// The game's random generator from start-up and at the ends of its range,
// and the landscape rows of the blank fixture outside the file's rows.
#include <gtest/gtest.h>

#include "tests/support/fixture.h"

// From start-up the generator's state runs 0, 1, 134775814, ... and each
// draw is the top 32 bits of state * n: the game's first numbers, worked
// out by hand, whatever n each draw is asked for.
TEST(Random, FirstDrawsFromStartUp) {
  struct Draw {
    std::int32_t n, value;
    std::uint32_t state_after;
  };
  const Draw draws[] = {
      {200, 0, 0x00000001u},   {200, 6, 0x08088406u},
      {220, 189, 0xdc6dac1fu}, {1, 0, 0x33dc589cu},
      {640, 174, 0x45de2b0du}, {2147483647, 1442366880, 0xabf18b42u},
      {200, 63, 0x5195c04bu},  {3, 0, 0x296b6d78u},
  };
  support::Game g;
  EXPECT_EQ(g.f().rand_seed, 0u);
  std::int64_t calls = 0;
  for (const Draw& d : draws) {
    SCOPED_TRACE(::testing::Message() << "draw " << calls + 1);
    EXPECT_EQ(g.f().Random(d.n), d.value);
    EXPECT_EQ(g.f().rand_seed, d.state_after);
    EXPECT_EQ(g.f().random_calls, ++calls);
  }
}

// The ends of the range: the highest state draws n - 1 for every n (the
// product needs all 64 bits), state 0 draws 0.
TEST(Random, HighestAndLowestStates) {
  support::Game g;
  for (std::int32_t n : {1, 2, 200, 220, 2147483647}) {
    SCOPED_TRACE(n);
    g.f().rand_seed = 0x4d60ae66u;  // the state before 0xffffffff
    EXPECT_EQ(g.f().Random(n), n - 1);
    EXPECT_EQ(g.f().rand_seed, 0xffffffffu);
    g.f().rand_seed = 0x26b05733u;  // the state before 0
    EXPECT_EQ(g.f().Random(n), 0);
    EXPECT_EQ(g.f().rand_seed, 0u);
  }
}

TEST(Landscape, RowsBelowOneReadZero) {
  support::Game g;
  g.f().ground[1] = 5;
  EXPECT_EQ(g.f().ground[0], 0);
  EXPECT_EQ(g.f().ground[-3], 0);
  EXPECT_EQ(g.f().ground[1], 5);
}

TEST(Landscape, WritesOutsideTheRowsGoNowhere) {
  support::Game g;
  g.f().ground[0] = 7;
  g.f().roof[-3] = 9;
  g.f().obj_code[20002] = 11;
  EXPECT_EQ(g.f().ground[0], 0);
  EXPECT_EQ(g.f().roof[-3], 0);
  EXPECT_EQ(g.f().obj_code[20002], 0);
  EXPECT_EQ(g.f().obj_code[20001], 0);
}
