// The built-in font: the game's own one-colour bitmap face at 8, 15 and 25
// points, built into the program, so that the same text gives the same pixels
// on every machine. TextOut draws with it, and so do the window's dialogs,
// through the two calls at the end: measuring a text and drawing its ink into
// any 32-bit pixel buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/canvas.h"

namespace platform {

// One character of a face: its ink as a mask (1 = ink, no shades), as many
// rows as the line is high, starting `left` columns right of the pen
// position, and how far the pen moves on.
struct TGlyph {
  int advance = 0;
  int left = 0;
  int width = 0;
  std::vector<std::uint8_t> ink;  // width * line height, row by row
  // The same ink as runs of pixels along the rows, which is how it is drawn.
  struct Run {
    std::int16_t row, first, end;  // columns first .. end - 1
  };
  std::vector<Run> runs;
};

// The font at one size.
class TFontFace {
 public:
  int Points() const { return points_; }
  int LineHeight() const { return line_height_; }
  // Rows from the top of the line to the base line.
  int Ascent() const { return ascent_; }
  // Whether the face has a glyph of its own for `ch`.
  bool Has(char32_t ch) const;
  // The glyph of `ch`; the box for a character the face lacks.
  const TGlyph& Glyph(char32_t ch) const;
  const TGlyph& MissingBox() const { return missing_; }
  // The characters the face has, in order.
  std::vector<char32_t> Characters() const;

 private:
  friend struct FontReader;
  int points_ = 0, line_height_ = 0, ascent_ = 0;
  TGlyph missing_;
  std::vector<char32_t> codes_;  // sorted
  std::vector<TGlyph> glyphs_;   // in the order of codes_
  std::vector<int> latin1_;      // index into glyphs_ per code 0..255, or -1
};

// The faces of the built-in font, smallest first (empty only if the built-in
// bytes were damaged, which the build does not let happen).
const std::vector<TFontFace>& BuiltinFaces();

// The face TextOut uses for `points`: the face of that size, or else the
// largest whose line fits in the line height of `points`, or else the
// smallest. nullptr only without any face.
const TFontFace* BuiltinFace(int points);

// Reads a font file image; empty when it is not a well-formed font.
std::vector<TFontFace> ReadFont(const std::uint8_t* data, std::size_t size);

// A 32-bit picture in memory, one TColor (0x00RRGGBB) a pixel, rows `pitch`
// pixels apart.
struct TPixelBuffer {
  TColor* pixels = nullptr;
  int width = 0;
  int height = 0;
  int pitch = 0;
};

// The width in pixels of `text` (UTF-8, read leniently) in `face`.
std::int64_t TextWidth(const TFontFace& face, std::string_view text);

// Draws the ink of `text` in colour `ink`, the top-left corner of its line
// at (x, y), and nothing else (no background), clipped to `clip` and to the
// buffer. Returns the text's width.
std::int64_t DrawText(const TPixelBuffer& target, const TFontFace& face,
                      std::int64_t x, std::int64_t y, std::string_view text,
                      TColor ink, const TRect& clip);

}  // namespace platform
