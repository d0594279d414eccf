// The real window: the main window, its message loop, the key query, time,
// presenting the surface and the error box. The prompt dialog lives in
// sdl_host_prompt.cpp, the sound in sdl_host_audio.cpp.
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <stdexcept>

#include "platform/errors.h"
#include "platform/sdl_host_impl.h"

namespace plat {

namespace sdl {

namespace {

constexpr int kDpi = 96;

struct Fonts {
  bool tried = false;
  bool ready = false;
  std::string path;
  std::map<int, TTF_Font*> open;
};

Fonts& fonts() {
  static Fonts f;
  return f;
}

// The file of the system's sans-serif face, or empty.
std::string find_sans_serif() {
  std::string path;
  if (!FcInit()) return path;
  FcPattern* pattern =
      FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
  if (pattern == nullptr) return path;
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  if (match != nullptr) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
        file != nullptr) {
      path = reinterpret_cast<const char*>(file);
    }
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return path;
}

SDL_Color color_of(std::uint32_t rgb) {
  return SDL_Color{static_cast<Uint8>(rgb >> 16), static_cast<Uint8>(rgb >> 8),
                   static_cast<Uint8>(rgb), 255};
}

void hline(SDL_Surface* s, int x, int y, int w, std::uint32_t rgb) {
  fill(s, x, y, w, 1, rgb);
}

void vline(SDL_Surface* s, int x, int y, int h, std::uint32_t rgb) {
  fill(s, x, y, 1, h, rgb);
}

// Top-left lines in one colour, bottom-right lines in another.
void bevel(SDL_Surface* s, int x, int y, int w, int h, std::uint32_t tl,
           std::uint32_t br) {
  if (w <= 0 || h <= 0) return;
  hline(s, x, y, w - 1, tl);
  vline(s, x, y, h - 1, tl);
  hline(s, x, y + h - 1, w, br);
  vline(s, x + w - 1, y, h, br);
}

}  // namespace

TTF_Font* ui_font(int points) {
  Fonts& f = fonts();
  if (!f.tried) {
    f.tried = true;
    f.path = find_sans_serif();
    f.ready = !f.path.empty() && TTF_Init() == 0;
  }
  if (!f.ready) return nullptr;
  auto it = f.open.find(points);
  if (it != f.open.end()) return it->second;
  TTF_Font* font = TTF_OpenFontDPI(f.path.c_str(), points, kDpi, kDpi);
  f.open[points] = font;  // a failure is remembered as null, not retried
  return font;
}

void close_fonts() {
  Fonts& f = fonts();
  for (auto& [points, font] : f.open) {
    if (font != nullptr) TTF_CloseFont(font);
  }
  f.open.clear();
  // The font engine itself stays up to the end of the process: the canvas
  // text shares it and closes its own fonts only then.
  f.ready = false;
  f.tried = false;
}

void fill(SDL_Surface* s, int x, int y, int w, int h, std::uint32_t rgb) {
  if (s == nullptr || w <= 0 || h <= 0) return;
  SDL_Rect r{x, y, w, h};
  SDL_FillRect(
      s, &r,
      SDL_MapRGB(s->format, static_cast<Uint8>(rgb >> 16),
                 static_cast<Uint8>(rgb >> 8), static_cast<Uint8>(rgb)));
}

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

int draw_text(SDL_Surface* s, TTF_Font* font, const std::string& text, int x,
              int y, std::uint32_t rgb, const SDL_Rect& clip) {
  if (s == nullptr || font == nullptr || text.empty()) return 0;
  SDL_Surface* glyphs =
      TTF_RenderUTF8_Blended(font, text.c_str(), color_of(rgb));
  if (glyphs == nullptr) return 0;
  SDL_SetClipRect(s, &clip);
  SDL_Rect at{x, y, glyphs->w, glyphs->h};
  SDL_BlitSurface(glyphs, nullptr, s, &at);
  SDL_SetClipRect(s, nullptr);
  int w = glyphs->w;
  SDL_FreeSurface(glyphs);
  return w;
}

int text_width(TTF_Font* font, const std::string& text) {
  if (font == nullptr || text.empty()) return 0;
  int w = 0, h = 0;
  if (TTF_SizeUTF8(font, text.c_str(), &w, &h) != 0) return 0;
  return w;
}

void push_button(SDL_Surface* s, const SDL_Rect& r, const std::string& caption,
                 TTF_Font* font, std::uint32_t text_rgb, bool enabled,
                 bool focused, bool is_default, bool pressed, bool dark_look) {
  const std::uint32_t face = dark_look ? Look::kGameFace : Look::kFace;
  fill(s, r.x, r.y, r.w, r.h, face);
  SDL_Rect frame = r;
  if (is_default || focused) {
    // The default button wears a dark outer line; pressed, its inner frame
    // turns into a flat shadow.
    bevel(s, r.x, r.y, r.w, r.h, Look::kText, Look::kText);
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
    int h = TTF_FontHeight(font);
    int tx = r.x + (r.w - w) / 2 + shift;
    int ty = r.y + (r.h - h) / 2 + shift;
    SDL_Rect clip{frame.x + 2, frame.y + 2, frame.w - 4, frame.h - 4};
    if (enabled) {
      draw_text(s, font, caption, tx, ty, text_rgb, clip);
    } else {
      // Greyed out, embossed the way disabled captions are.
      draw_text(s, font, caption, tx + 1, ty + 1,
                dark_look ? Look::kGameLight : Look::kLight, clip);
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

namespace {

constexpr int kSurfaceW = TCanvas::kWidth;
constexpr int kSurfaceH = TCanvas::kHeight;
// Readings of the clock further apart than this show the surface again, so
// that the busy waits (the crash flash, the mission message) are seen.
constexpr std::uint32_t kPresentEveryMs = 10;

}  // namespace

SdlHost::Impl::~Impl() {
  if (button_texture != nullptr) SDL_DestroyTexture(button_texture);
  if (canvas != nullptr) SDL_DestroyTexture(canvas);
  if (renderer != nullptr) SDL_DestroyRenderer(renderer);
  if (window != nullptr) SDL_DestroyWindow(window);
}

SDL_Rect SdlHost::Impl::surface_place() const {
  int ww = kSurfaceW, wh = kSurfaceH;
  if (renderer != nullptr) SDL_GetRendererOutputSize(renderer, &ww, &wh);
  ww = std::max(ww, 1);
  wh = std::max(wh, 1);
  int w = 0, h = 0;
  int factor = std::min(ww / kSurfaceW, wh / kSurfaceH);
  if (factor >= 1) {
    w = kSurfaceW * factor;
    h = kSurfaceH * factor;
  } else if (static_cast<long long>(ww) * kSurfaceH <
             static_cast<long long>(wh) * kSurfaceW) {
    w = ww;
    h = std::max(1, static_cast<int>(static_cast<long long>(ww) * kSurfaceH /
                                     kSurfaceW));
  } else {
    h = wh;
    w = std::max(1, static_cast<int>(static_cast<long long>(wh) * kSurfaceW /
                                     kSurfaceH));
  }
  return SDL_Rect{(ww - w) / 2, (wh - h) / 2, w, h};
}

bool SdlHost::Impl::to_surface(int wx, int wy, int& sx, int& sy) const {
  SDL_Rect p = surface_place();
  if (wx < p.x || wy < p.y || wx >= p.x + p.w || wy >= p.y + p.h) return false;
  sx = static_cast<int>(static_cast<long long>(wx - p.x) * kSurfaceW / p.w);
  sy = static_cast<int>(static_cast<long long>(wy - p.y) * kSurfaceH / p.h);
  return true;
}

void SdlHost::Impl::draw_buttons(const SDL_Rect& place) {
  TButton* focused = form->FocusedButton();
  for (TControl* c : form->Controls) {
    auto* b = dynamic_cast<TButton*>(c);
    if (b == nullptr || !b->Visible || b->Width <= 0 || b->Height <= 0 ||
        b->Width > 4096 || b->Height > 4096) {
      continue;
    }
    const bool pressed = start_pressed && b == focused;
    std::string key =
        b->Caption + '\n' + std::to_string(b->Width) + 'x' +
        std::to_string(b->Height) + ' ' + std::to_string(b->FontSize) + ' ' +
        std::to_string(b->FontColor) + ' ' + (b->Enabled ? 'e' : '-') +
        (b == focused ? 'f' : '-') + (pressed ? 'p' : '-');
    if (button_texture == nullptr || key != button_key) {
      if (button_texture != nullptr) SDL_DestroyTexture(button_texture);
      button_texture = nullptr;
      SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(
          0, b->Width, b->Height, 32, SDL_PIXELFORMAT_XRGB8888);
      if (s == nullptr) continue;
      sdl::push_button(s, SDL_Rect{0, 0, b->Width, b->Height}, b->Caption,
                       sdl::ui_font(b->FontSize), b->FontColor, b->Enabled,
                       b == focused, false, pressed, true);
      button_texture = SDL_CreateTextureFromSurface(renderer, s);
      SDL_FreeSurface(s);
      if (button_texture == nullptr) continue;
      SDL_SetTextureScaleMode(button_texture, SDL_ScaleModeNearest);
      button_key = key;
    }
    // The button is a child window at its place on the surface, scaled with
    // it.
    auto scale_x = [&](long long v) {
      return place.x + static_cast<int>(v * place.w / kSurfaceW);
    };
    auto scale_y = [&](long long v) {
      return place.y + static_cast<int>(v * place.h / kSurfaceH);
    };
    int x0 = scale_x(b->Left), y0 = scale_y(b->Top);
    int x1 = scale_x(static_cast<long long>(b->Left) + b->Width);
    int y1 = scale_y(static_cast<long long>(b->Top) + b->Height);
    SDL_Rect dst{x0, y0, x1 - x0, y1 - y0};
    SDL_RenderCopy(renderer, button_texture, nullptr, &dst);
    // Only `start` is ever shown; one cached picture serves it.
    break;
  }
}

void SdlHost::Impl::present() {
  if (renderer == nullptr || canvas == nullptr || form == nullptr) return;
  SDL_UpdateTexture(canvas, nullptr, form->Canvas.data(),
                    kSurfaceW * static_cast<int>(sizeof(TColor)));
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  SDL_Rect place = surface_place();
  SDL_RenderCopy(renderer, canvas, nullptr, &place);
  draw_buttons(place);
  SDL_RenderPresent(renderer);
  last_present = SDL_GetTicks();
}

bool SdlHost::Impl::is_quit(const SDL_Event& e) const {
  if (e.type == SDL_QUIT) return true;
  return e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE &&
         e.window.windowID == window_id;
}

void SdlHost::Impl::toggle_fullscreen() {
  if (window == nullptr) return;
  fullscreen = !fullscreen;
  if (fullscreen) {
    SDL_GetWindowPosition(window, &windowed.x, &windowed.y);
    SDL_GetWindowSize(window, &windowed.w, &windowed.h);
    SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
  } else {
    SDL_SetWindowFullscreen(window, 0);
    // Back to the window as it was, also where no window manager took part
    // in the switch.
    SDL_SetWindowSize(window, windowed.w, windowed.h);
    SDL_SetWindowPosition(window, windowed.x, windowed.y);
  }
  present();
}

void SdlHost::Impl::service() {
  last_service = SDL_GetTicks();
  SDL_PumpEvents();
  SDL_Event events[32];
  bool show_again = false;
  for (;;) {
    int n = SDL_PeepEvents(events, 32, SDL_GETEVENT, SDL_QUIT, SDL_SYSWMEVENT);
    if (n <= 0) break;
    for (int i = 0; i < n; ++i) {
      if (is_quit(events[i])) throw EQuitRequested();
      if (events[i].type == SDL_WINDOWEVENT) show_again = true;
    }
  }
  // A lost renderer takes the button's picture with it.
  if (SDL_PeepEvents(events, 32, SDL_GETEVENT, SDL_RENDER_TARGETS_RESET,
                     SDL_RENDER_DEVICE_RESET) > 0) {
    if (button_texture != nullptr) SDL_DestroyTexture(button_texture);
    button_texture = nullptr;
    show_again = true;
  }
  // Everything else but the keys is dropped: clicks, the mouse, devices.
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_KEYDOWN - 1);
  SDL_FlushEvents(SDL_MOUSEMOTION, SDL_LASTEVENT);
  if (show_again) present();
}

SdlHost::SdlHost(const WindowOptions& options)
    : options_(options), impl_(std::make_unique<Impl>()) {
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  // The window surface itself stays in memory, not in an OpenGL texture.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    throw std::runtime_error(std::string("Cannot open the window: ") +
                             SDL_GetError());
  }
  audio_ = std::make_unique<SdlAudio>();
}

// The form holds the host by reference and is gone before it.
SdlHost::~SdlHost() {
  audio_.reset();
  impl_.reset();
  sdl::close_fonts();
  SDL_Quit();
}

void SdlHost::attach(TForm* form) {
  Impl& m = *impl_;
  m.form = form;
  if (form == nullptr) return;
  if (m.window == nullptr) {
    // Hidden until the message loop runs; an error box of the start-up comes
    // first.
    m.window = SDL_CreateWindow(form->Caption.c_str(), form->Left, form->Top,
                                form->Width, form->Height,
                                SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
    if (m.window == nullptr) {
      throw std::runtime_error(std::string("Cannot open the window: ") +
                               SDL_GetError());
    }
    SDL_SetWindowMinimumSize(m.window, kSurfaceW / 4, kSurfaceH / 4);
    m.window_id = SDL_GetWindowID(m.window);
    // SDL's own software path into the window surface: a 640 x 512 picture
    // scaled by whole factors costs little per present, and on a machine
    // whose OpenGL is drawn by the processor (a virtual display, no graphics
    // driver) it is several times cheaper in time and memory than going
    // through OpenGL. The accelerated renderer is the fallback.
    m.renderer = SDL_CreateRenderer(m.window, -1, SDL_RENDERER_SOFTWARE);
    if (m.renderer == nullptr) {
      m.renderer = SDL_CreateRenderer(m.window, -1, 0);
    }
    if (m.renderer == nullptr) {
      throw std::runtime_error(std::string("Cannot draw in the window: ") +
                               SDL_GetError());
    }
    m.canvas =
        SDL_CreateTexture(m.renderer, SDL_PIXELFORMAT_XRGB8888,
                          SDL_TEXTUREACCESS_STREAMING, kSurfaceW, kSurfaceH);
    if (m.canvas == nullptr) {
      throw std::runtime_error(std::string("Cannot draw in the window: ") +
                               SDL_GetError());
    }
    SDL_SetTextureScaleMode(m.canvas, SDL_ScaleModeNearest);
    // The keys are read as key states; text comes in only in the prompt.
    SDL_StopTextInput();
  } else {
    SDL_SetWindowTitle(m.window, form->Caption.c_str());
  }
  // A flood fill is how the crash flash and the stage colours appear: show
  // each at once.
  form->Canvas.OnFloodFill = [this] { impl_->present(); };
}

bool SdlHost::key_down(int vk) {
  impl_->service();
  const Uint8* state = SDL_GetKeyboardState(nullptr);
  auto down = [&](SDL_Scancode sc) { return state[sc] != 0; };
  // Letters follow the keyboard layout, as virtual keys do.
  auto letter = [&](SDL_Keycode key) {
    SDL_Scancode sc = SDL_GetScancodeFromKey(key);
    return sc != SDL_SCANCODE_UNKNOWN && down(sc);
  };
  switch (vk) {
    case VK_A:
      return letter(SDLK_a);
    case VK_Z:
      return letter(SDLK_z);
    case VK_SPACE:
      return down(SDL_SCANCODE_SPACE);
    case VK_SHIFT:
      return down(SDL_SCANCODE_LSHIFT) || down(SDL_SCANCODE_RSHIFT);
    case VK_RETURN:
      return down(SDL_SCANCODE_RETURN) || down(SDL_SCANCODE_KP_ENTER) ||
             down(SDL_SCANCODE_RETURN2);
    case VK_TAB:
      return down(SDL_SCANCODE_TAB);
    default:
      return false;
  }
}

void SdlHost::flush_keys() {
  impl_->service();
  // F11 still switches the view while a game runs; every other key message
  // is thrown away unread.
  SDL_Event events[32];
  bool toggle = false;
  for (;;) {
    int n = SDL_PeepEvents(events, 32, SDL_GETEVENT, SDL_KEYDOWN, SDL_KEYDOWN);
    if (n <= 0) break;
    for (int i = 0; i < n; ++i) {
      if (events[i].key.keysym.sym == SDLK_F11 && events[i].key.repeat == 0) {
        toggle = !toggle;
      }
    }
  }
  SDL_FlushEvents(SDL_KEYDOWN, SDL_MOUSEMOTION - 1);
  if (toggle) impl_->toggle_fullscreen();
}

std::uint32_t SdlHost::time_ms() {
  std::uint32_t now = SDL_GetTicks();
  if (now - impl_->last_present >= kPresentEveryMs) {
    impl_->service();
    impl_->present();
  }
  return now;
}

void SdlHost::sleep_ms(std::uint32_t ms) {
  impl_->present();
  SDL_Delay(ms);
}

void SdlHost::stop_sound() { audio_->stop(); }

void SdlHost::play_sound(const TMemoryStream& wav) { audio_->play(wav.bytes); }

void SdlHost::error_box(const std::string& message) {
  Impl& m = *impl_;
  const SDL_MessageBoxButtonData ok{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT |
                                        SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT,
                                    0, "OK"};
  const SDL_MessageBoxData box{SDL_MESSAGEBOX_ERROR,
                               m.window,
                               "Skarvel 2002",
                               message.c_str(),
                               1,
                               &ok,
                               nullptr};
  int pressed = 0;
  if (SDL_ShowMessageBox(&box, &pressed) != 0) {
    // No way to show a box: the message still reaches the user somewhere.
    std::fprintf(stderr, "Skarvel 2002: %s\n", message.c_str());
  }
  // The box was modal: what the user did to the main window meanwhile is
  // not acted upon, but closing it still ends the program.
  m.service();
  SDL_FlushEvents(SDL_KEYDOWN, SDL_MOUSEMOTION - 1);
  m.present();
}

void SdlHost::present() { impl_->present(); }

int SdlHost::run() {
  Impl& m = *impl_;
  if (m.window == nullptr || m.form == nullptr) return 0;
  SDL_ShowWindow(m.window);
  SDL_RaiseWindow(m.window);
  m.shown = true;
  m.present();
  for (;;) {
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, 500) == 0) continue;
    if (m.is_quit(e)) return 0;
    switch (e.type) {
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
            e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
            e.window.event == SDL_WINDOWEVENT_SHOWN ||
            e.window.event == SDL_WINDOWEVENT_RESTORED ||
            e.window.event == SDL_WINDOWEVENT_MAXIMIZED) {
          m.present();
        }
        break;
      case SDL_KEYDOWN: {
        if (e.key.repeat != 0) break;
        const SDL_Keycode key = e.key.keysym.sym;
        if (key == SDLK_F11) {
          m.toggle_fullscreen();
        } else if ((key == SDLK_RETURN || key == SDLK_KP_ENTER ||
                    key == SDLK_RETURN2) &&
                   (e.key.keysym.mod & (KMOD_SHIFT | KMOD_CTRL | KMOD_ALT)) ==
                       0) {
          m.form->PressReturn();
          m.present();
        }
        break;
      }
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        if (e.button.button != SDL_BUTTON_LEFT ||
            e.button.windowID != m.window_id) {
          break;
        }
        TButton* start = m.form->FocusedButton();
        int sx = 0, sy = 0;
        const bool inside =
            start != nullptr && start->Visible && start->Enabled &&
            m.to_surface(e.button.x, e.button.y, sx, sy) && sx >= start->Left &&
            sx < start->Left + start->Width && sy >= start->Top &&
            sy < start->Top + start->Height;
        if (e.type == SDL_MOUSEBUTTONDOWN) {
          m.start_pressed = inside;
          if (inside) m.present();
        } else if (m.start_pressed) {
          // A click is a press and a release on the button.
          m.start_pressed = false;
          m.present();
          if (inside) {
            m.form->DispatchClick(*start);
            m.present();
          }
        }
        break;
      }
      case SDL_RENDER_TARGETS_RESET:
      case SDL_RENDER_DEVICE_RESET:
        if (m.button_texture != nullptr) SDL_DestroyTexture(m.button_texture);
        m.button_texture = nullptr;
        m.present();
        break;
      default:
        break;
    }
  }
}

}  // namespace plat
