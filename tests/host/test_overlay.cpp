// What a host shows over the picture: the lines under "Paused".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/overlay.h"

namespace {

TEST(PausedPicture, ListsTheKeysByTheNamesGiven) {
  host::KeyNames french;
  french.action[0] = "Q";
  french.action[1] = "W";
  french.quieter = ")";
  EXPECT_EQ(host::paused_key_lines(french),
            (std::vector<std::string>{
                "Q up    W down    Space back    Shift forwards",
                "Return fire    Tab bomb    M sound    ) = volume",
                "P, Pause or Escape to go on"}));
}

}  // namespace
