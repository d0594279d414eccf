// The built-in font and the text reading under it: every size has the whole
// of Latin-1 in one-colour glyphs that fit their line, a character it lacks
// shows as a box, drawing into any pixel buffer keeps to its clip, and a
// fixed text gives the same pixels on every run and machine.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/canvas.h"
#include "platform/font.h"
#include "platform/utf8.h"

// The font's bytes as the program carries them.
extern const std::uint8_t builtin_font_bin[];
extern const std::size_t builtin_font_bin_size;

namespace {

using platform::TCanvas;
using platform::TColor;
using platform::TFontFace;

constexpr TColor kRed = 0xFF0000;
constexpr TColor kBlue = 0x0000FF;

std::vector<char32_t> latin1() {
  std::vector<char32_t> all;
  for (char32_t c = 0x20; c <= 0x7E; ++c) all.push_back(c);
  for (char32_t c = 0xA0; c <= 0xFF; ++c) all.push_back(c);
  return all;
}

std::string utf8(char32_t c) {
  std::string s;
  platform::append_utf8(s, c);
  return s;
}

int ink_count(const platform::TGlyph& g) {
  int n = 0;
  for (std::uint8_t v : g.ink) n += v;
  return n;
}

TEST(BuiltinFont, ThreeSizesFillingTheirLines) {
  const std::vector<TFontFace>& faces = platform::BuiltinFaces();
  ASSERT_EQ(faces.size(), 3u);
  const std::pair<int, int> sizes[] = {{8, 11}, {15, 20}, {25, 33}};
  for (std::size_t i = 0; i < 3; ++i) {
    const TFontFace& f = faces[i];
    SCOPED_TRACE(testing::Message() << "size " << f.Points());
    EXPECT_EQ(f.Points(), sizes[i].first);
    EXPECT_EQ(f.LineHeight(), sizes[i].second);
    EXPECT_EQ(f.LineHeight(), platform::LineHeightForPoints(f.Points()));
    EXPECT_EQ(platform::BuiltinFace(f.Points()), &f);
    // Capitals and descenders between them use the whole line: some glyph
    // has ink in its top row (an accent) and some in its bottom row.
    bool top = false, bottom = false;
    for (char32_t c : f.Characters()) {
      const platform::TGlyph& g = f.Glyph(c);
      for (int x = 0; x < g.width; ++x) {
        top = top || g.ink[static_cast<std::size_t>(x)] != 0;
        bottom =
            bottom ||
            g.ink[static_cast<std::size_t>(f.LineHeight() - 1) * g.width + x] !=
                0;
      }
    }
    EXPECT_TRUE(top);
    EXPECT_TRUE(bottom);
    EXPECT_GT(f.Ascent(), f.LineHeight() / 2);
    EXPECT_LT(f.Ascent(), f.LineHeight());
  }
}

TEST(BuiltinFont, CoversLatin1WithGlyphsOfItsOwn) {
  // Characters drawn alike on purpose: the no-break space as the space, the
  // soft hyphen as the hyphen, and capital I as small l (a plain stem).
  const std::set<std::pair<char32_t, char32_t>> alike = {
      {U' ', 0xA0}, {U'-', 0xAD}, {U'I', U'l'}};
  for (const TFontFace& f : platform::BuiltinFaces()) {
    SCOPED_TRACE(testing::Message() << "size " << f.Points());
    std::map<std::pair<int, std::vector<std::uint8_t>>, char32_t> seen;
    for (char32_t c : latin1()) {
      SCOPED_TRACE(testing::Message() << "U+" << std::hex << unsigned(c));
      ASSERT_TRUE(f.Has(c));
      const platform::TGlyph& g = f.Glyph(c);
      EXPECT_NE(&g, &f.MissingBox());
      EXPECT_GT(g.advance, 0);
      EXPECT_EQ(g.ink.size(),
                static_cast<std::size_t>(g.width) * f.LineHeight());
      // Ink within the glyph's own advance, and only where there are
      // letters: everything but the spaces has some.
      EXPECT_GE(g.left, 0);
      EXPECT_LE(g.left + g.width, g.advance);
      EXPECT_EQ(ink_count(g) == 0, c == U' ' || c == 0xA0);
      const auto key = std::make_pair(g.left, g.ink);
      const auto [it, fresh] = seen.emplace(key, c);
      if (!fresh) {
        EXPECT_TRUE(alike.count({it->second, c}))
            << "drawn like U+" << unsigned(it->second);
      }
    }
    // Controls and what lies past Latin-1 are not in the font.
    for (char32_t c :
         {char32_t{0}, char32_t{0x1F}, char32_t{0x7F}, char32_t{0x9F},
          char32_t{0x100}, char32_t{0x20AC}, char32_t{0x1F600}}) {
      EXPECT_FALSE(f.Has(c)) << unsigned(c);
      EXPECT_EQ(&f.Glyph(c), &f.MissingBox());
    }
  }
}

// Draws `text` in white on a red box at (10, 10) and returns the canvas.
TCanvas drawn(int size, const std::string& text) {
  TCanvas c;
  c.Font.Size = size;
  c.Font.Color = platform::clWhite;
  c.Brush.Color = kRed;
  c.TextOut(10, 10, text);
  return c;
}

// The ink pixels of the canvas, as their positions.
std::set<std::pair<int, int>> white_pixels(const TCanvas& c) {
  std::set<std::pair<int, int>> out;
  for (int y = 0; y < TCanvas::kHeight; ++y)
    for (int x = 0; x < TCanvas::kWidth; ++x)
      if (c.GetPixel(x, y) == platform::clWhite) out.insert({x, y});
  return out;
}

TEST(BuiltinFont, AMissingCharacterShowsAsABox) {
  for (int size : {8, 15, 25}) {
    SCOPED_TRACE(testing::Message() << "size " << size);
    const TFontFace& f = *platform::BuiltinFace(size);
    const platform::TGlyph& box = f.MissingBox();
    // An outline: ink in its four sides, none in its middle.
    ASSERT_GT(box.width, 2);
    std::vector<int> rows;
    for (int y = 0; y < f.LineHeight(); ++y)
      if (box.ink[static_cast<std::size_t>(y) * box.width] != 0)
        rows.push_back(y);
    ASSERT_GT(rows.size(), 2u);
    const int mid = (rows.front() + rows.back()) / 2;
    EXPECT_EQ(box.ink[static_cast<std::size_t>(mid) * box.width +
                      static_cast<std::size_t>(box.width / 2)],
              0);
    EXPECT_NE(box.ink[static_cast<std::size_t>(rows.front()) * box.width +
                      static_cast<std::size_t>(box.width / 2)],
              0);
    // On the canvas: the euro sign, a control character and an emoji each
    // draw that box where a character of the font would stand.
    const auto expected = white_pixels(drawn(size, "a\xE2\x96\xA1"));
    for (const std::string& lacking :
         {std::string("\xE2\x82\xAC"), std::string("\x07"),
          std::string("\xF0\x9F\x98\x80")}) {
      const std::string text = "a" + lacking;
      const TCanvas c = drawn(size, text);
      const auto ink = white_pixels(c);
      EXPECT_GT(ink.size(), white_pixels(drawn(size, "a")).size());
      EXPECT_EQ(c.TextExtent(10, 10, text).Right,
                10 + f.Glyph(U'a').advance + box.advance);
      // U+25A1 (white square) is not in the font either: the same box.
      EXPECT_EQ(ink, expected);
    }
  }
}

TEST(BuiltinFont, OtherSizesKeepTheirBoxAndUseAFaceThatFits) {
  // A size without a face of its own: the box is still the size's line,
  // the largest face that fits is used, standing in the middle of the box.
  const struct {
    int points, face;
  } cases[] = {{9, 8}, {14, 8}, {16, 15}, {24, 15}, {40, 25}, {1, 8}, {0, 8}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "size " << k.points);
    const TFontFace* f = platform::BuiltinFace(k.points);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Points(), k.face);
    const TCanvas c = drawn(k.points, "Hg");
    const platform::TRect box = c.TextExtent(10, 10, "Hg");
    EXPECT_EQ(box.Bottom - box.Top, platform::LineHeightForPoints(k.points));
    for (auto [x, y] : white_pixels(c)) {
      EXPECT_TRUE(x >= box.Left && x < box.Right && y >= box.Top &&
                  y < box.Bottom)
          << x << "," << y;
    }
  }
}

// FNV-1a over the surface's pixels.
std::uint64_t hash_of(const TCanvas& c) {
  std::uint64_t h = 14695981039346656037ull;
  for (int i = 0; i < TCanvas::kWidth * TCanvas::kHeight; ++i) {
    h = (h ^ c.data()[i]) * 1099511628211ull;
  }
  return h;
}

TEST(BuiltinFont, AFixedTextHasFixedPixels) {
  // The hall of fame's texts (seen by eye in docs/hall-of-fame.png) and
  // Latin-1 letters at the small size; a change of any glyph shows here.
  TCanvas c;
  c.Brush.Color = platform::clBlack;
  c.Font.Color = kRed;
  c.Font.Size = 25;
  c.TextOut(140, 50, "Skarvel Hall of Fame");
  c.Font.Color = platform::clWhite;
  c.Font.Size = 15;
  c.TextOut(220, 120, ".......................Tarskell");
  c.TextOut(170, 120, "900");
  c.TextOut(220, 140, ".......................Åsa Ærøskøbing");
  c.TextOut(170, 140, "800");
  c.Font.Size = 8;
  c.TextOut(10, 400, "Press Return to start: \xC9\xE9\xE8 \xFC\xDF ok");
  EXPECT_EQ(hash_of(c), 0x1111eef5317defa8u) << std::hex << hash_of(c);
}

TEST(BuiltinFont, DrawsIntoAnyBufferWithinItsClip) {
  // A buffer narrower than its rows (pitch 40 for 30 pixels), clipped to a
  // window that cuts the text on every side.
  const TFontFace& f = *platform::BuiltinFace(15);
  const std::string text = "Tarskell \xC4gy";
  const int w = 30, h = 24, pitch = 40;
  std::vector<TColor> full(static_cast<std::size_t>(pitch) * h, kBlue);
  std::vector<TColor> cut = full;
  const platform::TPixelBuffer a{full.data(), w, h, pitch};
  const platform::TPixelBuffer b{cut.data(), w, h, pitch};
  const std::int64_t width = platform::DrawText(
      a, f, -20, 2, text, platform::clWhite, platform::Rect(0, 0, w, h));
  EXPECT_EQ(width, platform::TextWidth(f, text));
  const platform::TRect clip = platform::Rect(3, 5, 21, 15);
  platform::DrawText(b, f, -20, 2, text, platform::clWhite, clip);
  int inked = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < pitch; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * pitch + x;
      const bool inside =
          x >= clip.Left && x < clip.Right && y >= clip.Top && y < clip.Bottom;
      EXPECT_EQ(cut[i], inside ? full[i] : kBlue) << x << "," << y;
      inked += cut[i] == platform::clWhite;
    }
  }
  EXPECT_GT(inked, 10);
  // Far outside the buffer, with a clip larger than it, nothing is touched.
  for (auto [x, y] : {std::pair<std::int64_t, std::int64_t>{-1000000, 0},
                      {1000000, 0},
                      {0, -1000},
                      {0, 1000},
                      {INT64_C(-4000000000), INT64_C(4000000000)}}) {
    std::vector<TColor> px(static_cast<std::size_t>(pitch) * h, kBlue);
    platform::DrawText(platform::TPixelBuffer{px.data(), w, h, pitch}, f, x, y,
                       text, platform::clWhite,
                       platform::Rect(-100, -100, 1000, 1000));
    EXPECT_EQ(px, std::vector<TColor>(px.size(), kBlue)) << x << "," << y;
  }
}

TEST(BuiltinFont, ADamagedFontReadsAsNone) {
  // The reader takes only a whole, well-formed file: the built-in bytes
  // themselves pass, and any cut or a wrong header gives no faces.
  std::vector<std::uint8_t> bytes(builtin_font_bin,
                                  builtin_font_bin + builtin_font_bin_size);
  EXPECT_EQ(platform::ReadFont(bytes.data(), bytes.size()).size(), 3u);
  for (std::size_t n = 0; n < bytes.size(); n += 1 + n / 3)
    EXPECT_TRUE(platform::ReadFont(bytes.data(), n).empty()) << n;
  std::vector<std::uint8_t> longer = bytes;
  longer.push_back(0);
  EXPECT_TRUE(platform::ReadFont(longer.data(), longer.size()).empty());
  std::vector<std::uint8_t> other = bytes;
  other[4] = 2;  // another version
  EXPECT_TRUE(platform::ReadFont(other.data(), other.size()).empty());
}

TEST(Utf8, WellFormedSequencesAndLoneBytes) {
  const struct {
    std::string text;
    char32_t code;
    std::size_t length;
    bool well_formed;
  } cases[] = {
      {"A", U'A', 1, true},
      {"\xC3\xA9", 0xE9, 2, true},
      {"\xE2\x82\xAC", 0x20AC, 3, true},
      {"\xF0\x9F\x98\x80", 0x1F600, 4, true},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4, true},
      // Lone bytes: a Latin-1 byte, a continuation, overlong forms, a
      // surrogate, past U+10FFFF, a cut-off sequence.
      {"\xE9z", 0xE9, 1, false},
      {"\x80", 0x80, 1, false},
      {"\xC0\xBF", 0xC0, 1, false},
      {"\xE0\x9F\xBF", 0xE0, 1, false},
      {"\xED\xA0\x80", 0xED, 1, false},
      {"\xF4\x90\x80\x80", 0xF4, 1, false},
      {"\xE2\x82", 0xE2, 1, false},
      {"\xFF", 0xFF, 1, false},
  };
  for (const auto& k : cases) {
    const platform::Utf8Char c = platform::decode_utf8(k.text, 0);
    EXPECT_EQ(c.code, k.code) << k.text;
    EXPECT_EQ(c.length, k.length) << k.text;
    EXPECT_EQ(c.well_formed, k.well_formed) << k.text;
    if (k.well_formed) {
      EXPECT_EQ(utf8(k.code), k.text);
    }
  }
  EXPECT_EQ(platform::decode_utf8("ab", 2).length, 0u);
  // The first characters of a text, counted the same way.
  EXPECT_EQ(platform::utf8_prefix_bytes("a\xC3\xA9\xE9z", 3), 4u);
  EXPECT_EQ(platform::utf8_prefix_bytes("abc", 10), 3u);
  EXPECT_EQ(platform::utf8_prefix_bytes("abc", 0), 0u);
}

}  // namespace
