#include "platform/font.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "platform/utf8.h"

extern const std::uint8_t builtin_font_bin[];
extern const std::size_t builtin_font_bin_size;

namespace platform {

bool TFontFace::Has(char32_t ch) const {
  if (ch < 256) return latin1_[ch] >= 0;
  return std::binary_search(codes_.begin(), codes_.end(), ch);
}

const TGlyph& TFontFace::Glyph(char32_t ch) const {
  if (ch < 256) {
    const int i = latin1_[ch];
    return i >= 0 ? glyphs_[static_cast<std::size_t>(i)] : missing_;
  }
  const auto it = std::lower_bound(codes_.begin(), codes_.end(), ch);
  if (it == codes_.end() || *it != ch) return missing_;
  return glyphs_[static_cast<std::size_t>(it - codes_.begin())];
}

std::vector<char32_t> TFontFace::Characters() const { return codes_; }

// The reader of the format the asset generator writes (see there).
struct FontReader {
  const std::uint8_t* p;
  std::size_t left;
  bool ok = true;

  unsigned take(std::size_t n) {
    if (left < n) {
      ok = false;
      return 0;
    }
    unsigned v = 0;
    for (std::size_t i = 0; i < n; ++i) v |= unsigned{p[i]} << (8 * i);
    p += n;
    left -= n;
    return v;
  }

  bool glyph(TGlyph& g, int height) {
    g.left = static_cast<std::int8_t>(take(1));
    g.width = static_cast<int>(take(1));
    g.advance = static_cast<int>(take(1));
    const std::size_t bytes = (static_cast<std::size_t>(g.width) + 7) / 8;
    const std::size_t size = bytes * static_cast<std::size_t>(height);
    if (!ok || left < size) return ok = false;
    // The ink row by row, the runs counted first so that their list is
    // made once.
    const auto w = static_cast<std::size_t>(g.width);
    g.ink.assign(w * static_cast<std::size_t>(height), 0);
    std::size_t runs = 0;
    for (int y = 0; y < height; ++y) {
      const std::uint8_t* bits = p + static_cast<std::size_t>(y) * bytes;
      std::uint8_t* row = g.ink.data() + static_cast<std::size_t>(y) * w;
      std::uint8_t before = 0;
      for (std::size_t x = 0; x < w; ++x) {
        const std::uint8_t v = (bits[x / 8] >> (7 - x % 8)) & 1;
        row[x] = v;
        runs += v & ~before;
        before = v;
      }
    }
    p += size;
    left -= size;
    g.runs.reserve(runs);
    for (int y = 0; y < height; ++y) {
      const std::uint8_t* row = g.ink.data() + static_cast<std::size_t>(y) * w;
      for (std::size_t x = 0; x < w;) {
        if (row[x] == 0) {
          ++x;
          continue;
        }
        const std::size_t first = x;
        while (x < w && row[x] != 0) ++x;
        g.runs.push_back({static_cast<std::int16_t>(y),
                          static_cast<std::int16_t>(first),
                          static_cast<std::int16_t>(x)});
      }
    }
    return true;
  }

  // Passes over a glyph without reading its ink.
  bool skip_glyph(int height) {
    take(1);  // left
    const std::size_t bytes = (static_cast<std::size_t>(take(1)) + 7) / 8;
    take(1);  // advance
    const std::size_t size = bytes * static_cast<std::size_t>(height);
    if (!ok || left < size) return ok = false;
    p += size;
    left -= size;
    return true;
  }

  // Where a face's glyphs begin in the file (after its header), and how
  // many it has besides the box for missing characters.
  struct FaceAt {
    const std::uint8_t* glyphs;
    std::size_t left;
    unsigned count;
  };

  // Reads the faces' headers and checks the whole file (every glyph's size,
  // the characters in order, nothing after the last face) without reading
  // any ink: the faces come back with their sizes alone, and where each
  // one's glyphs lie. Empty when the file is not a well-formed font.
  std::vector<TFontFace> scan(std::vector<FaceAt>& at) {
    std::vector<TFontFace> faces;
    at.clear();
    if (take(4) != 0x46564B53u || take(1) != 1) return {};  // "SKVF", 1
    const unsigned count = take(1);
    for (unsigned f = 0; ok && f < count; ++f) {
      TFontFace face;
      face.points_ = static_cast<int>(take(1));
      face.line_height_ = static_cast<int>(take(1));
      face.ascent_ = static_cast<int>(take(1));
      take(1);
      const unsigned glyphs = take(2);
      if (!ok || glyphs == 0 || face.line_height_ == 0) return {};
      at.push_back(FaceAt{p, left, glyphs - 1});
      if (take(4) != 0xFFFFFFFFu || !skip_glyph(face.line_height_)) return {};
      char32_t last = 0;
      for (unsigned i = 1; ok && i < glyphs; ++i) {
        const char32_t code = take(4);
        if (!skip_glyph(face.line_height_)) return {};
        if (i > 1 && code <= last) return {};
        last = code;
      }
      faces.push_back(std::move(face));
    }
    if (!ok || left != 0) return {};
    return faces;
  }

  // Reads the glyphs of a face that scan found well formed.
  static void read_glyphs(TFontFace& face, const FaceAt& at) {
    FontReader r{at.glyphs, at.left};
    const int height = face.line_height_;
    face.latin1_.assign(256, -1);
    r.take(4);
    r.glyph(face.missing_, height);
    face.codes_.reserve(at.count);
    face.glyphs_.reserve(at.count);
    for (unsigned i = 0; i < at.count; ++i) {
      const char32_t code = r.take(4);
      TGlyph g;
      r.glyph(g, height);
      if (code < 256)
        face.latin1_[code] = static_cast<int>(face.glyphs_.size());
      face.codes_.push_back(code);
      face.glyphs_.push_back(std::move(g));
    }
  }
};

std::vector<TFontFace> ReadFont(const std::uint8_t* data, std::size_t size) {
  FontReader r{data, size};
  std::vector<FontReader::FaceAt> at;
  std::vector<TFontFace> faces = r.scan(at);
  for (std::size_t i = 0; i < faces.size(); ++i) {
    FontReader::read_glyphs(faces[i], at[i]);
  }
  return faces;
}

namespace {

// The built-in font, its faces' glyphs read the first time each face is
// asked for: the start button's caption, on the first picture the window
// shows, needs only the smallest face.
struct BuiltinFont {
  std::vector<FontReader::FaceAt> at;
  std::vector<TFontFace> faces;
  std::unique_ptr<std::once_flag[]> read;

  BuiltinFont() {
    FontReader r{builtin_font_bin, builtin_font_bin_size};
    faces = r.scan(at);
    read = std::make_unique<std::once_flag[]>(faces.size());
  }

  const TFontFace& face(std::size_t i) {
    std::call_once(read[i],
                   [this, i] { FontReader::read_glyphs(faces[i], at[i]); });
    return faces[i];
  }
};

BuiltinFont& builtin() {
  static BuiltinFont font;
  return font;
}

}  // namespace

const std::vector<TFontFace>& BuiltinFaces() {
  BuiltinFont& font = builtin();
  for (std::size_t i = 0; i < font.faces.size(); ++i) font.face(i);
  return font.faces;
}

const TFontFace* BuiltinFace(int points) {
  BuiltinFont& font = builtin();
  if (font.faces.empty()) return nullptr;
  const int line = LineHeightForPoints(points);
  std::size_t best = 0;
  for (std::size_t i = 0; i < font.faces.size(); ++i) {
    const TFontFace& f = font.faces[i];
    if (f.Points() == points) return &font.face(i);
    if (f.LineHeight() <= line) best = i;
  }
  return &font.face(best);
}

std::int64_t TextWidth(const TFontFace& face, std::string_view text) {
  std::int64_t width = 0;
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char c = decode_utf8(text, i);
    width += face.Glyph(c.code).advance;
    i += c.length;
  }
  return width;
}

std::int64_t DrawText(const TPixelBuffer& target, const TFontFace& face,
                      std::int64_t x, std::int64_t y, std::string_view text,
                      TColor ink, const TRect& clip) {
  // The part of the buffer that may be drawn on.
  const std::int64_t x0 = std::max<std::int64_t>(clip.Left, 0);
  const std::int64_t y0 = std::max<std::int64_t>(clip.Top, 0);
  const std::int64_t x1 = std::min<std::int64_t>(clip.Right, target.width);
  const std::int64_t y1 = std::min<std::int64_t>(clip.Bottom, target.height);
  const int h = face.LineHeight();
  const std::int64_t r0 = std::max<std::int64_t>(0, y0 - y);
  const std::int64_t r1 = std::min<std::int64_t>(h, y1 - y);
  const bool rows_visible = target.pixels != nullptr && x0 < x1 && r0 < r1;
  std::int64_t pen = x;
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char c = decode_utf8(text, i);
    i += c.length;
    const TGlyph& g = face.Glyph(c.code);
    const std::int64_t gx = pen + g.left;
    pen += g.advance;
    if (!rows_visible || gx >= x1 || gx + g.width <= x0) continue;
    const std::int64_t c0 = std::max<std::int64_t>(0, x0 - gx);
    const std::int64_t c1 = std::min<std::int64_t>(g.width, x1 - gx);
    for (const TGlyph::Run& run : g.runs) {
      if (run.row < r0 || run.row >= r1) continue;
      const std::int64_t a = std::max<std::int64_t>(run.first, c0);
      const std::int64_t b = std::min<std::int64_t>(run.end, c1);
      if (a >= b) continue;
      TColor* row = target.pixels + (y + run.row) * target.pitch + gx;
      std::fill(row + a, row + b, ink);
    }
  }
  return pen - x;
}

}  // namespace platform
