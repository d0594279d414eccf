#include "tools/gen/title.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <string>

#include "game/sprite_sheet.h"
#include "tools/gen/sheet.h"

namespace gen {

const std::array<platform::TColor, 16> kTitlePalette = {
    platform::rgb(0, 0, 0),       platform::rgb(128, 0, 0),
    platform::rgb(0, 128, 0),     platform::rgb(128, 128, 0),
    platform::rgb(0, 0, 128),     platform::rgb(128, 0, 128),
    platform::rgb(0, 128, 128),   platform::rgb(192, 192, 192),
    platform::rgb(128, 128, 128), platform::rgb(255, 0, 0),
    platform::rgb(0, 255, 0),     platform::rgb(255, 255, 0),
    platform::rgb(0, 0, 255),     platform::rgb(255, 0, 255),
    platform::rgb(0, 255, 255),   platform::rgb(255, 255, 255),
};

namespace {

// The display font: square-cornered glyphs on a grid of units. Rows 0..6 are
// the capitals and ascenders (lower case stands on rows 2..6), rows 7..8 the
// descenders. Every glyph has ink in its first and last column, so a line's
// ink starts and ends exactly where its first and last glyph do.
struct Glyph {
  char ch;
  const char* rows[9];
};

constexpr Glyph kFont[] = {
    {'A', {"#####", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'B', {"####.", "#...#", "#...#", "#####", "#...#", "#...#", "#####"}},
    {'C', {"#####", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'I', {"###", ".#.", ".#.", ".#.", ".#.", ".#.", "###"}},
    {'K', {"#...#", "#..#.", "#.#..", "###..", "#..#.", "#...#", "#...#"}},
    {'N', {"#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"}},
    {'P', {"#####", "#...#", "#...#", "#####", "#....", "#....", "#...."}},
    {'R', {"#####", "#...#", "#...#", "####.", "#..#.", "#...#", "#...#"}},
    {'S', {"#####", "#....", "#....", "#####", "....#", "....#", "#####"}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", "#####"}},
    {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
    {'a', {"....", "....", "####", "...#", "####", "#..#", "####"}},
    {'b', {"#...", "#...", "####", "#..#", "#..#", "#..#", "####"}},
    {'c', {"....", "....", "####", "#...", "#...", "#...", "####"}},
    {'d', {"...#", "...#", "####", "#..#", "#..#", "#..#", "####"}},
    {'e', {"....", "....", "####", "#..#", "####", "#...", "####"}},
    {'f', {"####", "#...", "###.", "#...", "#...", "#...", "#..."}},
    {'i', {"#", ".", "#", "#", "#", "#", "#"}},
    {'k', {"#...", "#...", "#..#", "#.#.", "##..", "#.#.", "#..#"}},
    {'l', {"#.", "#.", "#.", "#.", "#.", "#.", "##"}},
    {'m', {".....", ".....", "#####", "#.#.#", "#.#.#", "#.#.#", "#.#.#"}},
    {'n', {"....", "....", "####", "#..#", "#..#", "#..#", "#..#"}},
    {'o', {"....", "....", "####", "#..#", "#..#", "#..#", "####"}},
    {'p',
     {"....", "....", "####", "#..#", "#..#", "#..#", "####", "#...", "#..."}},
    {'r', {"...", "...", "###", "#..", "#..", "#..", "#.."}},
    {'s', {"....", "....", "####", "#...", "####", "...#", "####"}},
    {'t', {"#..", "#..", "###", "#..", "#..", "#..", "###"}},
    {'u', {"....", "....", "#..#", "#..#", "#..#", "#..#", "####"}},
    {'v', {".....", ".....", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'w', {".....", ".....", "#...#", "#...#", "#.#.#", "#.#.#", "#####"}},
    {'y',
     {"....", "....", "#..#", "#..#", "#..#", "#..#", "####", "...#", "####"}},
    {'0', {"#####", "#...#", "#..##", "#.#.#", "##..#", "#...#", "#####"}},
    {'2', {"#####", "....#", "....#", "#####", "#....", "#....", "#####"}},
    {':', {".", ".", "#", ".", ".", "#", "."}},
    {'-', {"...", "...", "...", "###", "...", "...", "..."}},
    {' ', {"..", "..", "..", "..", "..", "..", ".."}},
};

const Glyph& glyph(char c) {
  for (const Glyph& g : kFont)
    if (g.ch == c) return g;
  throw std::logic_error(std::string("no glyph for '") + c + "'");
}

int glyph_width(const Glyph& g) {
  return static_cast<int>(std::strlen(g.rows[0]));
}

bool glyph_ink(const Glyph& g, int col, int row) {
  if (row >= 9 || g.rows[row] == nullptr) return false;
  return g.rows[row][col] == '#';
}

bool has_descender(const std::string& text) {
  for (char c : text)
    if (glyph(c).rows[7] != nullptr) return true;
  return false;
}

class Picture {
 public:
  TitlePicture pic;
  Picture() { pic.indices.assign(kTitleWidth * kTitleHeight, kBlack); }

  void set(int x, int y, std::uint8_t c) {
    if (x >= 0 && y >= 0 && x < pic.width && y < pic.height)
      pic.indices[static_cast<std::size_t>(y) * pic.width + x] = c;
  }
  std::uint8_t get(int x, int y) const {
    return pic.indices[static_cast<std::size_t>(y) * pic.width + x];
  }
  void fill(int left, int top, int right, int bottom, std::uint8_t c) {
    for (int y = top; y <= bottom; ++y)
      for (int x = left; x <= right; ++x) set(x, y, c);
  }

  // Draws `text` with its ink from column `left`, `unit` pixels per glyph
  // column and `gap` pixels between glyphs; when `width` is given the gaps
  // are widened evenly so the ink is exactly that wide. Vertically the
  // grid of `units` rows (7, or 9 with descenders) is fitted to rows
  // top..bottom by nearest row. Returns the last column with ink.
  int text(const std::string& s, int left, int top, int bottom, int units,
           int unit, int gap, std::uint8_t colour, int width = 0) {
    int natural = 0;
    for (char c : s) natural += glyph_width(glyph(c)) * unit;
    const int gaps = static_cast<int>(s.size()) - 1;
    natural += gaps * gap;
    const int extra = width > 0 ? width - natural : 0;
    if (extra < 0 || (extra > 0 && gaps == 0))
      throw std::logic_error("text does not fit: " + s);
    const int h = bottom - top + 1;
    int x = left;
    for (int k = 0; k <= gaps; ++k) {
      const Glyph& g = glyph(s[k]);
      const int w = glyph_width(g);
      for (int r = 0; r < h; ++r) {
        const int row = ((2 * r + 1) * units) / (2 * h);
        for (int col = 0; col < w; ++col)
          if (glyph_ink(g, col, row))
            fill(x + col * unit, top + r, x + col * unit + unit - 1, top + r,
                 colour);
      }
      x += w * unit;
      if (k < gaps) x += gap + (extra * (k + 1)) / gaps - (extra * k) / gaps;
    }
    return x - 1;
  }

  // The dash between a key and its action: the bar of the font's '-' drawn
  // across columns left..right.
  void dash(int left, int right, int top, int bottom, int units,
            std::uint8_t colour) {
    const Glyph& g = glyph('-');
    const int h = bottom - top + 1;
    for (int r = 0; r < h; ++r)
      if (glyph_ink(g, 0, ((2 * r + 1) * units) / (2 * h)))
        fill(left, top + r, right, top + r, colour);
  }

  int text_width(const std::string& s, int unit, int gap) const {
    int w = 0;
    for (char c : s) w += glyph_width(glyph(c)) * unit;
    return w + (static_cast<int>(s.size()) - 1) * gap;
  }
};

// The nearest of the sixteen colours, for pictures taken from the sprites.
std::uint8_t nearest_colour(platform::TColor c) {
  const int r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
  int best = 0, best_d = 1 << 30;
  for (int i = 0; i < 16; ++i) {
    const platform::TColor p = kTitlePalette[i];
    const int dr = r - static_cast<int>((p >> 16) & 255);
    const int dg = g - static_cast<int>((p >> 8) & 255);
    const int db = b - static_cast<int>(p & 255);
    const int d = dr * dr * 3 + dg * dg * 4 + db * db * 2;
    if (d < best_d) {
      best_d = d;
      best = i;
    }
  }
  return static_cast<std::uint8_t>(best);
}

// Copies a rectangle of the sprite sheet, `scale` times enlarged, leaving
// its black pixels out so the scene behind shows through.
void stamp(Picture& p, const platform::TBitmap& sheet, const platform::TRect& r,
           int left, int top, int scale) {
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Left; x < r.Right; ++x) {
      const platform::TColor c = sheet.Pixel(x, y);
      if (c == platform::clBlack) continue;
      const std::uint8_t i = nearest_colour(c);
      p.fill(left + (x - r.Left) * scale, top + (y - r.Top) * scale,
             left + (x - r.Left + 1) * scale - 1,
             top + (y - r.Top + 1) * scale - 1, i);
    }
}

// The scene under the instructions: the ship flying over a cave floor of
// the first stage's colour with its white rim, firing at a gun emplacement,
// a fuel tank further on. The floor fades into the dark well above the start
// button, which stands on black.
void draw_scene(Picture& p) {
  const platform::TBitmap sheet = make_sprite_sheet();
  // Ground surface row for each column: rolling hills built from a few
  // triangle waves, levelled where the objects stand.
  auto tri = [](int x, int period, int amp) {
    const int t = x % period;
    const int half = period / 2;
    return (t < half ? t : period - t) * amp / half;
  };
  auto surface = [&](int x) {
    if (x >= 236 && x <= 324) return 340;  // under the fuel tank
    if (x >= 404 && x <= 520) return 334;  // under the emplacement
    return 356 - tri(x + 30, 150, 34) - tri(x + 7, 62, 10);
  };
  // A 4 x 4 ordered dither for the fade.
  constexpr int kBayer[4][4] = {
      {0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  for (int x = 0; x < kTitleWidth; ++x) {
    const int s = surface(x);
    for (int y = s; y < kFloorFadeEnd; ++y) {
      const int d = kBayer[y % 4][x % 4];
      if (y <= 360)
        p.set(x, y, kFuchsia);
      else if (y <= 368)
        p.set(x, y, d < (369 - y) * 2 ? kFuchsia : kPurple);
      else if (d < kFloorFadeEnd - 1 - y)
        p.set(x, y, kPurple);
    }
    // The rim covers the step up from the lower neighbour as well.
    const int top = std::min({s, surface(std::max(0, x - 1)),
                              surface(std::min(kTitleWidth - 1, x + 1))});
    p.fill(x, top, x, s + 2, kWhite);
  }
  // Objects stand on the rim, as in the game (twice the size).
  stamp(p, sheet, game::kFuelTank.rect, 240, 340 - 66, 2);
  stamp(p, sheet, game::kTarget.rect, 410, 334 - 66, 2);
  // The ship, three times the size, and two shots ahead of it.
  stamp(p, sheet, game::kShip.rect, 36, kSceneTop, 3);
  p.fill(250, 266, 261, 271, kWhite);
  p.fill(330, 266, 341, 271, kWhite);
}

}  // namespace

TitlePicture make_title_picture() {
  Picture p;
  p.fill(kBand.left, kBand.top, kBand.right, kBand.bottom, kRed);
  p.text("Skarvel 2002", kHeadline.left, kHeadline.top, kHeadline.bottom, 7, 4,
         2, kYellow, kHeadline.right - kHeadline.left + 1);
  p.text("Instructions", kInstructions.left, kInstructions.top,
         kInstructions.bottom, 7, 3, 3, kAqua,
         kInstructions.right - kInstructions.left + 1);
  p.text("Keys:", kKeysLine.left, kKeysLine.top, kKeysLine.bottom, 9, 3, 2,
         kWhite, kKeysLine.right - kKeysLine.left + 1);
  for (const KeyLine& line : kKeyLines) {
    const std::string whole = std::string(line.key) + " - " + line.action;
    const int units = has_descender(whole) ? 9 : 7;
    const int key_w = p.text_width(line.key, 3, 3);
    p.text(line.key, kKeyRight - key_w + 1, line.top, line.bottom, units, 3, 3,
           kWhite);
    p.dash(kDashLeft, kDashRight, line.top, line.bottom, units, kWhite);
    p.text(line.action, kActionLeft, line.top, line.bottom, units, 3, 3,
           kWhite);
  }
  draw_scene(p);
  return p.pic;
}

}  // namespace gen
