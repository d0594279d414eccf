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

// The title's lines over its picture: with the picture's own keys only the
// line naming the options key, under the start button; with another key
// for up (a French layout's Q) that key line too, and no other.
TEST(TitleOverlay, RedrawsOnlyTheKeyLinesThatNameOtherKeys) {
  auto rows_changed = [](const host::KeyNames& names, bool notice) {
    std::vector<platform::TColor> pixels(640 * 512, 0x000000);
    host::draw_title_overlay(
        platform::TPixelBuffer{pixels.data(), 640, 512, 640}, names, notice);
    std::vector<bool> rows(512, false);
    for (int y = 0; y < 512; ++y) {
      for (int x = 0; x < 640; ++x)
        rows[y] = rows[y] || pixels[y * 640 + x] != 0;
    }
    return rows;
  };
  auto any = [](const std::vector<bool>& rows, int from, int to) {
    for (int y = from; y < to; ++y) {
      if (rows[y]) return true;
    }
    return false;
  };
  const std::vector<bool> plain = rows_changed(host::KeyNames{}, false);
  EXPECT_FALSE(any(plain, 0, 438)) << "a key line redrawn with the same key";
  EXPECT_TRUE(any(plain, 438, 452)) << "no line naming the options key";
  EXPECT_FALSE(any(plain, 452, 512));
  host::KeyNames french;
  french.action[0] = "Q";
  const std::vector<bool> q = rows_changed(french, true);
  const host::TitleKeyLine& up = host::title_key_lines().front();
  EXPECT_EQ(up.action, host::Action::kUp);
  EXPECT_TRUE(any(q, up.top, up.bottom));
  EXPECT_FALSE(any(q, 0, up.top));
  EXPECT_FALSE(any(q, up.bottom, 438)) << "another key line redrawn";
  EXPECT_TRUE(any(q, 456, 512)) << "no notice that the game flashes";
  EXPECT_NE(host::options_hint(french).find("O "), std::string::npos);
}

// The table's line names the recording's key only where there is one.
TEST(TableHint, NamesTheRecordingKeyWhereThereIsOne) {
  host::KeyNames names;
  EXPECT_NE(host::table_hint(names).find("S saves"), std::string::npos);
  names.save_recording.clear();
  EXPECT_EQ(host::table_hint(names).find("saves the games"), std::string::npos);
}

}  // namespace
