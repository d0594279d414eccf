// The generated pictures, sounds and icons: the committed files are exactly
// what the generator writes, and each obeys the rules the game's drawing (or
// the desktop) relies on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "game/colours.h"
#include "game/sprite_sheet.h"
#include "platform/canvas.h"
#include "platform/wav.h"
#include "tests/support/fixture.h"
#include "tests/support/x11_session.h"
#include "tools/gen/assets.h"
#include "tools/gen/icon.h"
#include "tools/gen/sheet.h"
#include "tools/gen/title.h"

namespace {

using platform::TBitmap;
using platform::TColor;
using Bytes = std::vector<std::uint8_t>;

Bytes read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::filesystem::path committed_path(const std::string& name) {
  const std::filesystem::path source(SKARVEL_SOURCE_DIR);
  if (name == "title") return source / "app" / "title.bmp";
  if (name == "icon") return source / "sdl" / "icon.bmp";
  if (name == "font") return source / "platform" / "font.bin";
  return std::filesystem::path(SKARVEL_DATA_DIR) / name;
}

bool inside(const platform::TRect& r, int x, int y) {
  return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
}

TEST(Generator, WritesExactlyTheCommittedFiles) {
  support::ScratchDir dir;
  const std::filesystem::path title = dir.path() / "title.bmp";
  const std::filesystem::path icon = dir.path() / "icon.bmp";
  const std::filesystem::path font = dir.path() / "font.bin";
  std::string error;
  ASSERT_TRUE(gen::write_assets(dir.path().string(), title.string(),
                                icon.string(), font.string(), error))
      << error;
  const std::vector<gen::GeneratedFile> files = gen::generate_assets();
  ASSERT_EQ(files.size(), 11u + std::size(gen::kIconSizes));
  for (const gen::GeneratedFile& f : files) {
    const auto written = f.name == "title"  ? title
                         : f.name == "icon" ? icon
                         : f.name == "font"
                             ? font
                             : dir.path() / std::filesystem::path(f.name);
    const Bytes mine = read_file(written);
    const Bytes committed = read_file(committed_path(f.name));
    ASSERT_FALSE(mine.empty()) << f.name;
    EXPECT_TRUE(mine == f.bytes) << f.name;
    EXPECT_TRUE(mine == committed)
        << f.name << " differs from the generator's output; regenerate with "
        << "skarvel-gen data app/title.bmp sdl/icon.bmp platform/font.bin";
  }
}

TEST(Generator, ReportsAnUnwritableDirectory) {
  std::string error;
  EXPECT_FALSE(gen::write_assets(
      "/nonexistent/skarvel/data", "/nonexistent/skarvel/title.bmp",
      "/nonexistent/skarvel/icon.bmp", "/nonexistent/skarvel/font.bin", error));
  EXPECT_NE(error.find("/nonexistent/skarvel/data/sprites2.bmp"),
            std::string::npos);
}

// A picture file as ImageMagick decodes it: 8-bit RGBA, packed as
// 0xAARRGGBB. Nothing when it cannot be read.
std::optional<gen::AlphaPicture> decoded(const std::filesystem::path& file) {
  auto size = x11::output_of(
      {x11::find_program("identify"), "-format", "%w %h", file.string()});
  auto rgba = x11::output_of(
      {x11::find_program("convert"), file.string(), "-depth", "8", "rgba:-"});
  if (!size || !rgba) return std::nullopt;
  gen::AlphaPicture p;
  std::istringstream(*size) >> p.width >> p.height;
  if (rgba->size() != static_cast<std::size_t>(p.width) * p.height * 4) {
    return std::nullopt;
  }
  for (std::size_t k = 0; k < rgba->size(); k += 4) {
    auto byte = [&](std::size_t i) {
      return static_cast<std::uint32_t>(static_cast<unsigned char>((*rgba)[i]));
    };
    p.argb.push_back(byte(k + 3) << 24 | byte(k) << 16 | byte(k + 1) << 8 |
                     byte(k + 2));
  }
  return p;
}

// The committed icons decode, with an independent reader, to exactly the
// pictures the generator drew: the PNG encoder and the alpha bitmap are
// what they claim to be.
TEST(Icons, DecodeToTheDrawnPictures) {
  if (x11::find_program("convert").empty() ||
      x11::find_program("identify").empty()) {
    GTEST_SKIP() << "ImageMagick is not installed";
  }
  std::vector<std::pair<std::string, int>> files = {
      {"icon", gen::kWindowIconSize}};
  for (int size : gen::kIconSizes) {
    files.emplace_back("icons/skarvel-" + std::to_string(size) + ".png", size);
  }
  for (const auto& [name, size] : files) {
    SCOPED_TRACE(name);
    const gen::AlphaPicture drawn = gen::make_icon(size);
    const auto read = decoded(committed_path(name));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->width, size);
    EXPECT_EQ(read->height, size);
    EXPECT_TRUE(read->argb == drawn.argb);
  }
}

// Each icon is the ship on a tile with transparent corners; where the ship
// fits at a whole factor its sheet pixels appear as blocks of that factor.
TEST(Icons, ShowTheShipOnARoundedTile) {
  const TBitmap sheet = gen::make_sprite_sheet();
  for (int size : gen::kIconSizes) {
    SCOPED_TRACE(size);
    const gen::AlphaPicture icon = gen::make_icon(size);
    auto at = [&](int x, int y) {
      return icon.argb[static_cast<std::size_t>(y) * size + x];
    };
    // The corner pixels lie mostly outside the rounded tile.
    EXPECT_LT(at(0, 0) >> 24, 64u);
    EXPECT_LT(at(size - 1, size - 1) >> 24, 64u);
    EXPECT_EQ(at(size / 2, 1) >> 24, 255u);
    // The hull's blue stripe shows as the most saturated blue in the middle
    // row band.
    bool blue = false;
    for (int y = size / 3; y < 2 * size / 3; ++y) {
      for (int x = 0; x < size; ++x) {
        const std::uint32_t c = at(x, y);
        const int r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
        blue = blue || (b > 150 && b > r + 80 && g > 60);
      }
    }
    EXPECT_TRUE(blue);
  }
  // At 128 the ship is twice its size: every ship pixel of the sheet is a
  // 2 x 2 block of one colour somewhere on the icon's middle rows.
  const gen::AlphaPicture big = gen::make_icon(128);
  std::vector<std::uint32_t> blocks;
  for (int y = 0; y + 1 < 128; ++y) {
    for (int x = 0; x + 1 < 128; ++x) {
      const std::uint32_t c = big.argb[y * 128 + x];
      if (big.argb[y * 128 + x + 1] == c && big.argb[(y + 1) * 128 + x] == c &&
          big.argb[(y + 1) * 128 + x + 1] == c) {
        blocks.push_back(c & 0xFFFFFF);
      }
    }
  }
  const platform::TRect ship = game::kShip.rect;
  for (int y = ship.Top; y < ship.Bottom; ++y) {
    for (int x = ship.Left; x < ship.Right; ++x) {
      const TColor c = sheet.Pixel(x, y);
      if (c == 0) continue;
      EXPECT_NE(std::find(blocks.begin(), blocks.end(), c), blocks.end())
          << x << "," << y;
    }
  }
}

TEST(SpriteSheet, ReadsBackAsDrawn) {
  const TBitmap drawn = gen::make_sprite_sheet();
  TBitmap loaded;
  loaded.LoadFromFile(committed_path("sprites2.bmp").string());
  EXPECT_EQ(loaded.Width, game::kSheetWidth);
  EXPECT_EQ(loaded.Height, game::kSheetHeight);
  EXPECT_TRUE(loaded.pixels == drawn.pixels);
}

TEST(SpriteSheet, BlackOutsideThePicturesAndNoForbiddenColours) {
  const TBitmap sheet = gen::make_sprite_sheet();
  ASSERT_EQ(sheet.Width, 500);
  ASSERT_EQ(sheet.Height, 48);
  for (int y = 0; y < sheet.Height; ++y) {
    for (int x = 0; x < sheet.Width; ++x) {
      const TColor c = sheet.Pixel(x, y);
      // Green is the fuel bar's; white would stop shots and bombs.
      EXPECT_NE(c, game::clGreen) << x << "," << y;
      EXPECT_NE(c, platform::clWhite) << x << "," << y;
      bool in_region = false;
      for (const game::SheetRegion& r : game::kSheetRegions)
        in_region = in_region || inside(r.rect, x, y);
      if (!in_region) {
        EXPECT_EQ(c, platform::clBlack) << x << "," << y;
      }
    }
  }
}

// The black margins on the sides each picture moves away from: they wipe
// what its previous copy left behind.
TEST(SpriteSheet, MarginsOnTheTrailingSidesAreBlack) {
  const TBitmap sheet = gen::make_sprite_sheet();
  for (const game::SheetRegion& r : game::kSheetRegions) {
    const platform::TRect& b = r.rect;
    for (int y = b.Top; y < b.Bottom; ++y) {
      for (int x = b.Left; x < b.Right; ++x) {
        const bool margin =
            x < b.Left + r.clear_left || x >= b.Right - r.clear_right ||
            y >= b.Bottom - r.clear_bottom || y < b.Top + r.clear_top;
        if (margin) {
          EXPECT_EQ(sheet.Pixel(x, y), platform::clBlack)
              << r.name << " at " << x << "," << y;
        }
      }
    }
  }
}

int ink_in_row(const TBitmap& sheet, const platform::TRect& r, int y) {
  int n = 0;
  for (int x = r.Left; x < r.Right; ++x)
    n += sheet.Pixel(x, y) != platform::clBlack;
  return n;
}

// Standing objects are drawn with their foot on the region's bottom row (the
// rocket on its pad on row 45), so they sit right on the ground's rim.
TEST(SpriteSheet, StandingObjectsReachTheirFootRow) {
  const TBitmap sheet = gen::make_sprite_sheet();
  struct Case {
    const game::SheetRegion& region;
    int foot;
  };
  const Case cases[] = {{game::kTarget, 47},
                        {game::kFuelTank, 47},
                        {game::kBase, 38},
                        {game::kRocket, 45}};
  for (const Case& c : cases) {
    EXPECT_EQ(game::foot_row(c.region), c.foot) << c.region.name;
    const platform::TRect& rect = c.region.rect;
    EXPECT_GT(ink_in_row(sheet, rect, c.foot), 4) << c.region.name;
    for (int y = c.foot + 1; y < rect.Bottom; ++y)
      EXPECT_EQ(ink_in_row(sheet, rect, y), 0) << c.region.name << " " << y;
  }
  EXPECT_EQ(game::kRocketOnPad.Bottom, game::foot_row(game::kRocket) + 1);
  // Every picture has something in it.
  for (const game::SheetRegion& r : game::kSheetRegions) {
    int ink = 0;
    for (int y = r.rect.Top; y < r.rect.Bottom; ++y)
      ink += ink_in_row(sheet, r.rect, y);
    EXPECT_GT(ink, 60) << r.name;
  }
}

TEST(DigitStrip, TenDistinctGlyphsWithBlackSeparators) {
  const TBitmap strip = gen::make_digit_strip();
  ASSERT_EQ(strip.Width, 80);
  ASSERT_EQ(strip.Height, 9);
  TBitmap loaded;
  loaded.LoadFromFile(committed_path("numbers.bmp").string());
  EXPECT_TRUE(loaded.pixels == strip.pixels);
  std::vector<std::vector<TColor>> glyphs;
  for (int n = 0; n < 10; ++n) {
    std::vector<TColor> g;
    int ink = 0;
    for (int y = 0; y < 9; ++y) {
      EXPECT_EQ(strip.Pixel(8 * n + 7, y), platform::clBlack) << n;
      for (int x = 8 * n; x < 8 * n + 7; ++x) {
        const TColor c = strip.Pixel(x, y);
        EXPECT_NE(c, game::clGreen);
        ink += c != platform::clBlack;
        g.push_back(c);
      }
    }
    EXPECT_GT(ink, 12) << "digit " << n;
    for (const auto& other : glyphs) EXPECT_FALSE(other == g) << "digit " << n;
    glyphs.push_back(g);
  }
}

struct SoundCase {
  const char* name;
  int min_ms, max_ms;
};

TEST(Sounds, ShortCleanMonoPcm) {
  const SoundCase cases[] = {
      {"fire.wav", 40, 150},    {"bomb.wav", 300, 500},
      {"hit.wav", 20, 150},     {"hit_obj.wav", 400, 600},
      {"dead.wav", 1000, 1400}, {"rocket.wav", 500, 700},
  };
  for (const SoundCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes bytes = read_file(committed_path(c.name));
    platform::WavPcm pcm;
    ASSERT_TRUE(platform::ParseWav(bytes, pcm));
    EXPECT_EQ(pcm.channels, 1);
    EXPECT_EQ(pcm.sample_rate, 22050);
    EXPECT_EQ(pcm.bits_per_sample, 16);
    const std::size_t n = pcm.size / 2;
    const int ms = static_cast<int>(n * 1000 / 22050);
    EXPECT_GE(ms, c.min_ms);
    EXPECT_LE(ms, c.max_ms);
    std::vector<int> s(n);
    for (std::size_t i = 0; i < n; ++i)
      s[i] =
          static_cast<std::int16_t>(pcm.data[2 * i] | pcm.data[2 * i + 1] << 8);
    long long sum = 0;
    int peak = 0;
    for (int v : s) {
      sum += v;
      peak = std::max(peak, std::abs(v));
    }
    EXPECT_LT(peak, 32000);  // no clipping
    EXPECT_GT(peak, 8000);   // clearly audible
    EXPECT_LT(std::abs(sum / static_cast<long long>(n)), 330);  // no DC
    // Faded out, so it ends without a click: the last 2 ms are quiet and the
    // very last sample is silence.
    for (std::size_t i = n - 44; i < n; ++i)
      EXPECT_LT(std::abs(s[i]) * 16, peak) << i;
    EXPECT_LT(std::abs(s[n - 1]), 64);
  }
}

// Ink of one colour inside the title picture's text area (above the scene).
struct Ink {
  int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
  void add(int x, int y) {
    left = std::min(left, x);
    right = std::max(right, x);
    top = std::min(top, y);
    bottom = std::max(bottom, y);
  }
};

Ink ink_of(const gen::TitlePicture& p, std::uint8_t colour, int left, int top,
           int right, int bottom) {
  Ink ink;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x)
      if (p.indices[y * p.width + x] == colour) ink.add(x, y);
  return ink;
}

void expect_box(const Ink& ink, int left, int top, int right, int bottom) {
  EXPECT_EQ(ink.left, left);
  EXPECT_EQ(ink.top, top);
  EXPECT_EQ(ink.right, right);
  EXPECT_EQ(ink.bottom, bottom);
}

TEST(TitlePicture, SixteenColoursAtTheRightSize) {
  const Bytes bytes = read_file(committed_path("title"));
  ASSERT_GE(bytes.size(), 118u);
  auto u32 = [&](int at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
           bytes[at + 3] << 24;
  };
  EXPECT_EQ(u32(18), 646);
  EXPECT_EQ(u32(22), 507);
  EXPECT_EQ(bytes[28], 4);  // bits per pixel
  for (int i = 0; i < 16; ++i) {
    const TColor c = gen::kTitlePalette[i];
    EXPECT_EQ(bytes[54 + 4 * i], c & 255) << i;
    EXPECT_EQ(bytes[55 + 4 * i], (c >> 8) & 255) << i;
    EXPECT_EQ(bytes[56 + 4 * i], (c >> 16) & 255) << i;
  }
  EXPECT_EQ(gen::kTitlePalette[gen::kRed], platform::rgb(255, 0, 0));
  EXPECT_EQ(gen::kTitlePalette[gen::kYellow], platform::rgb(255, 255, 0));
  EXPECT_EQ(gen::kTitlePalette[gen::kAqua], platform::rgb(0, 255, 255));
  EXPECT_EQ(gen::kTitlePalette[gen::kWhite], platform::rgb(255, 255, 255));
  // The program's reader sees the same picture.
  TBitmap loaded;
  loaded.LoadFromMemory(bytes.data(), bytes.size());
  const gen::TitlePicture p = gen::make_title_picture();
  ASSERT_EQ(loaded.Width, 646);
  ASSERT_EQ(loaded.Height, 507);
  for (int y = 0; y < 507; y += 3)
    for (int x = 0; x < 646; x += 3)
      ASSERT_EQ(loaded.Pixel(x, y), gen::kTitlePalette[p.indices[y * 646 + x]])
          << x << "," << y;
}

TEST(TitlePicture, BandAndTextsInTheirBoxes) {
  const gen::TitlePicture p = gen::make_title_picture();
  const int bottom = gen::kSceneTop - 1;
  // The band is red wherever the headline leaves it.
  for (int y = 0; y <= 34; ++y)
    for (int x = 0; x < 646; ++x) {
      const std::uint8_t c = p.indices[y * 646 + x];
      if (x < 59 || x > 600) {
        EXPECT_EQ(c, gen::kBlack) << x << "," << y;
      } else {
        EXPECT_TRUE(c == gen::kRed || c == gen::kYellow) << x << "," << y;
      }
    }
  expect_box(ink_of(p, gen::kYellow, 0, 0, 645, bottom), 211, 0, 440, 28);
  expect_box(ink_of(p, gen::kAqua, 0, 0, 645, bottom), 228, 39, 389, 68);
  // Only the band, the headline, the heading and white text above the scene.
  for (int y = 35; y <= bottom; ++y)
    for (int x = 0; x < 646; ++x) {
      const std::uint8_t c = p.indices[y * 646 + x];
      EXPECT_TRUE(c == gen::kBlack || c == gen::kWhite || c == gen::kAqua)
          << x << "," << y;
    }
  const Ink keys = ink_of(p, gen::kWhite, 0, 70, 645, 96);
  expect_box(keys, 128, 78, 190, 95);
  int previous_bottom = 96;
  for (const gen::KeyLine& line : gen::kKeyLines) {
    SCOPED_TRACE(line.key);
    // Nothing white between this line and the one above it.
    const Ink gap =
        ink_of(p, gen::kWhite, 0, previous_bottom + 1, 645, line.top - 1);
    EXPECT_EQ(gap.right, -1);
    const Ink key = ink_of(p, gen::kWhite, 0, line.top, 300, line.bottom);
    const Ink dash = ink_of(p, gen::kWhite, 301, line.top, 330, line.bottom);
    const Ink action = ink_of(p, gen::kWhite, 331, line.top, 645, line.bottom);
    EXPECT_EQ(key.right, gen::kKeyRight);
    EXPECT_EQ(dash.left, gen::kDashLeft);
    EXPECT_EQ(dash.right, gen::kDashRight);
    EXPECT_EQ(action.left, gen::kActionLeft);
    EXPECT_LT(action.right, 545);  // inside the shown part of the picture
    EXPECT_EQ(std::min(key.top, action.top), line.top);
    EXPECT_EQ(std::max(key.bottom, action.bottom), line.bottom);
    previous_bottom = line.bottom;
  }
  const Ink below = ink_of(p, gen::kWhite, 0, previous_bottom + 1, 645, bottom);
  EXPECT_EQ(below.right, -1);
  // The start button stands on black.
  for (int y = gen::kFloorFadeEnd; y < 507; ++y)
    for (int x = 0; x < 646; ++x)
      ASSERT_EQ(p.indices[y * 646 + x], gen::kBlack) << x << "," << y;
}

}  // namespace
