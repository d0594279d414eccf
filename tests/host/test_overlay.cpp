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
                "O options    P, Pause or Escape to go on"}));
  // With a controller in use, its buttons.
  host::KeyNames pad;
  pad.controller = true;
  pad.button[4] = "Right shoulder";
  EXPECT_EQ(host::paused_key_lines(pad),
            (std::vector<std::string>{
                "Up D-pad up    down D-pad down    back D-pad left    "
                "forwards D-pad right",
                "Fire Right shoulder    bomb B, X    the left stick steers too",
                "Back options    Start to go on"}));
}

}  // namespace
