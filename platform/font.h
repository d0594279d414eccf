// The faces behind TCanvas::TextOut: a system font found by family name,
// opened at the pixel size whose line fits the text box, and its glyphs as
// plain two-colour masks, cached per line height and character.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plat {

// One character of a face: its ink as a mask (1 = ink, no shades) placed
// relative to the pen position at the top of the line box, and how far the
// pen moves on.
struct TGlyph {
  int advance = 0;
  int left = 0;  // first mask column, right of the pen position
  int top = 0;   // first mask row, below the top of the line box
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> ink;  // width * height, row by row
};

// A font opened for lines of one height.
class TFontFace {
 public:
  struct Impl;
  explicit TFontFace(std::unique_ptr<Impl> impl);
  ~TFontFace();
  TFontFace(const TFontFace&) = delete;
  TFontFace& operator=(const TFontFace&) = delete;

  int LineHeight() const;
  // Rendered on first use and kept; a character the font lacks draws as the
  // font's own replacement box.
  const TGlyph& Glyph(char32_t ch);

 private:
  std::unique_ptr<Impl> impl_;
};

// The face of family `name` (or the system's sans-serif where no font of
// exactly that family is installed) for lines `line_height` pixels high.
// Opened once and kept for the rest of the run; nullptr when no font can be
// found or opened at all.
TFontFace* FindFontFace(const std::string& name, int line_height);

// The font file FindFontFace opens for `name`; empty when there is none.
std::string FontFileFor(const std::string& name);

// Makes every face come from this one file instead of the system's font
// search (an empty path restores the search); a file that cannot be opened
// leaves text without a font. Forgets every face opened so far. For tests.
void UseFontFile(const std::string& path);

}  // namespace plat
