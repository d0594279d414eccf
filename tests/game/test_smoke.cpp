// The first numbers of the random generator and the blank fixture.
#include <gtest/gtest.h>

#include "tests/support/fixture.h"

TEST(Random, FirstNumbersFollowTheGenerator) {
  testing_support::Game g;
  // seed 0 -> 1 -> 134775814 -> ...; r = (seed * n) >> 32.
  std::uint32_t seed = 0;
  for (int k = 0; k < 5; ++k) {
    seed = seed * 134775813u + 1u;
    std::int32_t expect = static_cast<std::int32_t>(
        (static_cast<std::uint64_t>(seed) * 200u) >> 32);
    EXPECT_EQ(g.f().Random(200), expect);
  }
  EXPECT_EQ(g.f().rand_seed, seed);
}

TEST(Random, KnownValues) {
  testing_support::Game g;
  // seed 1: 200 * 1 >> 32 = 0; seed 134775814: 134775814 * 200 >> 32 = 6.
  EXPECT_EQ(g.f().Random(200), 0);
  EXPECT_EQ(g.f().Random(200), 6);
}

TEST(Landscape, RowsBelowOneReadZero) {
  testing_support::Game g;
  g.f().ground[1] = 5;
  EXPECT_EQ(g.f().ground[0], 0);
  EXPECT_EQ(g.f().ground[-3], 0);
  EXPECT_EQ(g.f().ground[1], 5);
}

TEST(Landscape, WritesOutsideTheRowsGoNowhere) {
  testing_support::Game g;
  g.f().ground[0] = 7;
  g.f().roof[-3] = 9;
  g.f().obj_code[20002] = 11;
  EXPECT_EQ(g.f().ground[0], 0);
  EXPECT_EQ(g.f().roof[-3], 0);
  EXPECT_EQ(g.f().obj_code[20002], 0);
  EXPECT_EQ(g.f().obj_code[20001], 0);
}
