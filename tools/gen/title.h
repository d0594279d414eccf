// The title picture: 646 x 507 in the sixteen standard colours, with the
// game's name on a red band, the instructions in a blocky display font of
// its own, and a small scene of the ship over the cave floor.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/canvas.h"

namespace gen {

constexpr int kTitleWidth = 646;
constexpr int kTitleHeight = 507;

// The sixteen standard colours, in their usual order.
enum TitleColour : std::uint8_t {
  kBlack,
  kMaroon,
  kGreen,
  kOlive,
  kNavy,
  kPurple,
  kTeal,
  kSilver,
  kGrey,
  kRed,
  kLime,
  kYellow,
  kBlue,
  kFuchsia,
  kAqua,
  kWhite,
};
extern const std::array<platform::TColor, 16> kTitlePalette;

struct TitlePicture {
  int width = kTitleWidth;
  int height = kTitleHeight;
  std::vector<std::uint8_t> indices;  // palette index per pixel, rows from top
};

// Where the texts' ink lies (inclusive columns and rows).
struct InkBox {
  int left, top, right, bottom;
};
struct KeyLine {
  const char* key;
  const char* action;
  int top, bottom;  // rows of the line
};
constexpr InkBox kBand = {59, 0, 600, 34};
constexpr InkBox kHeadline = {211, 0, 440, 28};
constexpr InkBox kInstructions = {228, 39, 389, 68};
constexpr InkBox kKeysLine = {128, 78, 190, 95};
constexpr int kKeyRight = 292;  // key names end here
constexpr int kDashLeft = 311, kDashRight = 317;
constexpr int kActionLeft = 337;  // actions start here
inline constexpr KeyLine kKeyLines[] = {
    {"A", "Up", 98, 116},
    {"Z", "Down", 119, 132},
    {"SPACE BAR", "Back", 139, 153},
    {"SHIFT", "Forwards", 160, 173},
    {"TAB", "Bomb", 180, 194},
    {"RETURN", "Fire", 201, 214},
};
// Below this row lies the picture of the ship over the cave; above it only
// the texts and the band.
constexpr int kSceneTop = 232;
// The scene's floor fades out above this row; from here down the picture is
// black, and the start button stands there.
constexpr int kFloorFadeEnd = 385;

TitlePicture make_title_picture();

}  // namespace gen
