#include "platform/font.h"

#include <algorithm>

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
    g.ink.assign(static_cast<std::size_t>(g.width) * height, 0);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < g.width; ++x) {
        const std::uint8_t b = p[static_cast<std::size_t>(y) * bytes + x / 8];
        g.ink[static_cast<std::size_t>(y) * g.width + x] =
            (b >> (7 - x % 8)) & 1;
      }
    }
    p += size;
    left -= size;
    for (int y = 0; y < height; ++y) {
      const std::uint8_t* row =
          g.ink.data() + static_cast<std::size_t>(y) * g.width;
      for (int x = 0; x < g.width;) {
        if (row[x] == 0) {
          ++x;
          continue;
        }
        const int first = x;
        while (x < g.width && row[x] != 0) ++x;
        g.runs.push_back({static_cast<std::int16_t>(y),
                          static_cast<std::int16_t>(first),
                          static_cast<std::int16_t>(x)});
      }
    }
    return true;
  }

  std::vector<TFontFace> read() {
    std::vector<TFontFace> faces;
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
      face.latin1_.assign(256, -1);
      if (take(4) != 0xFFFFFFFFu || !glyph(face.missing_, face.line_height_))
        return {};
      for (unsigned i = 1; ok && i < glyphs; ++i) {
        const char32_t code = take(4);
        TGlyph g;
        if (!glyph(g, face.line_height_)) return {};
        if (!face.codes_.empty() && code <= face.codes_.back()) return {};
        if (code < 256)
          face.latin1_[code] = static_cast<int>(face.glyphs_.size());
        face.codes_.push_back(code);
        face.glyphs_.push_back(std::move(g));
      }
      faces.push_back(std::move(face));
    }
    if (!ok || left != 0) return {};
    return faces;
  }
};

std::vector<TFontFace> ReadFont(const std::uint8_t* data, std::size_t size) {
  FontReader r{data, size};
  return r.read();
}

const std::vector<TFontFace>& BuiltinFaces() {
  static const std::vector<TFontFace> faces =
      ReadFont(builtin_font_bin, builtin_font_bin_size);
  return faces;
}

const TFontFace* BuiltinFace(int points) {
  const std::vector<TFontFace>& faces = BuiltinFaces();
  if (faces.empty()) return nullptr;
  const int line = LineHeightForPoints(points);
  const TFontFace* best = &faces.front();
  for (const TFontFace& f : faces) {
    if (f.Points() == points) return &f;
    if (f.LineHeight() <= line) best = &f;
  }
  return best;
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
