// The dialogs' controls drawn into a surface: frames, the focus rectangle,
// text in the built-in font and push buttons, in the window's own look.
#include "sdl/dialog.h"

namespace sdl {

namespace {

void hline(SDL_Surface* s, int x, int y, int w, std::uint32_t rgb) {
  fill(s, x, y, w, 1, rgb);
}

void vline(SDL_Surface* s, int x, int y, int h, std::uint32_t rgb) {
  fill(s, x, y, 1, h, rgb);
}

// Top-left lines in one colour, bottom-right lines in another.
void bevel(SDL_Surface* s, int x, int y, int w, int h, std::uint32_t tl,
           std::uint32_t br) {
  // Guards the nested frames: their inner ring is called with w - 2 and h - 2, which reach zero or
  // less on a box two pixels wide or high.
  if (w <= 0 || h <= 0) return;
  // The top and left lines stop one pixel short, so the top right and bottom left corners take the
  // colour of `br`. With w = 10 the top line covers columns 0 to 8 and the right line has column
  // 9.
  hline(s, x, y, w - 1, tl);
  vline(s, x, y, h - 1, tl);
  hline(s, x, y + h - 1, w, br);
  vline(s, x + w - 1, y, h, br);
}

}  // namespace

Font ui_font(int points) { return platform::BuiltinFace(points); }

// `rgb` is 0xRRGGBB; each cast keeps the low eight bits of its shift. SDL_MapRGB then turns the
// three parts into the surface's own pixel value.
void fill(SDL_Surface* s, int x, int y, int w, int h, std::uint32_t rgb) {
  if (s == nullptr || w <= 0 || h <= 0) return;
  SDL_Rect r{x, y, w, h};
  SDL_FillRect(
      s, &r,
      SDL_MapRGB(s->format, static_cast<Uint8>(rgb >> 16),
                 static_cast<Uint8>(rgb >> 8), static_cast<Uint8>(rgb)));
}

// Two rings, each one pixel wide, with the inside left as it was, so the face has to be filled
// first. Pressing swaps the light and dark sides of both rings.
void raised_frame(SDL_Surface* s, int x, int y, int w, int h, bool pressed,
                  bool dark_look) {
  const std::uint32_t light = dark_look ? Look::kGameLight : Look::kLight;
  const std::uint32_t mid = dark_look ? Look::kGameMidLight : Look::kMidLight;
  const std::uint32_t shadow = dark_look ? Look::kGameShadow : Look::kShadow;
  const std::uint32_t dark =
      dark_look ? Look::kGameDarkShadow : Look::kDarkShadow;
  if (pressed) {
    bevel(s, x, y, w, h, dark, light);
    bevel(s, x + 1, y + 1, w - 2, h - 2, shadow, mid);
  } else {
    bevel(s, x, y, w, h, light, dark);
    bevel(s, x + 1, y + 1, w - 2, h - 2, mid, shadow);
  }
}

void sunken_frame(SDL_Surface* s, int x, int y, int w, int h) {
  bevel(s, x, y, w, h, Look::kShadow, Look::kLight);
  bevel(s, x + 1, y + 1, w - 2, h - 2, Look::kDarkShadow, Look::kMidLight);
}

// Dots on every second pixel, painted plainly: drawing the rectangle again doesn't remove it, only
// repainting what lies under it does.
void focus_rect(SDL_Surface* s, int x, int y, int w, int h, std::uint32_t rgb) {
  for (int i = 0; i < w; i += 2) {
    fill(s, x + i, y, 1, 1, rgb);
    fill(s, x + i, y + h - 1, 1, 1, rgb);
  }
  for (int j = 0; j < h; j += 2) {
    fill(s, x, y + j, 1, 1, rgb);
    fill(s, x + w - 1, y + j, 1, 1, rgb);
  }
}

int draw_text(SDL_Surface* s, Font font, const std::string& text, int x, int y,
              std::uint32_t rgb, const SDL_Rect& clip) {
  if (s == nullptr || font == nullptr || text.empty()) return 0;
  // The text is written straight into the pixels, so a surface that needs a lock and doesn't get
  // it is left untouched and the width returned is 0.
  if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) return 0;
  // The surfaces are SDL_PIXELFORMAT_XRGB8888: one TColor a pixel.
  const platform::TPixelBuffer target{static_cast<platform::TColor*>(s->pixels),
                                      s->w, s->h, s->pitch / 4};
  const std::int64_t w = platform::DrawText(
      target, *font, x, y, text, rgb,
      platform::TRect{clip.x, clip.y, clip.x + clip.w, clip.y + clip.h});
  if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
  return static_cast<int>(w);
}

int text_width(Font font, const std::string& text) {
  return font != nullptr ? static_cast<int>(platform::TextWidth(*font, text))
                         : 0;
}

int line_height(Font font) { return font != nullptr ? font->LineHeight() : 0; }

void push_button(SDL_Surface* s, const SDL_Rect& r, const std::string& caption,
                 Font font, std::uint32_t text_rgb, bool enabled, bool focused,
                 bool is_default, bool pressed, bool dark_look) {
  const std::uint32_t face = dark_look ? Look::kGameFace : Look::kFace;
  fill(s, r.x, r.y, r.w, r.h, face);
  SDL_Rect frame = r;
  if (is_default || focused) {
    // The default button wears a dark outer line; pressed, its inner frame
    // turns into a flat shadow.
    bevel(s, r.x, r.y, r.w, r.h, Look::kText, Look::kText);
    // From here on the frame, the caption's clip and the focus dots are measured from the inner
    // rectangle, while the caption stays centred on the whole button.
    frame = SDL_Rect{r.x + 1, r.y + 1, r.w - 2, r.h - 2};
  }
  if (pressed && (is_default || focused)) {
    bevel(s, frame.x, frame.y, frame.w, frame.h, Look::kShadow, Look::kShadow);
  } else {
    raised_frame(s, frame.x, frame.y, frame.w, frame.h, pressed, dark_look);
  }
  const int shift = pressed ? 1 : 0;
  if (font != nullptr && !caption.empty()) {
    int w = text_width(font, caption);
    int h = line_height(font);
    int tx = r.x + (r.w - w) / 2 + shift;
    int ty = r.y + (r.h - h) / 2 + shift;
    // Keeps a long caption off the frame: a focused button 75 wide has a frame of 73 and leaves 69
    // for text. A wider caption starts left of the clip and loses both ends.
    SDL_Rect clip{frame.x + 2, frame.y + 2, frame.w - 4, frame.h - 4};
    if (enabled) {
      draw_text(s, font, caption, tx, ty, text_rgb, clip);
    } else {
      // Greyed out, embossed the way disabled captions are.
      draw_text(s, font, caption, tx + 1, ty + 1,
                dark_look ? Look::kGameLight : Look::kLight, clip);
      // Drawn second, so that the grey covers the light copy, which shows only one pixel down and
      // to the right. `text_rgb` plays no part here.
      draw_text(s, font, caption, tx, ty,
                dark_look ? Look::kGameShadow : Look::kGreyText, clip);
    }
  }
  if (focused) {
    focus_rect(s, frame.x + 3, frame.y + 3, frame.w - 6, frame.h - 6,
               dark_look ? Look::kGameLight : Look::kText);
  }
}

}  // namespace sdl
