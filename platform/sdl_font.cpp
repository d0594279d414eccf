// Fonts through fontconfig and SDL_ttf. Only the font and glyph rendering of
// SDL_ttf is used, so no video subsystem is needed and the headless host gets
// the same pixels as the window.
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <unordered_map>
#include <utility>

#include "platform/font.h"

namespace plat {

namespace {

// Glyphs are never rendered larger than this, however big the box; a giant
// font size then still costs little.
constexpr int kMaxPixelSize = 512;
// A face forgets its glyphs once it holds this many distinct characters.
constexpr std::size_t kMaxGlyphs = 4096;

bool ttf_ready() {
  static const bool ready = TTF_WasInit() > 0 || TTF_Init() == 0;
  return ready;
}

bool same_family(const char* a, const std::string& b) {
  if (std::strlen(a) != b.size()) return false;
  for (std::size_t i = 0; i < b.size(); ++i) {
    const auto lower = [](unsigned char c) {
      return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
    };
    if (lower(static_cast<unsigned char>(a[i])) !=
        lower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// The file of the best match for `family`; with `exact`, only when the match
// really is of that family (fontconfig otherwise answers with its default).
bool fontconfig_ready() {
  static const bool ready = [] {
    // The game writes nothing to disk: without the home directory fontconfig
    // neither reads the user's font set-up nor writes a font cache there
    // when the system's cache does not cover every font folder.
    FcConfigEnableHome(FcFalse);
    if (FcInit() == FcFalse) return false;
    // Fontconfig's own tables are released at exit, so that leak checkers
    // see nothing left behind.
    std::atexit(FcFini);
    return true;
  }();
  return ready;
}

std::string match_file(const std::string& family, bool exact) {
  if (!fontconfig_ready()) return {};
  FcPattern* pattern = FcPatternCreate();
  if (pattern == nullptr) return {};
  FcPatternAddString(pattern, FC_FAMILY,
                     reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (match == nullptr) return {};
  std::string file;
  bool family_ok = !exact;
  FcChar8* value = nullptr;
  for (int i = 0; exact && FcPatternGetString(match, FC_FAMILY, i, &value) ==
                               FcResultMatch;
       ++i) {
    if (same_family(reinterpret_cast<const char*>(value), family)) {
      family_ok = true;
    }
  }
  if (family_ok &&
      FcPatternGetString(match, FC_FILE, 0, &value) == FcResultMatch) {
    file = reinterpret_cast<const char*>(value);
  }
  FcPatternDestroy(match);
  return file;
}

struct State {
  bool use_override = false;
  std::string override_file;
  std::map<std::string, std::string> files;  // family -> font file
  std::map<std::pair<std::string, int>, std::unique_ptr<TFontFace>> faces;
};

State& state() {
  static State s;
  return s;
}

}  // namespace

struct TFontFace::Impl {
  TTF_Font* font = nullptr;
  int line_height = 0;
  int top = 0;  // rows from the top of the box to the top of the font's line
  std::unordered_map<char32_t, TGlyph> glyphs;

  ~Impl() {
    if (font != nullptr) TTF_CloseFont(font);
  }

  TGlyph render(char32_t ch) const {
    TGlyph g;
    int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
    if (TTF_GlyphMetrics32(font, ch, &minx, &maxx, &miny, &maxy, &advance) !=
        0) {
      return g;
    }
    g.advance = std::max(0, advance);
    // Solid rendering: one palette index for the ink, none for the ground,
    // never a shade in between.
    SDL_Surface* s =
        TTF_RenderGlyph32_Solid(font, ch, SDL_Color{255, 255, 255, 255});
    if (s == nullptr) return g;  // a glyph without ink, such as a space
    if (s->format->BytesPerPixel == 1 && SDL_LockSurface(s) == 0) {
      g.width = s->w;
      g.height = s->h;
      // The surface starts at the pen position, or further left by the
      // glyph's overhang when it reaches left of the pen.
      g.left = std::min(0, minx);
      g.top = top;
      g.ink.assign(static_cast<std::size_t>(s->w) * s->h, 0);
      const auto* px = static_cast<const std::uint8_t*>(s->pixels);
      for (int y = 0; y < s->h; ++y) {
        for (int x = 0; x < s->w; ++x) {
          g.ink[static_cast<std::size_t>(y) * s->w + x] =
              px[static_cast<std::size_t>(y) * s->pitch + x] != 0 ? 1 : 0;
        }
      }
      SDL_UnlockSurface(s);
    }
    SDL_FreeSurface(s);
    return g;
  }
};

TFontFace::TFontFace(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
TFontFace::~TFontFace() = default;

int TFontFace::LineHeight() const { return impl_->line_height; }

const TGlyph& TFontFace::Glyph(char32_t ch) {
  auto it = impl_->glyphs.find(ch);
  if (it != impl_->glyphs.end()) return it->second;
  if (impl_->glyphs.size() >= kMaxGlyphs) impl_->glyphs.clear();
  return impl_->glyphs.emplace(ch, impl_->render(ch)).first->second;
}

std::string FontFileFor(const std::string& name) {
  State& s = state();
  if (s.use_override) return s.override_file;
  auto it = s.files.find(name);
  if (it != s.files.end()) return it->second;
  std::string file = match_file(name, true);
  if (file.empty()) file = match_file("sans-serif", false);
  s.files.emplace(name, file);
  return file;
}

void UseFontFile(const std::string& path) {
  State& s = state();
  s.faces.clear();
  s.use_override = !path.empty();
  s.override_file = path;
}

TFontFace* FindFontFace(const std::string& name, int line_height) {
  if (line_height <= 0) return nullptr;
  State& s = state();
  const auto key = std::make_pair(name, line_height);
  auto it = s.faces.find(key);
  if (it != s.faces.end()) return it->second.get();
  std::unique_ptr<TFontFace> face;
  const std::string file = FontFileFor(name);
  if (!file.empty() && ttf_ready()) {
    // The largest pixel size whose line still fits the box.
    int px = std::min(line_height, kMaxPixelSize);
    TTF_Font* font = TTF_OpenFont(file.c_str(), px);
    if (font != nullptr) {
      TTF_SetFontKerning(font, 0);
      TTF_SetFontHinting(font, TTF_HINTING_MONO);
      while (px > 1 && TTF_FontHeight(font) > line_height) {
        if (TTF_SetFontSize(font, --px) != 0) {
          TTF_CloseFont(font);
          font = nullptr;
          break;
        }
      }
    }
    if (font != nullptr) {
      auto impl = std::make_unique<TFontFace::Impl>();
      impl->font = font;
      impl->line_height = line_height;
      // The font's line centred in the box, any odd row below.
      impl->top = std::max(0, (line_height - TTF_FontHeight(font)) / 2);
      face = std::make_unique<TFontFace>(std::move(impl));
    }
  }
  // A missing font is remembered too, so it is not looked for again.
  TFontFace* result = face.get();
  s.faces.emplace(key, std::move(face));
  return result;
}

}  // namespace plat
