// The map of the cave: a small landscape drawn at the game's own scale shows
// its ground, roof and objects where the game draws them, the path of a key
// script lies where the ship flew, and the PNG holds the same pixels.
#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "game/data_files.h"
#include "game/form1.h"
#include "game/stages.h"
#include "tests/support/fixture.h"
#include "tools/map/map.h"

namespace {

using support::Row;
using support::ScratchDir;

// Flat ground 100 everywhere; in stage 6 a target at row 13400, a roof 100
// deep over rows 13500..13600, a floater at row 13700.
struct SmallCave {
  ScratchDir dir;
  SmallCave() {
    for (const char* name : game::kDataFiles) {
      if (std::string_view(name) == game::kLandscapeFile) continue;
      std::filesystem::copy_file(std::filesystem::path(SKARVEL_DATA_DIR) / name,
                                 dir.path() / name);
    }
    std::vector<Row> rows = support::flat_rows(15001, 100);
    rows[13400 - 1] = {100, 0, 10, 101};
    for (int r = 13500; r <= 13600; ++r) rows[r - 1][1] = 100;
    rows[13700 - 1] = {100, 0, 40, 200};
    dir.write(game::kLandscapeFile, support::landscape_text(rows));
  }
  std::string path() const { return dir.path().string(); }
};

// Strip pixel of landscape row r (its first pixel column plus dx) at screen
// height y, at scale 1.
platform::TColor at(const map::Image& strip, int first, int r, int dx, int y) {
  return strip.at(4 * (r - first) + dx, map::kLabelHeight + y - 50);
}

TEST(Map, AStripShowsTheCaveAsTheGameDrawsIt) {
  SmallCave c;
  const map::Cave cave = map::read_cave(c.path());
  const auto [first, last] = map::strip_rows(cave, 6);
  EXPECT_EQ(first, 13301);
  EXPECT_EQ(last, 14462);  // every row the game shows in stage 6
  const map::Image strip = map::draw_strip(cave, 6, 1);
  ASSERT_EQ(strip.width, 4 * (last - first + 1));
  ASSERT_EQ(strip.height, map::kLabelHeight + 462);

  const platform::TColor grey = game::stage_colour(6);
  // Ground 100: its rim at y 410..412, its body below, sky above.
  EXPECT_EQ(at(strip, first, 13350, 1, 480), grey);
  EXPECT_EQ(at(strip, first, 13350, 1, 413), grey);
  EXPECT_EQ(at(strip, first, 13350, 1, 411), platform::clWhite);
  EXPECT_EQ(at(strip, first, 13350, 1, 409), platform::clBlack);
  // The roof 100 deep: body from the top down to y 149, rim 150..152; the
  // step where it begins is white down to its rim.
  EXPECT_EQ(at(strip, first, 13550, 2, 60), grey);
  EXPECT_EQ(at(strip, first, 13550, 2, 151), platform::clWhite);
  EXPECT_EQ(at(strip, first, 13550, 2, 160), platform::clBlack);
  EXPECT_EQ(at(strip, first, 13499, 0, 100), platform::clWhite);
  EXPECT_EQ(at(strip, first, 13450, 0, 100), platform::clBlack);

  // The target's picture, stretched from 53 to 54 columns, ends just left of
  // its row, its foot on the ground: every pixel as on the sheet.
  const int x0 = 4 * (13400 - first) - 54, y0 = 477 - 101;
  int differ = 0;
  for (int dy = 0; dy < 33; ++dy) {
    for (int dx = 0; dx < 54; ++dx) {
      const platform::TColor sheet =
          cave.sprites.Pixel((2 * dx + 1) * 53 / 108, 15 + dy);
      if (strip.at(x0 + dx, map::kLabelHeight + y0 + dy - 50) != sheet)
        ++differ;
    }
  }
  EXPECT_EQ(differ, 0);
  // The floater one to one at its start height.
  const int fx = 4 * (13700 - first) - 28, fy = 494 - 200;
  differ = 0;
  for (int dy = 0; dy < 18; ++dy) {
    for (int dx = 0; dx < 28; ++dx) {
      if (strip.at(fx + dx, map::kLabelHeight + fy + dy - 50) !=
          cave.sprites.Pixel(240 + dx, 12 + dy))
        ++differ;
    }
  }
  EXPECT_EQ(differ, 0);

  // The label stands in the band above the field.
  int lit = 0;
  for (int y = 0; y < map::kLabelHeight; ++y) {
    for (int x = 0; x < 200; ++x) lit += strip.at(x, y) != platform::clBlack;
  }
  EXPECT_GT(lit, 50);
}

// The path is where the ship was: held still it stays at (50, 300), its
// middle 24 pixels down; held down it crashes into the ground, is marked,
// and starts again at (50, 300).
TEST(Map, ThePathFollowsTheShipAndMarksItsCrash) {
  SmallCave c;
  const map::Cave cave = map::read_cave(c.path());
  const std::vector<map::PathPoint> still = map::fly(c.path(), {{1, {}}}, 100);
  ASSERT_EQ(still.size(), 100u);
  const map::Image map = map::draw(cave, still, 4);
  const map::Image bare = map::draw(cave, {}, 4);
  ASSERT_EQ(map.height, 6 * (map::kLabelHeight + 116));
  EXPECT_EQ(map.width, 3000);  // stages 1 and 4 are 3000 rows, 1 pixel each
  // In frame n the ship's middle, x 82, lies over row n + 20, and y 324 is
  // 68 map rows below the field's top.
  for (int n : {2, 50, 99}) {
    const int x = n + 19, y = map::kLabelHeight + 68;
    EXPECT_EQ(map.at(x, y), map::kPathColour) << n;
    EXPECT_EQ(bare.at(x, y), platform::clBlack) << n;
  }

  const std::vector<map::PathPoint> dive =
      map::fly(c.path(), {{1, {host::VK_Z}}}, 100);
  std::size_t crash = 0;
  while (crash < dive.size() && !dive[crash].crashed) ++crash;
  ASSERT_LT(crash + 1, dive.size());
  // The ground's rim at y 410 meets the lowest probe (37 below ship_y).
  EXPECT_GE(dive[crash].ship_y + 37, 408);
  EXPECT_EQ(dive[crash + 1].ship_y, 300);
  EXPECT_EQ(dive[crash + 1].scroll_pos, 1);
  const map::Image marked = map::draw(cave, dive, 4);
  int orange = 0;
  for (platform::TColor p : marked.pixels) orange += p == map::kCrashColour;
  EXPECT_GT(orange, 10);
}

TEST(Map, ThePngHoldsThePicture) {
  ScratchDir dir;
  map::Image image;
  image.width = 7;
  image.height = 3;
  for (int k = 0; k < 21; ++k)
    image.pixels.push_back(platform::rgb(k, 2 * k, 255 - k));
  const std::string file = (dir.path() / "m.png").string();
  std::string why;
  ASSERT_TRUE(map::write_png(image, file, why)) << why;

  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&png, file.c_str()))
      << png.message;
  png.format = PNG_FORMAT_RGB;
  std::vector<png_byte> rgb(PNG_IMAGE_SIZE(png));
  ASSERT_TRUE(png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr));
  ASSERT_EQ(png.width, 7u);
  ASSERT_EQ(png.height, 3u);
  for (int k = 0; k < 21; ++k) {
    EXPECT_EQ(platform::rgb(rgb[3 * k], rgb[3 * k + 1], rgb[3 * k + 2]),
              image.pixels[static_cast<std::size_t>(k)]);
  }

  EXPECT_FALSE(map::write_png(image, "/nonexistent/m.png", why));
  EXPECT_NE(why.find("/nonexistent/m.png"), std::string::npos);
}

TEST(Map, TheCommandWritesTheMapOrSaysWhy) {
  SmallCave c;
  c.dir.write("still.keys", "1 -\n");
  std::ostringstream out, err;
  EXPECT_EQ(map::main_with_args({"--data", c.path(), "--keys", "still.keys",
                                 "--frames", "20", "--out", "map.png"},
                                out, err),
            0)
      << err.str();
  EXPECT_TRUE(std::filesystem::is_regular_file(c.dir.path() / "map.png"));
  EXPECT_NE(out.str().find("3000 x 840 pixels, 20 frames of path"),
            std::string::npos)
      << out.str();

  struct Bad {
    std::vector<std::string> args;
    int code;
    const char* says;
  };
  const Bad bad[] = {
      {{"--data", c.path()}, 2, "--out is needed"},
      {{"--scale", "0", "--out", "x.png"}, 2, "bad argument"},
      {{"--out"}, 2, "needs a value"},
      {{"--keys", "missing.keys", "--out", "x.png"}, 1, "cannot read"},
      {{"--data", "/nonexistent", "--out", "x.png"}, 1, "skarvel-map:"},
  };
  for (const Bad& b : bad) {
    std::ostringstream o, e;
    EXPECT_EQ(map::main_with_args(b.args, o, e), b.code) << b.says;
    EXPECT_NE(e.str().find(b.says), std::string::npos) << e.str();
  }
}

}  // namespace
