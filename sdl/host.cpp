// The real window: the main window, its message loop, time and the frame's
// sleep, and the error box. Showing the surface lives in sdl_host_view.cpp,
// the keys and controllers in sdl_host_input.cpp, the prompt dialog in
// sdl_host_prompt.cpp, the sound in sdl_host_audio.cpp.
// The window's X11 corners; on Windows the header would bring <windows.h>,
// whose macros meet the game's key names.
#ifndef _WIN32
#include <SDL_syswm.h>
#endif
#ifndef _WIN32
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>
#else
#include <stdlib.h>
#endif

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <stdexcept>
#include <thread>

#include "platform/errors.h"
#include "sdl/host_impl.h"
#include "sdl/place.h"
#include "sdl/windows.h"

// The game's icon (the ship on its tile), a 32-bit bitmap with alpha built
// into the program.
extern const std::uint8_t window_icon_bmp[];
extern const std::size_t window_icon_bmp_size;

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
  if (w <= 0 || h <= 0) return;
  hline(s, x, y, w - 1, tl);
  vline(s, x, y, h - 1, tl);
  hline(s, x, y + h - 1, w, br);
  vline(s, x + w - 1, y, h, br);
}

}  // namespace

Font ui_font(int points) { return platform::BuiltinFace(points); }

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

int draw_text(SDL_Surface* s, Font font, const std::string& text, int x, int y,
              std::uint32_t rgb, const SDL_Rect& clip) {
  if (s == nullptr || font == nullptr || text.empty()) return 0;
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

namespace {

constexpr int kSurfaceW = platform::TCanvas::kWidth;
constexpr int kSurfaceH = platform::TCanvas::kHeight;
// Readings of the clock in a busy wait further apart than this show the
// surface again, so that the crash flash and the mission message are seen.
constexpr std::uint64_t kBusyPresentUs = 10000;
// After a game, Return starts the next one only after this long, so that a
// player still firing as the game ends does not start another at once.
constexpr std::uint64_t kTableGraceUs = 1000000;

// What the window wants done when the display goes away.
std::function<void()>* g_display_lost = nullptr;

#ifndef _WIN32
// The display went away under the game (its server ended, or it closed the
// connection): the game ends as if its window had been closed, after its
// files are finished (Xlib ends the program when this returns).
int display_gone(void*) {
  if (g_display_lost != nullptr && *g_display_lost) {
    try {
      (*g_display_lost)();
    } catch (...) {
    }
  }
  std::fflush(nullptr);
  _exit(0);
}

// Errors of single requests (a window another program destroyed) are not
// fatal; the window's own events end the game where that is meant.
int request_failed(void*, void*) { return 0; }

// Set before SDL opens the display, so that SDL's own error handler, which
// passes errors on to the one it found, ends in these too. Xlib is loaded
// here at run time (SDL uses the same library), so that the game needs no
// link to it; without Xlib there is nothing to guard.
void guard_x11() {
  static void* const x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (x11 == nullptr) return;
  using IoHandler = int (*)(void*);
  using ErrorHandler = int (*)(void*, void*);
  auto set_io = reinterpret_cast<IoHandler (*)(IoHandler)>(
      dlsym(x11, "XSetIOErrorHandler"));
  auto set_error = reinterpret_cast<ErrorHandler (*)(ErrorHandler)>(
      dlsym(x11, "XSetErrorHandler"));
  if (set_io != nullptr) set_io(display_gone);
  if (set_error != nullptr) set_error(request_failed);
}

// The terminal that started the game closed: the game ends as on SIGTERM,
// whose handler SDL has, so that its files are finished the same way. A
// game started with the hang-up ignored (nohup) keeps ignoring it.
void hang_up(int) { raise(SIGTERM); }

void end_on_hang_up() {
  struct sigaction old {};
  if (sigaction(SIGHUP, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) {
    return;
  }
  struct sigaction sa {};
  sa.sa_handler = hang_up;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGHUP, &sa, nullptr);
}
#else
// Windows has no X display to lose and no hang-up signal: closing the
// console that started the game closes its window's program as SDL's quit.
void guard_x11() {}
void end_on_hang_up() {}
#endif

bool asked_for(const char* driver) {
  const char* hint = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  return hint != nullptr && std::strstr(hint, driver) != nullptr;
}

}  // namespace

SdlHost::Impl::~Impl() {
  for (SDL_GameController* c : controllers) SDL_GameControllerClose(c);
  if (button_picture != nullptr) SDL_FreeSurface(button_picture);
  if (window != nullptr) SDL_DestroyWindow(window);
}

SdlHost::SdlHost(const host::WindowOptions& options)
    : impl_(std::make_unique<Impl>(options)) {
  // The window's own pixels stay in memory, not in an OpenGL texture.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  // A controller keeps steering while the pointer is outside the window
  // where no window manager gives the focus; losing the focus pauses the
  // game anyway.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  guard_x11();
#ifdef _WIN32
  // Sharp at any scaling of the desktop: the window's pixels are the
  // screen's, and the picture is scaled by the game's own sharp scaler.
  SDL_SetHint(SDL_HINT_WINDOWS_DPI_AWARENESS, "permonitorv2");
#endif
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    throw std::runtime_error(std::string("No display to open the window on (") +
                             SDL_GetError() + ")");
  }
  // SDL falls back on drivers that show nothing; a game nobody can see is
  // no use, so those only when asked for.
  const char* driver = SDL_GetCurrentVideoDriver();
  const std::string name = driver != nullptr ? driver : "";
  if ((name == "offscreen" || name == "dummy") && !asked_for(name.c_str())) {
    SDL_Quit();
    throw std::runtime_error(
        "No display to open the window on (is DISPLAY set?)");
  }
  end_on_hang_up();
  impl_->start_later = [this] { start_later(); };
  impl_->on_presented = &on_presented;
  g_display_lost = &on_display_lost;
  impl_->reduce_flashing = options.reduce_flashing;
  impl_->bind_inputs();
}

void SdlHost::start_later() {
  impl_->start_later = nullptr;
  if (audio_) return;
  // Without controller support the keyboard still plays.
  SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
  audio_ = std::make_unique<SdlAudio>(impl_->options.mute);
  audio_->set_volume(impl_->options.volume);
  impl_->audio = audio_.get();
}

void end_program(int status) {
  // Only the program's own streams: a sound driver writing to a file holds
  // that file's lock for as long as its write takes.
  std::cout.flush();
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(status);
}

// The form holds the host by reference and is gone before it.
SdlHost::~SdlHost() {
  if (g_display_lost == &on_display_lost) g_display_lost = nullptr;
  audio_.reset();
  impl_.reset();
  SDL_Quit();
}

void SdlHost::attach(host::TForm* form) {
  Impl& m = *impl_;
  m.form = form;
  if (form == nullptr) return;
  if (m.window == nullptr) {
    // Hidden until the message loop runs; an error box of the start-up comes
    // first. The window fits the screen's usable part: a scale asked for
    // that does not fit is lowered, and no scale gives the largest that
    // fits.
    SDL_Rect screen{0, 0, 0, 0}, usable{0, 0, 0, 0};
    if (SDL_GetDisplayBounds(0, &screen) != 0) screen = SDL_Rect{0, 0, 0, 0};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = screen;
    sdl::WindowPlace place;
    if (usable.w > 0 && usable.h > 0) {
      place = sdl::place_window(
          sdl::Area{screen.x, screen.y, screen.w, screen.h},
          sdl::Area{usable.x, usable.y, usable.w, usable.h}, form->Left,
          form->Top, m.options.fit ? 0 : m.options.scale);
    } else {
      // A screen of unknown size: the form's own place and size.
      const int f = std::max(1, m.options.scale);
      place.window =
          sdl::Area{form->Left, form->Top, form->Width * f, form->Height * f};
      place.scale = m.options.scale;
    }
    if (!place.lowered.empty()) {
      std::fprintf(stderr, "skarvel: %s\n", place.lowered.c_str());
    }
    if (!m.options.fit) m.options.scale = place.scale;
    m.window = SDL_CreateWindow(form->Caption.c_str(), place.window.x,
                                place.window.y, place.window.w, place.window.h,
                                SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
    if (m.window == nullptr) {
      throw std::runtime_error(std::string("Cannot open the window: ") +
                               SDL_GetError());
    }
    SDL_SetWindowMinimumSize(m.window, kSurfaceW / 4, kSurfaceH / 4);
    m.window_id = SDL_GetWindowID(m.window);
#ifndef _WIN32
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(m.window, &info) &&
        info.subsystem == SDL_SYSWM_X11) {
#if defined(SDL_VIDEO_DRIVER_X11)
      m.x_window = info.info.x11.window;

      SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
#endif
    }
#endif
    if (SDL_Surface* icon = SDL_LoadBMP_RW(
            SDL_RWFromConstMem(window_icon_bmp,
                               static_cast<int>(window_icon_bmp_size)),
            1)) {
      SDL_SetWindowIcon(m.window, icon);
      SDL_FreeSurface(icon);
    }
    // The keys are read as key states; text comes in only in the prompt.
    SDL_StopTextInput();
    if (m.options.fullscreen) m.toggle_fullscreen();
  } else {
    SDL_SetWindowTitle(m.window, form->Caption.c_str());
  }
  // A flood fill is how the crash flash and the stage colours appear; in a
  // busy wait each is shown at once, in a frame the frame's sleep shows it.
  form->Canvas.OnFloodFill = [this] {
    if (impl_->clock_reads >= 2) impl_->present_in_frame();
  };
}

std::uint32_t SdlHost::time_ms() {
  Impl& m = *impl_;
  const std::uint32_t now = SDL_GetTicks();
  if (++m.clock_reads >= 2) {
    m.service(false);
    if (Impl::now_us() - m.last_present_us >= kBusyPresentUs) {
      m.present_in_frame();
    }
  }
  return now;
}

void SdlHost::frame_begin() {
  impl_->clock_reads = 0;
  // Also in a game that started by itself (a replay): no pointer in play.
  SDL_ShowCursor(SDL_DISABLE);
}

void SdlHost::sleep_ms(std::uint32_t ms) {
  Impl& m = *impl_;
  const std::uint64_t start = Impl::now_us();
  m.clock_reads = 0;
  if (m.pause_requested) {
    m.pause();
    return;
  }
  // The picture goes to the display as the sleep begins, and the sleep
  // takes only what is left: the frame lasts its work plus the sleep, and
  // waiting for the display falls inside the sleep.
  m.present();
  const std::uint64_t spent = Impl::now_us() - start;
  const std::uint64_t want = static_cast<std::uint64_t>(ms) * 1000;
  if (spent < want) {
    std::this_thread::sleep_for(std::chrono::microseconds(want - spent));
  }
}

void SdlHost::stop_sound() {
  if (audio_) audio_->stop();
}

void SdlHost::play_sound(const platform::TMemoryStream& wav) {
  start_later();
  audio_->play(wav.bytes, wav.FileName);
}

void SdlHost::Impl::back_from_dialog() {
  // The keyboard comes back to the main window, also where no window
  // manager hands it back when the dialog goes.
  if (shown) {
    SDL_RaiseWindow(window);
    SDL_SetWindowInputFocus(window);
  }
  redraw_all = true;
  present();
}

void SdlHost::present() { impl_->present(); }

void SdlHost::hold_pictures_until_shown() { impl_->hold_until_shown = true; }

void SdlHost::set_status_line(const std::string& line) {
  if (impl_->status_line == line) return;
  impl_->status_line = line;
  impl_->redraw_all = true;
  impl_->present();
}

const host::WindowOptions& SdlHost::options() const { return impl_->options; }

// ---- The message loop.

void SdlHost::Impl::show() {
  SDL_ShowWindow(window);
  SDL_RaiseWindow(window);
  shown = true;
  redraw_all = true;
  present();
}

bool SdlHost::Impl::return_allowed() const {
  return !after_game || now_us() - table_at_us >= kTableGraceUs;
}

void SdlHost::Impl::start_game(host::TButton* clicked) {
  // Whatever asked for a pause before the game (the prompt taking the
  // focus) does not carry into it.
  pause_requested = false;
  // The pointer is no use in play; it shows again when moved on the table.
  SDL_ShowCursor(SDL_DISABLE);
  if (clicked != nullptr) {
    form->DispatchClick(*clicked);
  } else if (!form->PressReturn()) {
    return;
  }
  after_game = true;
  table_at_us = now_us();
  start_pressed = false;
  present();
}

void SdlHost::Impl::key_message(const SDL_KeyboardEvent& k) {
  if (k.repeat != 0 || !sdl::return_key(k.keysym)) return;
  if ((k.keysym.mod & (KMOD_SHIFT | KMOD_CTRL | KMOD_ALT)) != 0) return;
  if (!return_allowed()) return;
  start_game(nullptr);
}

void SdlHost::Impl::mouse_message(const SDL_MouseButtonEvent& e) {
  if (e.button != SDL_BUTTON_LEFT || e.windowID != window_id) return;
  host::TButton* start = form->FocusedButton();
  int sx = 0, sy = 0;
  const bool inside = start != nullptr && to_surface(e.x, e.y, sx, sy) &&
                      sx >= start->Left && sx < start->Left + start->Width &&
                      sy >= start->Top && sy < start->Top + start->Height;
  if (e.type == SDL_MOUSEBUTTONDOWN) {
    start_pressed = inside;
    if (inside) present();
  } else if (start_pressed) {
    // A click is a press and a release on the button.
    start_pressed = false;
    present();
    if (inside) start_game(start);
  }
}

void SdlHost::Impl::handle_message(const SDL_Event& e) {
  if (handle_common(e)) return;
  switch (e.type) {
    case SDL_KEYDOWN:
      key_message(e.key);
      break;
    case SDL_MOUSEMOTION:
      if (e.motion.windowID == window_id) SDL_ShowCursor(SDL_ENABLE);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      SDL_ShowCursor(SDL_ENABLE);
      mouse_message(e.button);
      break;
    case SDL_CONTROLLERBUTTONDOWN:
      // Start is Return on the title and the table.
      if (e.cbutton.button == SDL_CONTROLLER_BUTTON_START && return_allowed()) {
        start_game(nullptr);
      }
      break;
    default:
      break;
  }
}

int SdlHost::run() {
  Impl& m = *impl_;
  if (m.window == nullptr || m.form == nullptr) return 0;
  // The frame's sleep as long as it is asked for while the game runs.
  const FineTimer fine_timer;
  m.show();
  if (m.form->OnShow) {
    auto on_show = std::move(m.form->OnShow);
    m.form->OnShow = nullptr;
    on_show();
    m.present();
  }
  for (;;) {
    SDL_Event e;
    // A notice over the picture goes when its time is up.
    const bool notice = !m.notice.empty();
    if (SDL_WaitEventTimeout(&e, notice ? 50 : 500) == 0) {
      if (notice && Impl::now_us() >= m.notice_until_us) m.present();
      continue;
    }
    if (m.is_quit(e)) return 0;
    m.handle_message(e);
  }
}

}  // namespace sdl
