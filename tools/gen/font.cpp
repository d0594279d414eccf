#include "tools/gen/font.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <string>

namespace gen {

namespace {

// The design grid. Columns 0..W are pen positions across a glyph W wide.
// Rows 0..10 are positions down the line: 2 the top of capitals, digits and
// ascenders, 4 the top of lower case, 8 the last row standing on the base
// line, 10 the bottom of descenders. At size 8 one grid step is one pixel, so
// the design there is a classic five-by-seven face.
//
// A glyph is a string of strokes: "Mx,y" starts a stroke, "Lx,y" draws a
// straight line to a sharp corner, "Rx,y" a line to a corner that is rounded
// (where the two lines meet at a right angle), "Dx,y" a single dot.
struct Design {
  char32_t code;
  int width;  // W, in grid columns
  const char* strokes;
};

// Accents, above a glyph on a grid of their own: five columns centred on
// column 2 and four rows, 1 and 2 the top and bottom of an accent, 0 and 3
// those of the ring, which is taller and on capitals meets their top.
enum Accent { kNone, kGrave, kAcute, kCircumflex, kTilde, kDiaeresis, kRing };
constexpr const char* kAccentStrokes[] = {
    "",                          // none
    "M1,1 L2,2",                 // grave
    "M3,1 L2,2",                 // acute
    "M1,2 L2,1 L3,2",            // circumflex
    "M0,2 L1,1 L3,2 L4,1",       // tilde
    "D1,2 D3,2",                 // diaeresis
    "M1,0 L3,0 L3,3 L1,3 L1,0",  // ring
};
constexpr int kAccentLeft[] = {0, 1, 2, 1, 0, 1, 1};
constexpr int kAccentRight[] = {0, 2, 3, 3, 4, 3, 3};

// The box drawn for a character the font lacks.
constexpr Design kMissing = {0, 4, "M0,2 L4,2 L4,8 L0,8 L0,2"};

// Latin letters and signs without accents, by code point.
constexpr Design kDesigns[] = {
    {U' ', 1, ""},
    {U'!', 0, "M0,2 L0,6 D0,8"},
    {U'"', 2, "M0,2 L0,3 M2,2 L2,3"},
    {U'#', 4, "M1,3 L1,7 M3,3 L3,7 M0,4 L4,4 M0,6 L4,6"},
    {U'$', 4, "M4,3 R0,3 R0,5 R4,5 R4,7 L0,7 M2,2 L2,3 M2,7 L2,8"},
    {U'%', 4, "M0,8 L4,2 M0,2 L1,2 L1,3 L0,3 L0,2 M3,7 L4,7 L4,8 L3,8 L3,7"},
    {U'&', 4, "M4,5 L2,8 R0,8 R0,6 L3,4 R3,2 R1,2 R1,4 L4,8"},
    {U'\'', 0, "M0,2 L0,3"},
    {U'(', 2, "M2,2 L0,4 L0,6 L2,8"},
    {U')', 2, "M0,2 L2,4 L2,6 L0,8"},
    {U'*', 4, "M2,3 L2,7 M0,4 L4,6 M4,4 L0,6"},
    {U'+', 4, "M2,3 L2,7 M0,5 L4,5"},
    {U',', 1, "M1,7 L1,8 L0,9"},
    {U'-', 3, "M0,5 L3,5"},
    {U'.', 0, "D0,8"},
    {U'/', 4, "M0,8 L4,2"},
    {U'0', 4, "M0,2 R4,2 R4,8 R0,8 R0,2"},
    {U'1', 4, "M1,3 L2,2 L2,8"},
    {U'2', 4, "M0,3 R0,2 R4,2 R4,4 L0,8 L4,8"},
    {U'3', 4, "M0,3 R0,2 R4,2 R4,5 L1,5 M1,5 R4,5 R4,8 R0,8 L0,7"},
    {U'4', 4, "M3,8 L3,2 L0,6 L4,6"},
    {U'5', 4, "M4,2 L0,2 L0,5 R4,5 R4,8 R0,8 L0,7"},
    {U'6', 4, "M3,2 R0,2 R0,8 R4,8 R4,5 R0,5"},
    {U'7', 4, "M0,2 L4,2 L4,3 L1,6 L1,8"},
    {U'8', 4, "M0,2 R4,2 R4,5 R0,5 R0,2 M0,5 R4,5 R4,8 R0,8 R0,5"},
    {U'9', 4, "M1,8 R4,8 R4,2 R0,2 R0,5 R4,5"},
    {U':', 0, "D0,4 D0,8"},
    {U';', 1, "D1,4 M1,7 L1,8 L0,9"},
    {U'<', 3, "M3,2 L0,5 L3,8"},
    {U'=', 4, "M0,4 L4,4 M0,6 L4,6"},
    {U'>', 3, "M0,2 L3,5 L0,8"},
    {U'?', 4, "M0,3 R0,2 R4,2 R4,4 R2,4 L2,6 D2,8"},
    {U'@', 4, "M4,8 R0,8 R0,2 R4,2 R4,6 L2,6 L2,4 L4,4"},
    {U'A', 4, "M0,8 L0,4 L2,2 L4,4 L4,8 M0,6 L4,6"},
    {U'B', 4, "M0,8 L0,2 R4,2 R4,5 L0,5 M0,5 R4,5 R4,8 L0,8"},
    {U'C', 4, "M4,3 R4,2 R0,2 R0,8 R4,8 L4,7"},
    {U'D', 4, "M0,2 L0,8 R4,8 R4,2 L0,2"},
    {U'E', 4, "M4,2 L0,2 L0,8 L4,8 M0,5 L3,5"},
    {U'F', 4, "M4,2 L0,2 L0,8 M0,5 L3,5"},
    {U'G', 4, "M4,3 R4,2 R0,2 R0,8 R4,8 L4,5 L2,5"},
    {U'H', 4, "M0,2 L0,8 M4,2 L4,8 M0,5 L4,5"},
    {U'I', 0, "M0,2 L0,8"},
    {U'J', 3, "M3,2 R3,8 R0,8 L0,7"},
    {U'K', 4, "M0,2 L0,8 M4,2 L0,6 M1,5 L4,8"},
    {U'L', 3, "M0,2 L0,8 L3,8"},
    {U'M', 4, "M0,8 L0,2 L2,5 L4,2 L4,8"},
    {U'N', 4, "M0,8 L0,2 L4,8 L4,2"},
    {U'O', 5, "M0,2 R5,2 R5,8 R0,8 R0,2"},
    {U'P', 4, "M0,8 L0,2 R4,2 R4,5 L0,5"},
    {U'Q', 5, "M0,2 R5,2 R5,8 R0,8 R0,2 M3,6 L5,8"},
    {U'R', 4, "M0,8 L0,2 R4,2 R4,5 L0,5 M2,5 L4,8"},
    {U'S', 4, "M4,2 R0,2 R0,5 R4,5 R4,8 L0,8"},
    {U'T', 4, "M0,2 L4,2 M2,2 L2,8"},
    {U'U', 4, "M0,2 R0,8 R4,8 L4,2"},
    {U'V', 4, "M0,2 L0,6 L2,8 L4,6 L4,2"},
    {U'W', 4, "M0,2 L0,8 L2,6 L2,4 M2,6 L4,8 L4,2"},
    {U'X', 4, "M0,2 L0,3 L4,7 L4,8 M4,2 L4,3 L0,7 L0,8"},
    {U'Y', 4, "M0,2 L2,5 L4,2 M2,5 L2,8"},
    {U'Z', 4, "M0,2 L4,2 L4,3 L0,7 L0,8 L4,8"},
    {U'[', 2, "M2,2 L0,2 L0,8 L2,8"},
    {U'\\', 4, "M0,2 L4,8"},
    {U']', 2, "M0,2 L2,2 L2,8 L0,8"},
    {U'^', 4, "M0,4 L2,2 L4,4"},
    {U'_', 4, "M0,9 L4,9"},
    {U'`', 1, "M0,2 L1,3"},
    {U'a', 4, "M1,4 R4,4 L4,8 M4,6 R0,6 R0,8 L4,8"},
    {U'b', 4, "M0,2 L0,8 R4,8 R4,4 L0,4"},
    {U'c', 4, "M4,4 R0,4 R0,8 L4,8"},
    {U'd', 4, "M4,2 L4,8 R0,8 R0,4 L4,4"},
    {U'e', 4, "M0,6 R4,6 R4,4 R0,4 R0,8 L4,8"},
    {U'f', 3, "M3,2 R1,2 L1,8 M0,4 L3,4"},
    {U'g', 4, "M4,8 R0,8 R0,4 L4,4 M4,4 R4,10 L0,10"},
    {U'h', 4, "M0,2 L0,8 M0,6 R0,4 R4,4 L4,8"},
    {U'i', 0, "D0,2 M0,4 L0,8"},
    {U'j', 2, "D2,2 M2,4 R2,10 L0,10"},
    {U'k', 3, "M0,2 L0,8 M3,4 L1,6 L3,8 M0,6 L1,6"},
    {U'l', 0, "M0,2 L0,8"},
    {U'm', 6, "M0,4 L0,8 M0,6 R0,4 R3,4 L3,8 M3,6 R3,4 R6,4 L6,8"},
    {U'n', 4, "M0,4 L0,8 M0,6 R0,4 R4,4 L4,8"},
    {U'o', 4, "M0,4 R4,4 R4,8 R0,8 R0,4"},
    {U'p', 4, "M0,10 L0,4 R4,4 R4,8 L0,8"},
    {U'q', 4, "M4,10 L4,4 R0,4 R0,8 L4,8"},
    {U'r', 3, "M0,4 L0,8 M0,6 R0,4 L3,4"},
    {U's', 4, "M4,4 R0,4 R0,6 R4,6 R4,8 L0,8"},
    {U't', 3, "M1,3 R1,8 L3,8 M0,4 L3,4"},
    {U'u', 4, "M0,4 R0,8 R4,8 L4,6 M4,4 L4,8"},
    {U'v', 4, "M0,4 L0,6 L2,8 L4,6 L4,4"},
    {U'w', 4, "M0,4 L0,7 L1,8 L2,7 L3,8 L4,7 L4,4 M2,6 L2,7"},
    {U'x', 4, "M0,4 L4,8 M4,4 L0,8"},
    {U'y', 4, "M0,4 R0,8 L4,8 M4,4 R4,10 L0,10"},
    {U'z', 4, "M0,4 L4,4 L0,8 L4,8"},
    {U'{', 3, "M3,2 R2,2 L2,4 L1,5 L2,6 R2,8 L3,8"},
    {U'|', 0, "M0,2 L0,10"},
    {U'}', 3, "M0,2 R1,2 L1,4 L2,5 L1,6 R1,8 L0,8"},
    {U'~', 4, "M0,5 L1,4 L3,6 L4,5"},
    {0x00A0, 1, ""},  // no-break space
    {0x00A1, 0, "D0,4 M0,6 L0,10"},
    {0x00A2, 4, "M4,4 R0,4 R0,8 L4,8 M2,3 L2,9"},
    {0x00A3, 4, "M4,3 R4,2 R1,2 L1,8 M0,8 L4,8 M0,5 L3,5"},
    {0x00A4, 4,
     "M0,3 L1,4 M4,3 L3,4 M0,7 L1,6 M4,7 L3,6 M1,4 L3,4 L3,6 L1,6 L1,4"},
    {0x00A5, 4, "M0,2 L2,5 L4,2 M2,5 L2,8 M0,6 L4,6"},
    {0x00A6, 0, "M0,2 L0,5 M0,7 L0,10"},
    {0x00A7, 4, "M4,2 R0,2 R0,4 R4,4 R4,6 R0,6 R0,4 M4,6 R4,8 L0,8"},
    {0x00A8, 2, "D0,2 D2,2"},
    {0x00A9, 6, "M0,2 R6,2 R6,8 R0,8 R0,2 M4,4 L2,4 L2,6 L4,6"},
    {0x00AA, 3, "M0,2 L3,2 L3,5 L0,5 L0,4 L3,4 M0,7 L3,7"},
    {0x00AB, 4, "M2,4 L0,6 L2,8 M4,4 L2,6 L4,8"},
    {0x00AC, 4, "M0,5 L4,5 L4,7"},
    {0x00AD, 3, "M0,5 L3,5"},  // soft hyphen, shown as a hyphen
    {0x00AE, 6, "M0,2 R6,2 R6,8 R0,8 R0,2 M2,6 L2,4 L4,4 L4,5 L2,5 M3,5 L4,6"},
    {0x00AF, 4, "M0,1 L4,1"},
    {0x00B0, 2, "M0,2 L2,2 L2,4 L0,4 L0,2"},
    {0x00B1, 4, "M2,2 L2,6 M0,4 L4,4 M0,8 L4,8"},
    {0x00B2, 3, "M0,2 L3,2 L3,4 L0,4 L0,6 L3,6"},
    {0x00B3, 3, "M0,2 L3,2 L3,6 L0,6 M1,4 L3,4"},
    {0x00B4, 1, "M1,2 L0,3"},
    {0x00B5, 4, "M0,4 L0,10 M0,8 L4,8 M4,4 L4,8"},
    {0x00B6, 4, "M4,2 L4,8 M2,2 L2,8 M3,2 R0,2 R0,5 L2,5"},
    {0x00B7, 0, "D0,5"},
    {0x00B8, 2, "M1,8 L1,9 L2,9 L2,10 L0,10"},
    {0x00B9, 1, "M0,3 L1,2 L1,6"},
    {0x00BA, 3, "M0,2 R3,2 R3,5 R0,5 R0,2 M0,7 L3,7"},
    {0x00BB, 4, "M0,4 L2,6 L0,8 M2,4 L4,6 L2,8"},
    {0x00BC, 6, "M0,3 L1,2 L1,5 M1,8 L5,2 M6,8 L6,5 L4,7 L6,7"},
    {0x00BD, 6, "M0,3 L1,2 L1,5 M1,8 L5,2 M4,5 L6,5 L6,6 L4,8 L6,8"},
    {0x00BE, 6, "M0,2 L2,2 L2,5 L0,5 M1,3 L2,3 M1,8 L5,2 M6,8 L6,5 L4,7 L6,7"},
    {0x00BF, 4, "M4,9 R4,10 R0,10 R0,8 R2,8 L2,6 D2,4"},
    {0x00C6, 6, "M0,8 L0,4 L2,2 L6,2 M3,2 L3,8 L6,8 M0,6 L3,6 M3,5 L5,5"},
    {0x00D0, 4, "M1,2 L1,8 R4,8 R4,2 L1,2 M0,5 L2,5"},
    {0x00D7, 4, "M0,3 L4,7 M4,3 L0,7"},
    {0x00D8, 5, "M0,2 R5,2 R5,8 R0,8 R0,2 M0,8 L5,2"},
    {0x00DE, 4, "M0,2 L0,8 M0,3 R4,3 R4,6 L0,6"},
    {0x00DF, 4, "M0,8 R0,2 R3,2 R3,4 L2,4 M2,4 R4,4 R4,8 L1,8"},
    {0x00E6, 6, "M3,6 R0,6 R0,8 L6,8 M1,4 R6,4 R6,6 L3,6 M3,4 L3,8"},
    {0x00F0, 4, "M1,2 L4,5 L4,7 R4,8 R0,8 R0,5 R4,5 M2,3 L4,2"},
    {0x00F7, 4, "M0,5 L4,5 D2,3 D2,7"},
    {0x00F8, 4, "M0,4 R4,4 R4,8 R0,8 R0,4 M0,8 L4,4"},
    {0x00FE, 4, "M0,2 L0,10 M0,4 R4,4 R4,8 L0,8"},
    // Bases of the accented letters below that have none of their own.
    {0x0131, 0, "M0,4 L0,8"},  // dotless i
};

// The letters with accents: a base letter, an accent above it (capitals
// carry it lower and flatter), and a cedilla below where named.
struct Composite {
  char32_t code;
  char32_t base;
  Accent accent;
  bool cedilla;
};
constexpr Composite kComposites[] = {
    {0xC0, U'A', kGrave, false},      {0xC1, U'A', kAcute, false},
    {0xC2, U'A', kCircumflex, false}, {0xC3, U'A', kTilde, false},
    {0xC4, U'A', kDiaeresis, false},  {0xC5, U'A', kRing, false},
    {0xC7, U'C', kNone, true},        {0xC8, U'E', kGrave, false},
    {0xC9, U'E', kAcute, false},      {0xCA, U'E', kCircumflex, false},
    {0xCB, U'E', kDiaeresis, false},  {0xCC, U'I', kGrave, false},
    {0xCD, U'I', kAcute, false},      {0xCE, U'I', kCircumflex, false},
    {0xCF, U'I', kDiaeresis, false},  {0xD1, U'N', kTilde, false},
    {0xD2, U'O', kGrave, false},      {0xD3, U'O', kAcute, false},
    {0xD4, U'O', kCircumflex, false}, {0xD5, U'O', kTilde, false},
    {0xD6, U'O', kDiaeresis, false},  {0xD9, U'U', kGrave, false},
    {0xDA, U'U', kAcute, false},      {0xDB, U'U', kCircumflex, false},
    {0xDC, U'U', kDiaeresis, false},  {0xDD, U'Y', kAcute, false},
    {0xE0, U'a', kGrave, false},      {0xE1, U'a', kAcute, false},
    {0xE2, U'a', kCircumflex, false}, {0xE3, U'a', kTilde, false},
    {0xE4, U'a', kDiaeresis, false},  {0xE5, U'a', kRing, false},
    {0xE7, U'c', kNone, true},        {0xE8, U'e', kGrave, false},
    {0xE9, U'e', kAcute, false},      {0xEA, U'e', kCircumflex, false},
    {0xEB, U'e', kDiaeresis, false},  {0xEC, 0x131, kGrave, false},
    {0xED, 0x131, kAcute, false},     {0xEE, 0x131, kCircumflex, false},
    {0xEF, 0x131, kDiaeresis, false}, {0xF1, U'n', kTilde, false},
    {0xF2, U'o', kGrave, false},      {0xF3, U'o', kAcute, false},
    {0xF4, U'o', kCircumflex, false}, {0xF5, U'o', kTilde, false},
    {0xF6, U'o', kDiaeresis, false},  {0xF9, U'u', kGrave, false},
    {0xFA, U'u', kAcute, false},      {0xFB, U'u', kCircumflex, false},
    {0xFC, U'u', kDiaeresis, false},  {0xFD, U'y', kAcute, false},
    {0xFF, U'y', kDiaeresis, false},
};

constexpr const char* kCedilla = "M2,9 L2,10 L1,10";

// How one size turns the grid into pixels.
struct Size {
  int points;
  int box;              // line height in pixels
  int pen;              // square pen, pixels a side
  int step;             // pixels per grid column
  int radius;           // pixels of a rounded corner, at most
  int row[11];          // pen row of each grid row
  int cap_accent[4];    // pen rows of the accent grid over capitals
  int small_accent[4];  // the same over lower case
};

constexpr Size kSizes[] = {
    // Capitals of the small size have no room above them: their accents
    // touch them.
    {8,
     11,
     1,
     1,
     1,
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
     {0, 0, 1, 2},
     {0, 1, 2, 2}},
    {15,
     20,
     2,
     2,
     3,
     {0, 2, 4, 5, 7, 9, 10, 12, 14, 16, 18},
     {0, 0, 1, 3},
     {0, 2, 4, 4}},
    {25,
     33,
     3,
     3,
     5,
     {0, 3, 6, 9, 12, 14, 17, 20, 23, 27, 30},
     {0, 0, 2, 5},
     {2, 4, 7, 7}},
};

struct Pt {
  int x = 0, y = 0;
};

// One glyph being drawn: ink on a grid with room around the design box for
// strokes that reach past column 0.
class Raster {
 public:
  static constexpr int kMargin = 16;

  Raster(int width, int height, int pen)
      : w_(width + 2 * kMargin),
        h_(height),
        pen_(pen),
        ink_(static_cast<std::size_t>(w_) * h_, 0) {}

  void stamp(Pt p) {
    for (int dy = 0; dy < pen_; ++dy) {
      for (int dx = 0; dx < pen_; ++dx) {
        const int x = p.x + dx + kMargin, y = p.y + dy;
        if (x < 0 || x >= w_ || y < 0 || y >= h_)
          throw std::logic_error("font design leaves its box");
        ink_[static_cast<std::size_t>(y) * w_ + x] = 1;
      }
    }
  }

  // Every pen position of the straight line a..b, ends included.
  void line(Pt a, Pt b) {
    const int dx = std::abs(b.x - a.x), dy = -std::abs(b.y - a.y);
    const int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
    int err = dx + dy;
    for (;;) {
      stamp(a);
      if (a.x == b.x && a.y == b.y) return;
      const int e2 = 2 * err;
      if (e2 >= dy) {
        err += dy;
        a.x += sx;
      }
      if (e2 <= dx) {
        err += dx;
        a.y += sy;
      }
    }
  }

  // A quarter circle of radius r about c, from c + r*u to c + r*v (u and v
  // unit steps along the axes, at right angles). Each column and each row of
  // the quadrant gets its nearest point, so the curve has no gaps.
  void quarter(Pt c, Pt u, Pt v, int r) {
    for (int i = 0; i <= r; ++i) {
      const int j = round_sqrt(r * r - i * i);
      stamp({c.x + u.x * i + v.x * j, c.y + u.y * i + v.y * j});
      stamp({c.x + u.x * j + v.x * i, c.y + u.y * j + v.y * i});
    }
  }

  int width() const { return w_; }
  int height() const { return h_; }
  bool at(int x, int y) const {
    return ink_[static_cast<std::size_t>(y) * w_ + x] != 0;
  }

 private:
  static int round_sqrt(int n) {
    int k = 0;
    while ((k + 1) * (k + 1) <= n) ++k;
    return n > k * k + k ? k + 1 : k;
  }

  int w_, h_, pen_;
  std::vector<std::uint8_t> ink_;
};

struct Vertex {
  Pt p;
  bool round = false;
};

int sign(int v) { return (v > 0) - (v < 0); }

// One stroke of straight lines, its marked corners rounded.
void draw_stroke(Raster& r, std::vector<Vertex> v, int radius) {
  if (v.size() == 1) {
    r.stamp(v[0].p);
    return;
  }
  const bool closed = v.size() > 2 && v.front().p.x == v.back().p.x &&
                      v.front().p.y == v.back().p.y;
  if (closed) {
    v.front().round = v.back().round;
    v.pop_back();
  } else {
    v.front().round = false;
    v.back().round = false;
  }
  const std::size_t n = v.size();
  const std::size_t segments = closed ? n : n - 1;
  auto at = [&](std::size_t i) -> const Vertex& { return v[i % n]; };
  auto length = [&](std::size_t s) {
    const Pt a = at(s).p, b = at(s + 1).p;
    return std::abs(b.x - a.x) + std::abs(b.y - a.y);
  };
  auto direction = [&](std::size_t s) {
    const Pt a = at(s).p, b = at(s + 1).p;
    return Pt{sign(b.x - a.x), sign(b.y - a.y)};
  };
  auto axis = [](Pt d) { return (d.x == 0) != (d.y == 0); };
  // The corner radius at each vertex: 0 where it stays sharp.
  std::vector<int> rad(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    if (!v[i].round) continue;
    const std::size_t in = (i + n - 1) % n, out = i;
    if (!closed && (i == 0 || i == n - 1)) continue;
    const Pt a = direction(in), b = direction(out);
    if (!axis(a) || !axis(b) || a.x * b.x + a.y * b.y != 0) continue;
    // A line rounded at both ends gives each end half of its length.
    const int room_in = at(in).round ? length(in) / 2 : length(in);
    const int room_out = at(out + 1).round ? length(out) / 2 : length(out);
    rad[i] = std::min({radius, room_in, room_out});
  }
  for (std::size_t s = 0; s < segments; ++s) {
    const Pt d = direction(s);
    const int r0 = rad[s % n], r1 = rad[(s + 1) % n];
    const Pt a = at(s).p, b = at(s + 1).p;
    r.line({a.x + d.x * r0, a.y + d.y * r0}, {b.x - d.x * r1, b.y - d.y * r1});
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (rad[i] == 0) continue;
    const Pt a = direction((i + n - 1) % n), b = direction(i);
    const int k = rad[i];
    const Pt c{v[i].p.x - a.x * k + b.x * k, v[i].p.y - a.y * k + b.y * k};
    r.quarter(c, Pt{-b.x, -b.y}, a, k);
  }
}

// Draws a stroke string; `map` turns grid points into pen positions.
template <class Map>
void draw_strokes(Raster& r, const char* s, int radius, Map map) {
  std::vector<Vertex> stroke;
  auto flush = [&] {
    if (!stroke.empty()) draw_stroke(r, stroke, radius);
    stroke.clear();
  };
  const std::string text = s;
  std::size_t i = 0;
  while (i < text.size()) {
    const char op = text[i++];
    if (op == ' ') continue;
    std::size_t used = 0;
    const int x = std::stoi(text.substr(i), &used);
    i += used;
    if (i >= text.size() || text[i] != ',')
      throw std::logic_error("font design: bad stroke");
    ++i;
    const int y = std::stoi(text.substr(i), &used);
    i += used;
    const Pt p = map(x, y);
    switch (op) {
      case 'M':
      case 'D':
        flush();
        stroke.push_back({p, false});
        if (op == 'D') flush();
        break;
      case 'L':
      case 'R':
        if (stroke.empty())
          throw std::logic_error("font design: line without a start");
        stroke.push_back({p, op == 'R'});
        break;
      default:
        throw std::logic_error("font design: unknown stroke");
    }
  }
  flush();
}

const Design& design_of(char32_t code) {
  for (const Design& d : kDesigns)
    if (d.code == code) return d;
  throw std::logic_error("font design: no such base letter");
}

struct Glyph {
  char32_t code;
  int left = 0;  // first ink column, right of the pen position
  int width = 0;
  int advance = 0;
  std::vector<std::uint8_t> rows;  // one bit a pixel, rows of whole bytes
};

// What a glyph is made of: a base design (shifted right by `shift` grid
// columns) and perhaps an accent and a cedilla.
struct Parts {
  const Design* base;
  int width;  // grid columns of the whole glyph
  int shift = 0;
  Accent accent = kNone;
  int accent_shift = 0;
  bool capital = false;
  bool cedilla = false;
};

Glyph draw_glyph(char32_t code, const Parts& parts, const Size& z) {
  Raster r(parts.width * z.step + z.pen, z.box, z.pen);
  const int shift = parts.shift;
  draw_strokes(r, parts.base->strokes, z.radius, [&](int x, int y) {
    return Pt{(x + shift) * z.step, z.row[y]};
  });
  if (parts.cedilla) {
    draw_strokes(r, kCedilla, z.radius, [&](int x, int y) {
      return Pt{(x + shift + (parts.base->width - 4) / 2) * z.step, z.row[y]};
    });
  }
  if (parts.accent != kNone) {
    const int* rows = parts.capital ? z.cap_accent : z.small_accent;
    draw_strokes(r, kAccentStrokes[parts.accent], z.radius, [&](int x, int y) {
      return Pt{(x + parts.accent_shift) * z.step, rows[y]};
    });
  }
  Glyph g;
  g.code = code;
  g.advance = parts.width * z.step + z.pen + z.step;
  int first = r.width(), last = -1;
  for (int x = 0; x < r.width(); ++x) {
    for (int y = 0; y < r.height(); ++y) {
      if (r.at(x, y)) {
        first = std::min(first, x);
        last = std::max(last, x);
      }
    }
  }
  if (last < 0) return g;
  g.left = first - Raster::kMargin;
  g.width = last - first + 1;
  const int bytes = (g.width + 7) / 8;
  g.rows.assign(static_cast<std::size_t>(bytes) * z.box, 0);
  for (int y = 0; y < z.box; ++y) {
    for (int x = 0; x < g.width; ++x) {
      if (r.at(first + x, y)) {
        g.rows[static_cast<std::size_t>(y) * bytes + x / 8] |=
            static_cast<std::uint8_t>(0x80 >> (x % 8));
      }
    }
  }
  return g;
}

Parts composite_parts(const Composite& c) {
  const Design& base = design_of(c.base);
  Parts p{&base, base.width};
  p.cedilla = c.cedilla;
  p.accent = c.accent;
  p.capital = c.base >= U'A' && c.base <= U'Z';
  if (c.accent == kNone) return p;
  const int left = kAccentLeft[c.accent], right = kAccentRight[c.accent];
  if (base.width >= 4) {
    // Accents are drawn for a letter four columns wide; wider ones centre it.
    p.accent_shift = (base.width - 4) / 2;
  } else {
    // A narrow letter is widened to the accent and stands in its middle.
    p.width = std::max(base.width, right - left);
    p.shift = (p.width - base.width) / 2;
    p.accent_shift = (p.width - (right - left)) / 2 - left;
  }
  return p;
}

void put8(std::vector<std::uint8_t>& out, int v) {
  out.push_back(static_cast<std::uint8_t>(v & 255));
}

void put16(std::vector<std::uint8_t>& out, int v) {
  put8(out, v);
  put8(out, v >> 8);
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  put16(out, static_cast<int>(v & 0xFFFF));
  put16(out, static_cast<int>(v >> 16));
}

}  // namespace

// The file, little-endian: "SKVF", version 1, the number of faces; then per
// face its points, line height, ascent (rows above the base line), a zero
// byte and the number of glyphs; then per glyph its code point (FFFFFFFF for
// the box of missing characters, which comes first), first ink column
// (signed), ink width and advance, and its ink: as many rows as the line is
// high, each of (width + 7) / 8 bytes, the leftmost pixel in the top bit.
std::vector<std::uint8_t> make_font() {
  std::vector<std::uint8_t> out = {'S', 'K', 'V', 'F', 1};
  put8(out, static_cast<int>(std::size(kSizes)));
  for (const Size& z : kSizes) {
    std::vector<Glyph> glyphs;
    glyphs.push_back(
        draw_glyph(0xFFFFFFFF, Parts{&kMissing, kMissing.width}, z));
    for (const Design& d : kDesigns) {
      if (d.code > 0xFF) continue;  // a base only
      glyphs.push_back(draw_glyph(d.code, Parts{&d, d.width}, z));
    }
    for (const Composite& c : kComposites)
      glyphs.push_back(draw_glyph(c.code, composite_parts(c), z));
    std::sort(glyphs.begin() + 1, glyphs.end(),
              [](const Glyph& a, const Glyph& b) { return a.code < b.code; });
    put8(out, z.points);
    put8(out, z.box);
    put8(out, z.row[8] + z.pen);
    put8(out, 0);
    put16(out, static_cast<int>(glyphs.size()));
    for (const Glyph& g : glyphs) {
      put32(out, g.code);
      put8(out, g.left);
      put8(out, g.width);
      put8(out, g.advance);
      out.insert(out.end(), g.rows.begin(), g.rows.end());
    }
  }
  return out;
}

}  // namespace gen
