// The drawing surface of the main window and the bitmaps copied onto it.
//
// The surface is the game's only picture of the scene and also its collision
// map, so every operation here does exactly what the game relies on: the fill
// rule for reversed rectangles, nearest-pixel stretching, border flood fills,
// opaque text boxes and lines that a black redraw removes again.
//
// Any 32-bit coordinate is safe: drawing is clipped to the surface and a source
// rectangle that reaches past a bitmap reads nothing from outside it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// 0x00RRGGBB.
using TColor = std::uint32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
// What GetPixel answers outside the surface: neither black nor white.
constexpr TColor clInvalid = 0xFFFFFFFF;

constexpr TColor rgb(int r, int g, int b) {
  return (static_cast<TColor>(r & 255) << 16) |
         (static_cast<TColor>(g & 255) << 8) | static_cast<TColor>(b & 255);
}

// (left, top, right, bottom), right and bottom exclusive.
struct TRect {
  std::int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

inline TRect Rect(std::int32_t l, std::int32_t t, std::int32_t r,
                  std::int32_t b) {
  return TRect{l, t, r, b};
}

// A picture in memory, 24-bit colour, row 0 at the top.
class TBitmap {
 public:
  int Width = 0;
  int Height = 0;
  std::vector<TColor> pixels;  // Width * Height, row by row from the top

  bool Empty() const { return Width <= 0 || Height <= 0; }
  // The pixel at (x, y); clInvalid outside the picture.
  TColor Pixel(int x, int y) const;

  // Reads an uncompressed BMP (1, 4, 8, 24 or 32 bits, bottom-up or top-down).
  // Throws EPlatformError("Cannot open file <name>") when the file cannot be
  // read and EPlatformError("Bitmap image is not valid") for anything
  // malformed. On failure the bitmap is left empty.
  void LoadFromFile(const std::string& name);
  void LoadFromMemory(const std::uint8_t* data, std::size_t size);
  // Only the picture's top-left corner of at most most_width x most_height
  // pixels, the rest of its rows passed over unread (an error in a colour
  // index there goes unseen).
  void LoadFromMemory(const std::uint8_t* data, std::size_t size,
                      int most_width, int most_height);

  // Writes a 24-bit bottom-up BMP. Returns false when the file cannot be
  // written.
  bool SaveToFile(const std::string& name) const;
  // The same bytes in memory.
  std::vector<std::uint8_t> SaveToMemory() const;
};

enum class TFillStyle { fsBorder, fsSurface };

class TCanvas {
 public:
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 512;

  struct TBrush {
    TColor Color = clBlack;
  } Brush;
  struct TPen {
    TColor Color = clBlack;
    int Width = 1;
  } Pen;
  struct TFont {
    std::string Name = "MS Sans Serif";
    TColor Color = clBlack;
    int Size = 8;  // points on a 96-pixels-per-inch screen
  } Font;

  // Called after every flood fill, for whoever watches the fills (the
  // tests); unset in play.
  std::function<void()> OnFloodFill;

  TCanvas();

  // Fills left <= x < right, top <= y < bottom with the brush colour. A pair
  // given the other way round fills smaller+1 .. larger inclusive on that axis.
  void FillRect(std::int32_t left, std::int32_t top, std::int32_t right,
                std::int32_t bottom);
  void FillRect(const TRect& r) { FillRect(r.Left, r.Top, r.Right, r.Bottom); }

  // Copies source (in the bitmap's pixels) onto dest (in surface pixels),
  // stretching or shrinking by nearest pixel: destination pixel x of a dest
  // span [dl, dr) takes source column sl + ((2 (x - dl) + 1) * sw) / (2 dw),
  // and likewise for rows. No transparency. Source pixels outside the bitmap
  // are drawn black. An empty or reversed rectangle copies nothing.
  void CopyRect(const TRect& dest, const TBitmap& src, const TRect& source);

  // The colour at (x, y); clInvalid outside the surface.
  TColor GetPixel(std::int64_t x, std::int64_t y) const;
  // Sets one pixel (clipped). Not a game operation; for tests and tools.
  void SetPixel(std::int64_t x, std::int64_t y, TColor c);

  // fsBorder: fills with the brush colour every pixel 4-connected to (x, y)
  // that is not `color`, stopping at pixels of `color`. Nothing when (x, y)
  // is itself `color` or outside the surface. fsSurface: fills the connected
  // pixels that are `color`. Ends whatever the brush colour, also when it is
  // the region's own. OnFloodFill is called after every call, filled or not.
  void FloodFill(std::int32_t x, std::int32_t y, TColor color,
                 TFillStyle style);
  // One row number for each column of the surface.
  using TColumnRows = std::array<std::int32_t, kWidth>;
  // Whether the region FloodFill(x, y, color, style) would fill holds a
  // pixel above row line[x] of its column. Nothing is filled.
  bool FloodReaches(std::int32_t x, std::int32_t y, TColor color,
                    TFillStyle style, const TColumnRows& line);
  // FloodFill kept below a line: pixels above row line[x] of their column
  // are neither filled nor passed through. OnFloodFill is called after it.
  void FloodFillBelow(std::int32_t x, std::int32_t y, TColor color,
                      TFillStyle style, const TColumnRows& line);

  // Draws text with its top-left corner at (x, y) in the font colour and size
  // on an opaque box of the brush colour, one line high (size 15: 20 pixels,
  // size 25: 33). Text is UTF-8; malformed bytes are drawn as Latin-1. Glyphs
  // are not anti-aliased. Without any font the box is still drawn.
  void TextOut(std::int32_t x, std::int32_t y, const std::string& text);
  // The box TextOut would fill, without drawing.
  TRect TextExtent(std::int32_t x, std::int32_t y,
                   const std::string& text) const;

  void MoveTo(std::int32_t x, std::int32_t y);
  // A line from the pen position to (x, y), end point excluded, in the pen
  // colour and width; the pen position moves to (x, y). Drawing the same
  // calls again in black removes every pixel the first drawing set. Lines of
  // any 32-bit length are clipped to the surface, not walked point by point.
  void LineTo(std::int32_t x, std::int32_t y);

  // The whole surface in one colour, state untouched (window repaint).
  void Clear(TColor c);

  const TColor* data() const { return pixels_.data(); }
  // Writable pixels: every row counts as drawn.
  TColor* data() {
    drawn_.fill(~0ULL);
    return pixels_.data();
  }

  // The rows drawn into since the last call, a bit a row (row y is bit
  // y % 64 of word y / 64), and the marks cleared. Every drawing operation
  // marks at least the rows it changed, so a row without its mark is as it
  // was; a new canvas counts as drawn everywhere. The window uses it to
  // show only what changed.
  using TRowMarks = std::array<std::uint64_t, kHeight / 64>;
  // Whether any row is drawn into since the marks were last taken.
  bool HasDrawnRows() const {
    for (std::uint64_t w : drawn_) {
      if (w != 0) return true;
    }
    return false;
  }
  TRowMarks TakeDrawnRows() {
    const TRowMarks out = drawn_;
    drawn_.fill(0);
    return out;
  }
  // The surface as a bitmap (for screenshots).
  TBitmap ToBitmap() const;

 private:
  // The flood fill proper, from a point on the surface: fills the region,
  // only finds whether it reaches above `line`, or fills its part below.
  enum class FillMode { kPaint, kProbe, kPaintBelow };
  bool fill_from(int x, int y, TColor color, TFillStyle style, FillMode mode,
                 const std::int32_t* line);
  // Makes row y's bits of the fill ready: which pixels it may still enter,
  // and (probing) which lie above the line.
  void fill_row(int y, TColor color, bool border, FillMode mode,
                const std::int32_t* line);

  // Marks rows y0 .. y1-1 (clipped to the surface) as drawn.
  void mark_rows(std::int64_t y0, std::int64_t y1);

  std::vector<TColor> pixels_;
  TRowMarks drawn_ = all_rows();
  static constexpr TRowMarks all_rows() {
    TRowMarks m{};
    for (auto& w : m) w = ~0ULL;
    return m;
  }
  std::int32_t pen_x_ = 0, pen_y_ = 0;
  // Scratch space of the flood fill, a bit a pixel, allocated once. A row's
  // bits are worked out when the fill first reaches the row, which the
  // row's stamp records; the stamps change with every fill, so nothing needs
  // clearing and a brush of the region's own colour still ends.
  static constexpr int kFillWords = kWidth / 64;
  std::vector<std::uint64_t> fill_open_;   // may be entered and is not yet
  std::vector<std::uint64_t> fill_above_;  // above the line (probing)
  std::vector<std::uint32_t> fill_row_stamp_;
  std::uint32_t fill_stamp_ = 0;
  std::vector<std::uint32_t> fill_stack_;  // the first pixels of runs
};

// The height in pixels of one line of text at `points` on a 96 dpi screen.
int LineHeightForPoints(int points);

}  // namespace platform
