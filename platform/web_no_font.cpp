// The page draws text without a face until the built-in one is here: the
// text boxes appear, the glyphs do not.
#include "platform/font.h"

namespace plat {

struct TFontFace::Impl {};

TFontFace::TFontFace(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
TFontFace::~TFontFace() = default;
int TFontFace::LineHeight() const { return 0; }
const TGlyph& TFontFace::Glyph(char32_t) {
  static const TGlyph kNone;
  return kNone;
}

TFontFace* FindFontFace(const std::string&, int) { return nullptr; }
std::string FontFileFor(const std::string&) { return {}; }
void UseFontFile(const std::string&) {}

}  // namespace plat
