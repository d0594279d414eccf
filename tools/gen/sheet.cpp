/*
 * Builds two bitmaps in memory, the sprite sheet and the strip of score digits, from character
 * drawings and integer arithmetic alone. Most sprites are rows of characters tied to a region of
 * the game's sheet table; they are checked against that region and copied in pixel by pixel, each
 * character turned into a colour by one shared palette. The explosion is computed instead, from a
 * fixed-seed noise sequence, into a character buffer that passes through the same palette at the
 * end. The digits have their own one-colour patterns and borrow just three palette colours. Both
 * bitmaps start out entirely black, and the drawing code relies on that wherever it leaves pixels
 * untouched.
 */
#include "tools/gen/sheet.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace gen {
namespace {

using platform::rgb;
using platform::TBitmap;
using platform::TColor;

// The palette of every sprite: a ramp of blue-tinted greys, a cool accent
// (blues), a warm accent (oranges) and the hot colours of fire.
TColor ink(char c) {
  // Case matters and does not have one meaning: 'C' and 'Y' are lighter than 'c' and 'y', while
  // 'O' and 'R' are darker than 'o' and 'r'. Space and '.' give the same black, but the explosion
  // code treats only '.' as an empty pixel.
  switch (c) {
    case ' ':
    case '.':
      return rgb(0, 0, 0);
    case 'k':
      return rgb(34, 36, 46);
    case 'd':
      return rgb(70, 74, 90);
    case 'm':
      return rgb(116, 122, 140);
    case 'l':
      return rgb(168, 174, 190);
    case 'h':
      return rgb(220, 224, 234);
    case 'b':
      return rgb(28, 62, 150);
    case 'c':
      return rgb(50, 148, 220);
    case 'C':
      return rgb(142, 212, 250);
    case 'O':
      return rgb(150, 70, 20);
    case 'o':
      return rgb(236, 126, 30);
    case 'y':
      return rgb(250, 210, 60);
    case 'Y':
      return rgb(255, 246, 184);
    case 'r':
      return rgb(204, 42, 26);
    case 'R':
      return rgb(112, 20, 16);
    // A mistyped character in a drawing ends up here and stops the generation, rather than leaving
    // a wrong pixel on the sheet. The '#' of the digit patterns is not an ink either, so those
    // patterns cannot be drawn through this function.
    default:
      throw std::logic_error(std::string("unknown ink '") + c + "'");
  }
}

// A picture and its region on the sheet: its first pixel goes to the
// region's top left inside the margins, and it may use the region's area
// inside them.
struct Art {
  // A reference, not a copy, so the region must outlive the drawing. The drawings below share
  // their names with the regions they refer to, which is why each initialiser spells out game:: in
  // front; without it the name would mean the drawing itself.
  const game::SheetRegion& region;
  // Rows may differ in length and may be empty, and there may be fewer of them than the region has
  // room for; what they do not reach keeps the sheet's black. Empty rows at the top, as in the
  // enemy craft, push the picture down. The vectors are filled during static initialisation, so
  // the sheet must not be built from another source file's static initialiser, which could run
  // earlier.
  std::vector<std::string> rows;
};

// Copies one drawing onto the sheet after checking its size. Spaces are not transparent: they
// write black like any other ink. A row that is too wide is found only when its turn comes, with
// the rows above it already painted, but the exception then leaves make_sprite_sheet too, so no
// half-drawn sheet is returned.
void paint(TBitmap& sheet, const Art& art) {
  const game::SheetRegion& g = art.region;
  // Right and Bottom lie one past the last usable pixel, so the differences below are the usable
  // width and height. The ship's 20 rows, for instance, exactly fill sheet rows 14..33.
  const platform::TRect area = game::inset(g.rect, g.clear_left, g.clear_top,
                                           g.clear_right, g.clear_bottom);
  // The count is cast to int so that the comparison is signed. If a region's margins were larger
  // than the region, the height would be negative and any drawing with rows would be refused; in
  // an unsigned comparison the negative height would become a huge number and let it through.
  if (static_cast<int>(art.rows.size()) > area.Bottom - area.Top)
    throw std::logic_error(std::string(g.name) + " too tall");
  for (std::size_t r = 0; r < art.rows.size(); ++r) {
    const std::string& row = art.rows[r];
    // Trailing spaces count towards the width as well. The row number in the message counts from 0
    // within the drawing, not from the top of the sheet.
    if (static_cast<int>(row.size()) > area.Right - area.Left)
      throw std::logic_error(std::string(g.name) + " too wide in row " +
                             std::to_string(r));
    for (std::size_t c = 0; c < row.size(); ++c) {
      const int x = area.Left + static_cast<int>(c);
      const int y = area.Top + static_cast<int>(r);
      // Pixels are stored row after row with no padding, so one step down is Width elements. Only
      // the region's own bounds have been checked, so the region itself must lie within the sheet.
      sheet.pixels[static_cast<std::size_t>(y) * sheet.Width + x] = ink(row[c]);
    }
  }
}

// The player's ship, side view, nose to the right. It stays inside sheet
// columns 109..164 and rows 14..33 (the ship region's black edges), and below
// its belly and above the front of its back everything is black, because the
// collision probes just outside the hull read there.
const Art kShip = {game::kShip,
                   {
                       "   hl",
                       "   lml",
                       "   dlml               kbbbbck",
                       "    dlml            kbcCChhCCck",
                       "    dlmml          kbcCChhhCCCcbk",
                       "     dlmmlhhhhhhhhkbcCCCCCCCCCccbk",
                       "   kkdlmmmllllllllbbcccccccccccbbhhhh",
                       "  kdmmmmmmmmmmmmmmmbbbbbbbbbbbbbmmmmmllll",
                       " kdmlldmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmlll",
                       "Oodmhldmmoooooommmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmlll",
                       "yYodmldmooccccccccccccccccccccccccccccccccccmmmmmmmlhh",
                       "Oodmlldmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmk",
                       " kdmmdddmmmdddddddddddddddddddddddddddddddddddddddmmk",
                       "  kddddddddkkkkkkkkkkkkkkkdddddddddddddddddddddddk",
                       "   kdddmmmmmmmmmmmmmmmmmmmmkkdddddddddddddddkk",
                       "    kdmllllllllllllllllllmkkkkkkkkkkkkkkk",
                       "    kdml",
                       "    kdml",
                       "     kdm",
                       "      kd",
                   }};

// A gun emplacement: a heavy gun on a domed turret over a bunker with a
// hazard band and a warning light on its mast; its foot is the bunker floor
// on sheet row 47.
const Art kTarget = {game::kTarget,
                     {
                         "   lmd                           o",
                         "    lmd                         ryr",
                         "     lmd                        rrr",
                         "      lmd                        m",
                         "     lmlmd                       m",
                         "      lmlmd                     dddd",
                         "       lmlmd                     md",
                         "       lmdlmd                  dddddd",
                         "        lmdlmd                   md",
                         "         lmdlmd                  md",
                         "          lmdlmmmdd ddddddkk     md",
                         "           lmdmmmdddllllmmmmkk   md",
                         "            lmmmmddhllllmmmmmmkk md",
                         "            lmdddddlllllmmmmmmddk",
                         "             ldddddlllllmmmmmmdddk",
                         "              dddddkkkkkkmmmmmdddk",
                         "             dhlmdccccccmmmmmmddddk",
                         "             hhlllllllllmmmmmmddddd",
                         "            dlllllllllllmmmmmmdddddk",
                         "            dlllllllllllmmmmmmdddddk",
                         "            dddddddddddddddddddddddd",
                         "           hdlllllllllllmmmmmmdddddkh",
                         "          llllllllllllllllllllllllllll",
                         "         lmmmmmmmmmmmmmmmmmmmmmmmmmmmmd",
                         "        lmmmmmCcccmmmmCcccmmmmCcccmmmmmd",
                         "       lmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmd",
                         "      lmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmd",
                         "     lokkookkookkookkookkookkookkookkookkod",
                         "    lokkookkookkookkookkookkookkookkookkookd",
                         "   lmmmmmmmmmmmmmmmmddddddddmmmmmmmmmmmmmmmmd",
                         "  lmmmmmmmmmmmmmmmmmdkRRRRkdmmmmmmmmmmmmmmmmmd",
                         " ldddddddddddddddddddkRrRRkdddddddddddddddddddd",
                         " ldddddddddddddddddddkRRRRkdddddddddddddddddddd",
                     }};

// A fuel tank on short legs with "FUEL" across its middle band.
const Art kFuelTank = {game::kFuelTank,
                       {
                           "                    dllllllm",
                           "               dlllllmmmmmmmmmmmm",
                           "            dhhlllllllmmmmmmmmmmmmmm",
                           "          dhhhhlllllllmmmmmmmmmmmmmmdd",
                           "        dllhhhhlllllllmmmmmmmmmmmmmmdddd",
                           "      mmmllhhhhlllllllmmmmmmmmmmmmmmddddkk",
                           "      mmmllhhhhlllllllmmmmmmmmmmmmmmddddkk",
                           "      dddmmmmmmmmmmmmmdddddddddddddddddddd",
                           "      mmmllhhhhlllllllmmmmmmmmmmmmmmddddkk",
                           "      mmmllhhhhlllllllmmmmmmmmmmmmmmddddkk",
                           "      oooooooooooooooooooooooooooooooooooo",
                           "      dkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkd",
                           "      dkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkd",
                           "      dkkkkkyyyyykykkkykyyyyykykkkkkkkkkkd",
                           "      dkkkkkykkkkkykkkykykkkkkykkkkkkkkkkd",
                           "      dkkkkkykkkkkykkkykykkkkkykkkkkkkkkkd",
                           "      dkkkkkyyyykkykkkykyyyykkykkkkkkkkkkd",
                           "      dkkkkkokkkkkokkkokokkkkkokkkkkkkkkkd",
                           "      dkkkkkokkkkkokkkokokkkkkokkkkkkkkkkd",
                           "      dkkkkkokkkkkkoookkoooookoooookkkkkkd",
                           "      dkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkd",
                           "      dkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkd",
                           "      oooooooooooooooooooooooooooooooooooo",
                           "      mmmllhhhhlllllllmmmmmmmmmmmmmmddddkk",
                           "      mmmllhhhhlllllllmmmmmmmmmmmmmmddddkk",
                           "      mmmllhhhhlllllllmmmmmmmmmmmmmmddddkk",
                           "      dddmmmmmmmmmmmmmdddddddddddddddddddd",
                           "      mmmllhhhhlllllllmmmmmmmmmmmmmmddddkk",
                           "      mmmllhhhhlllllllmmmmmmmmmmmmmmddddkk",
                           "        md            mdmd            md",
                           "        md            mdmd            md",
                           "    kmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmk",
                           "    dddddddddddddddddddddddddddddddddddddddd",
                       }};

// The base: a domed command hall between two towers under a red flag, the
// grandest thing on the ground.
const Art kBase = {game::kBase,
                   {
                       "                        yyrrrrr",
                       "                        ldrrrrrr",
                       "                        ldrrrrrr",
                       "                        ldRRRRR",
                       "                        ld",
                       "                        ld",
                       " m m m m m              ld              m m m m m",
                       " lllllllll              ld              lllllllll",
                       " llmmmmmdd          Ccccbbcccc          llmmmmmdd",
                       " llmmmmmdd        CCCcccbbccccbb        llmmmmmdd",
                       " llmmmmmdd      CCChCcccbbccccbbbb      llmmmmmdd",
                       " llmyyymdd     CCChCCcccbbccccbbbbb     llmyyymdd",
                       " llmyyymdd    CCChCCCcccbbccccbbbbbb    llmyyymdd",
                       " llmooomdd   CCCCCCCCcccbbccccbbbbbbb   llmooomdd",
                       " llmmmmmdd   CCCCCCCCcccbbccccbbbbbbb   llmmmmmdd",
                       " llmmmmmdd  CCCCCCCCCcccbbccccbbbbbbbb  llmmmmmdd",
                       " OOOOOOOOO  CCCCCCCCCcccbbccccbbbbbbbb  OOOOOOOOO",
                       " llmmmmmdd  CCCCCCCCCchhbbccccbbbbbbbb  llmmmmmdd",
                       " llmmmmmdd OOOOOOOOOOOOOOOOOOOOOOOOOOOO llmmmmmdd",
                       "  hhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhh",
                       "  llmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmdd",
                       "  oooooooooooooooooooooooooooooooooooooooooooooo",
                       "  OOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOO",
                       "  llmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmdd",
                       "  llmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmdd",
                       "  llmmyyymmmyyymmmyyymmmyyymmmyyymmmyyymmmyyymdd",
                       "  llmmyyymmmyyymmmyyyOOOOOOOOmyyymmmyyymmmyyymdd",
                       "  llmmooommmooommmoooOkkkkkkOmooommmooommmooomdd",
                       "  llmmmmmmmmmmmmmmmmmOkbbbbkOmmmmmmmmmmmmmmmmmdd",
                       "  llmmmmmmmmmmmmmmmmmOkbbbbkOmmmmmmmmmmmmmmmmmdd",
                       "  llmmmmmmmmmmmmmmmmmOkbbbbkOmmmmmmmmmmmmmmmmmdd",
                       "  dddddddddddddddddddOkbbbbkOddddddddddddddddddd",
                       "  dddddddddddddddddddOkbbbbkOddddddddddddddddddd",
                   }};

// A rocket standing on its fins; its foot (the nozzle) is sheet row 45 and
// rows 46..47 stay black to wipe its trail as it rises.
const Art kRocket = {game::kRocket,
                     {
                         "           y",
                         "           r",
                         "          orr",
                         "          orr",
                         "         orrrR",
                         "         orrrR",
                         "        orrrrrR",
                         "        orrrrrR",
                         "        orrrrrR",
                         "       orrrrrrrR",
                         "       orrrrrrrR",
                         "       orrrrrrrR",
                         "       ddddddddd",
                         "       llhhllmmd",
                         "       llhhllmmd",
                         "       llhhllmmd",
                         "       llhCccmmd",
                         "       llhcccmmd",
                         "       llhcccmmd",
                         "       llhbbbmmd",
                         "       llhhllmmd",
                         "       llhhllmmd",
                         "       llhhllmmd",
                         "       rrrrrrrrr",
                         "       RRRRRRRRR",
                         "       llhhllmmd",
                         "       llhhllmmd",
                         "       llhhllmmd",
                         "      RllhhllmmdR",
                         "      RllhhllmmdR",
                         "     RrllhhllmmdRR",
                         "     RrllhhllmmdRR",
                         "    RrrllhhllmmdRRR",
                         "    RrrrrrrrrrrrRRR",
                         "   RrrrllhhllmmdRRRR",
                         "   RrrrllhhllmmdRRRR",
                         "  RrrrrllhhllmmdRRRRR",
                         "  RrrrrllhhllmmdRRRRR",
                         " RrrrrrllhhllmmdRRRRRR",
                         " RrrrrrllhhllmmdRRRRRR",
                         "Rrrrrrr kdddddk RRRRRRR",
                         "Rrrrrrr kdddddk RRRRRRR",
                         "       kdddddddk",
                         "       kdmmmmmdk",
                     }};

// A floating mine with a glowing eye and spikes, two black rows above and
// below.
const Art kFloater = {game::kFloater,
                      {
                          "           mm",
                          "         lllmmm",
                          "      dllhlmmmmddd",
                          "      llhlmmmmdddd",
                          "      lllmmmmddddd",
                          "     lllmmkbbkdddkk",
                          "cddmoooooobCCboooooomddc",
                          "dddmOOOOOObCCbOOOOOOmddd",
                          "     mmmmdkbbkkkkkk",
                          "      mmdddddkkkkk",
                          "      mdddddkkkkkk",
                          "      dddddkkkkkkd",
                          "         dkkkkk",
                          "           mm",
                      }};

// An enemy craft, nose to the left, wings swept back, engines glowing.
const Art kEnemy = {game::kEnemy,
                    {
                        "",
                        "                        rRRrr",
                        "                      rRRRRrr",
                        "                    rRRRRRRrr",
                        "                  rRRRRRRrr",
                        "                rRRRRRRrr",
                        "              rRRRRRRrr",
                        "            rRRRRRRrr",
                        "         llllllllllllllllllllll",
                        "       lYYYYmmmmmmmmmmmmmmmmmddd",
                        "     llyyyyymmmmmmmmmmmmmmmmmdddoo",
                        "   llmmoyyyymmmmmmmmmmmmmmmmmdddyy",
                        " yddmmrrrrrrrrrrrrrrrrrrrrrrrdddyY",
                        "  kkddmmmmmmmmmmmmmmmmmmmmmmmdddyy",
                        "    kkddmmmmmmmmmmmmmmmmmmmmmdddoo",
                        "      kkdddddddddddddddddddddddd",
                        "        kkkkkkkkkkkkkkkkkkkkkkk",
                        "            ORRRRRRrr",
                        "              ORRRRRRrr",
                        "                ORRRRRRrr",
                        "                  ORRRRRRrr",
                        "                    ORRRRRRrr",
                        "                      ORRRRrr",
                        "                        ORRrr",
                    }};
// The spare-life icon: the ship in miniature.
const Art kLifeIcon = {game::kLifeIcon,
                       {
                           "",
                           "",
                           "   hl",
                           "   lml          kbcCc",
                           "   dlml       kbcChCCc",
                           "    dlmlhhhhhkbcCCCCcbhh",
                           "  kddmmmmmmmmmbbbbbbbmmmlll",
                           " OodmlmoommmmmmmmmmmmmmmmmmmlhY",
                           " yYdmlmocccccccccccccccccccmmmlh",
                           " Oodmlmmddddddddddddddddddddmmk",
                           "  kddmmmmkkkkkkkkkkkkkdddddk",
                           "   kdlllllllllllllmkkk",
                           "   kdl",
                           "    kd",
                       }};

// A small fixed-seed generator (xorshift), so the explosion and the sounds
// come out the same on every machine.
struct Noise {
  // Must start out non-zero: shifts and exclusive-ors of zero give zero, and the sequence would
  // stay there for good.
  std::uint32_t state;
  std::uint32_t next() {
    // The three shifts, their directions and their order together define the sequence. Changing
    // any of them changes the explosion's shape, even with the same seed.
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
  // 0 <= result < n.
  int below(int n) {
    // The remainder is taken unsigned, so it cannot be negative even when the top bit of the state
    // is set. n must be positive: zero would divide by zero.
    return static_cast<int>(next() % static_cast<std::uint32_t>(n));
  }
};

// The explosion: a fireball of overlapping puffs, white-hot at the heart and
// cooling through yellow and orange to dark red at its ragged rim, with
// sparks flying off. The cloud is twice as wide as it is tall (the sheet's
// 79 x 32 pixels are shown at 75 x 36).
void paint_explosion(TBitmap& sheet) {
  // The bare rectangle is used here, without the clear margins that paint() respects, and every
  // pixel of it is written at the end.
  constexpr platform::TRect kRegion = game::kExplosion.rect;
  constexpr int kLeft = kRegion.Left, kTop = kRegion.Top;
  constexpr int kW = kRegion.Right - kRegion.Left;
  constexpr int kH = kRegion.Bottom - kRegion.Top;
  // The heart is in pixels from the region's top left. Column 39 is the exact middle of 79; with
  // 32 rows there is no middle row, and 16 is the first of the lower half. These and the radii
  // below are fixed numbers, so they do not follow if the region changes size.
  constexpr int kCx = 39, kCy = 16;
  // Twelve directions around the heart, in sixteenths.
  constexpr int kDirs[12][2] = {{16, 0},   {14, 8},  {8, 14},  {0, 16},
                                {-8, 14},  {-14, 8}, {-16, 0}, {-14, -8},
                                {-8, -14}, {0, -16}, {8, -14}, {14, -8}};
  // The radius is measured in columns; vertically a puff reaches half as far. It must not be zero,
  // because the heat formula divides by its square. The smallest one made below is 4.
  struct Puff {
    int x, y, r;
  };
  // Every random choice below draws from this one sequence, so the number and order of the draws
  // matter: one extra call shifts all later values and changes the rest of the picture.
  Noise noise{0x5eed2002u};
  std::vector<Puff> puffs = {{kCx, kCy, 15}};
  for (const auto& d : kDirs) {
    // Distances run from 13 to 22 and radii from 6 to 10, so the outer puffs overlap the central
    // one of radius 15 and give the cloud its uneven rim.
    const int dist = 13 + noise.below(10);
    const int r = 6 + noise.below(5);
    // Dividing by 32 instead of 16 halves the vertical distance. For direction {14, 8} and
    // distance 20, x is 39 + 280 / 16 = 56 and y is 16 + 160 / 32 = 21. Integer division rounds
    // towards zero, so the mirrored direction {-14, 8} lands equally far to the left, at x = 22.
    puffs.push_back({kCx + d[0] * dist / 16, kCy + d[1] * dist / 32, r});
  }
  // Five smaller puffs around the middle break up the symmetry of the ring: x falls in 19..59, y
  // in 10..22 and the radius in 4..7.
  for (int k = 0; k < 5; ++k) {
    const int x = kCx - 20 + noise.below(41);
    const int y = kCy - 6 + noise.below(13);
    puffs.push_back({x, y, 4 + noise.below(4)});
  }
  // The fire is built in this buffer and not on the sheet, so that the sparks can later tell an
  // empty pixel, '.', from a burning one.
  std::vector<char> ink_at(kW * kH, '.');
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      int heat = 0;
      for (const Puff& p : puffs) {
        // Doubling the vertical distance makes each puff an ellipse: with radius 10 it ends 10
        // columns to the side but only 5 rows up or down.
        const int dx = x - p.x, dy = (y - p.y) * 2;
        const int d2 = dx * dx + dy * dy, r2 = p.r * p.r;
        // A puff gives 256 at its centre, falling with the square of the distance to 0 at its
        // edge. With radius 10, a pixel 5 columns away gets (100 - 25) * 256 / 100 = 192.
        // Overlapping puffs add up, which is what makes the crowded middle hotter than any single
        // puff.
        if (d2 < r2) heat += (r2 - d2) * 256 / r2;
      }
      // Adds -20..20. Since even +20 stays below the lowest colour threshold, 30, flicker alone
      // cannot light a pixel outside the fire; it only roughens the borders between colours.
      heat += noise.below(41) - 20;  // flicker
      const int cx = x - kCx, cy = (y - kCy) * 2;
      // A broad glow on top of the puffs: 128 at the heart, fading to 0 at 30 columns or 15 rows
      // away. At 15 columns it is (256 - 64) / 2 = 96. Without the max() it would turn negative
      // further out and cool the outer puffs.
      heat += std::max(0, 256 - (cx * cx + cy * cy) * 256 / (30 * 30)) / 2;
      char c = '.';
      // Tested from hottest to coolest, and each limit belongs to the cooler colour: 230 is still
      // 'o', 231 is 'y'. The heart pixel gets at least 256 from the central puff plus 128 of glow
      // minus 20 of flicker, 364, so it is 'Y' whatever the noise gives.
      if (heat > 330)
        c = 'Y';
      else if (heat > 230)
        c = 'y';
      else if (heat > 150)
        c = 'o';
      else if (heat > 85)
        c = 'r';
      else if (heat > 30)
        c = 'R';
      ink_at[y * kW + x] = c;
    }
  }
  // Sparks: a hot pixel with a cooler one trailing outwards, past the fire.
  auto free_at = [&](int x, int y) {
    // The bounds are tested before the buffer is read, so callers may pass positions outside the
    // region.
    return x >= 0 && x < kW && y >= 0 && y < kH && ink_at[y * kW + x] == '.';
  };
  // Sixteen attempts, not sixteen sparks: those that fall on fire, on an earlier spark or outside
  // the region are dropped.
  for (int k = 0; k < 16; ++k) {
    const auto& d = kDirs[noise.below(12)];
    // Distances of 22..35 keep x within 4..74, but straight up or down a distance of 35 moves y by
    // 17, to -1 or 33, both outside the 32 rows.
    const int dist = 22 + noise.below(14);
    const int x = kCx + d[0] * dist / 16, y = kCy + d[1] * dist / 32;
    if (!free_at(x, y)) continue;
    ink_at[y * kW + x] = noise.below(2) ? 'y' : 'o';
    // Each comparison counts as 0 or 1, so the difference is the sign of the direction: {14, 8}
    // trails one pixel right and one down, {-16, 0} one pixel left. The limit of 4 for y gives the
    // plain sign too, as the table's non-zero y values are 8 or more in size.
    const int x2 = x + (d[0] > 0) - (d[0] < 0);
    const int y2 = y + (d[1] > 4) - (d[1] < -4);
    // The trailing pixel needs its own test, since it can leave the region or hit another spark
    // even though the spark itself was free.
    if (free_at(x2, y2)) ink_at[y2 * kW + x2] = 'o';
  }
  // Empty pixels are copied as black too, so this replaces whatever the sheet held in the region.
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      sheet.pixels[static_cast<std::size_t>(kTop + y) * sheet.Width + kLeft +
                   x] = ink(ink_at[y * kW + x]);
}

// The digits: 6 x 9 with doubled strokes, amber, lighter at the top.
const char* const kDigits[10][9] = {
    {".####.", "##..##", "##..##", "##..##", "##..##", "##..##", "##..##",
     "##..##", ".####."},
    {"..##..", ".###..", "####..", "..##..", "..##..", "..##..", "..##..",
     "..##..", "######"},
    {".####.", "##..##", "....##", "....##", "..###.", ".##...", "##....",
     "##....", "######"},
    {".####.", "##..##", "....##", "....##", "..###.", "....##", "....##",
     "##..##", ".####."},
    {"...##.", "..###.", ".####.", "##.##.", "##.##.", "######", "...##.",
     "...##.", "...##."},
    {"######", "##....", "##....", "#####.", "....##", "....##", "....##",
     "##..##", ".####."},
    {"..###.", ".##...", "##....", "#####.", "##..##", "##..##", "##..##",
     "##..##", ".####."},
    {"######", "....##", "....##", "...##.", "...##.", "..##..", "..##..",
     "..##..", "..##.."},
    {".####.", "##..##", "##..##", "##..##", ".####.", "##..##", "##..##",
     "##..##", ".####."},
    {".####.", "##..##", "##..##", "##..##", ".#####", "....##", "....##",
     "...##.", ".###.."},
};

}  // namespace

// A std::logic_error from a drawing that does not fit, or that uses an unknown ink, passes through
// to the caller.
TBitmap make_sprite_sheet() {
  TBitmap sheet;
  sheet.Width = game::kSheetWidth;
  sheet.Height = game::kSheetHeight;
  // The black fill has to come before any painting: it supplies the margins, the gaps between
  // regions and the ends of short rows.
  sheet.pixels.assign(
      static_cast<std::size_t>(game::kSheetWidth) * game::kSheetHeight,
      platform::clBlack);
  // A drawing appears on the sheet only if it is listed here; defining it above is not enough. The
  // list holds pointers, so the row strings are not copied. The order matters only if regions
  // overlap, where the later drawing wins.
  for (const Art* art : {&kShip, &kTarget, &kFuelTank, &kBase, &kRocket,
                         &kFloater, &kEnemy, &kLifeIcon})
    paint(sheet, *art);
  paint_explosion(sheet);
  return sheet;
}

// Each digit has a cell 8 columns wide, and its pattern fills the first 6. Columns 8n + 6 and 8n +
// 7 are never written and keep the initial black, which separates neighbouring digits.
TBitmap make_digit_strip() {
  TBitmap strip;
  strip.Width = 80;
  strip.Height = 9;
  strip.pixels.assign(80 * 9, platform::clBlack);
  for (int n = 0; n < 10; ++n) {
    for (int y = 0; y < 9; ++y) {
      // The colour depends only on the row: 0..2 are pale yellow, 3..5 yellow and 6..8 orange, so
      // all digits shade alike.
      const TColor c = ink(y < 3 ? 'Y' : y < 6 ? 'y' : 'o');
      // Only '#' is written; '.' leaves the black fill. For digit 3, row 4, column 2 the pattern
      // "..###." has a '#', so element 4 * 80 + 8 * 3 + 2 = 346 becomes yellow.
      for (int x = 0; x < 6; ++x)
        if (kDigits[n][y][x] == '#') strip.pixels[y * 80 + 8 * n + x] = c;
    }
  }
  return strip;
}

}  // namespace gen
