// The real window: opening the main window, its message loop, time and the
// frame's sleep, and its presents. Its parts live beside it: the picture in
// window_view.cpp, the keys and controllers in input.cpp, the events in
// events.cpp, the pause and notices in pause.cpp, the dialogs in dialog.cpp,
// prompt.cpp and controls.cpp, the sound in audio.cpp.
// The window's X11 corners; on Windows the header would bring <windows.h>,
// whose macros meet the game's key names.
#ifndef _WIN32
#include <SDL_syswm.h>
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
#include <utility>

#include "platform/errors.h"
#include "sdl/clock.h"
#include "sdl/host_impl.h"
#include "sdl/place.h"
#include "sdl/windows.h"

// The game's icon (the ship on its tile), a 32-bit bitmap with alpha built
// into the program.
extern const std::uint8_t window_icon_bmp[];
extern const std::size_t window_icon_bmp_size;

namespace sdl {

namespace {

constexpr int kSurfaceW = platform::TCanvas::kWidth;
constexpr int kSurfaceH = platform::TCanvas::kHeight;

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
// Windows has no X display to lose and no hang-up signal.
void guard_x11() {}
void end_on_hang_up() {}
#endif

bool asked_for(const char* driver) {
  const char* hint = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  return hint != nullptr && std::strstr(hint, driver) != nullptr;
}

}  // namespace

SdlHost::Impl::~Impl() {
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
#else
  // Wayland's library says on standard error that it found nowhere to
  // connect when XDG_RUNTIME_DIR is not set, before SDL goes on to X or
  // says there is no display: without that folder (and without a display
  // named by its full path) there is no Wayland display to look for.
  const char* runtime = SDL_getenv("XDG_RUNTIME_DIR");
  const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
  const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  if ((runtime == nullptr || *runtime == '\0') &&
      (wayland == nullptr || *wayland != '/') &&
      (asked == nullptr || *asked == '\0')) {
    // Over an empty SDL_VIDEODRIVER too, which means none asked for.
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_OVERRIDE);
  }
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
  impl_->host = this;
  impl_->view.on_presented = &on_presented;
  g_display_lost = &on_display_lost;
  impl_->input.bind(options);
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
}

std::uint32_t SdlHost::time_ms() { return SDL_GetTicks(); }

void SdlHost::frame_begin() {
  Impl& m = *impl_;
  m.pause.title = false;
  m.pause.table = false;
  // A game begun with the first start's notice up answers it: the flashing
  // stays as it is, and the notice does not come again.
  if (m.pause.flashing_notice) {
    m.pause.flashing_notice = false;
    m.keep_options({"reduce_flashing"});
  }
  // Also in a game that started by itself (a replay): no pointer in play.
  SDL_ShowCursor(SDL_DISABLE);
}

void SdlHost::sleep_ms(std::uint32_t ms) {
  // The last frame's present is taken off the sleep (frame_end).
  Impl& m = *impl_;
  const std::uint64_t spent = std::exchange(m.presenting_us, 0);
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
  view.redraw_all = true;
  present();
}

void SdlHost::present() { impl_->present(); }

void SdlHost::hold_pictures_until_shown() { impl_->hold_until_shown = true; }

void SdlHost::set_status_line(const std::string& line) {
  if (impl_->pause.status_line == line) return;
  impl_->pause.status_line = line;
  impl_->view.redraw_all = true;
  impl_->present();
}

const host::WindowOptions& SdlHost::options() const { return impl_->options; }

// ---- The message loop.

void SdlHost::Impl::show() {
  SDL_ShowWindow(window);
  SDL_RaiseWindow(window);
  shown = true;
  view.redraw_all = true;
  present();
}

void SdlHost::Impl::start_game(host::TButton* clicked) {
  // Whatever asked for a pause before the game (the prompt taking the
  // focus) does not carry into it.
  pause.requested = false;
  // The pointer is no use in play; it shows again when moved on the table.
  SDL_ShowCursor(SDL_DISABLE);
  if (clicked != nullptr) {
    form->DispatchClick(*clicked);
  } else if (!form->PressReturn()) {
    return;
  }
  input.game_started(now_us());
  // The table (or, after a game that failed, the bare window) is shown.
  pause.title = false;
  pause.table = player_overlays;
  refresh_key_names();
  present();
}

void SdlHost::Impl::key_message(const SDL_KeyboardEvent& k) {
  if (k.repeat != 0) return;
  const bool plain =
      (k.keysym.mod & (KMOD_SHIFT | KMOD_CTRL | KMOD_ALT | KMOD_GUI)) == 0;
  if (options_key(k.keysym)) {
    hold_options();
    return;
  }
  if (plain && k.keysym.sym == SDLK_f && pause.title && pause.flashing_notice) {
    // The first start's notice answered: the red at most three times a
    // second, from now on and in every run after.
    pause.flashing_notice = false;
    options.reduce_flashing = true;
    keep_options({"reduce_flashing"});
    show_notice("Reduced flashing on");
    return;
  }
  if (plain && k.keysym.sym == SDLK_s && pause.table && host != nullptr &&
      host->on_save_recording) {
    const std::string said = host->on_save_recording();
    if (!said.empty()) show_notice(said);
    return;
  }
  if (!sdl::return_key(k.keysym)) return;
  if ((k.keysym.mod & (KMOD_SHIFT | KMOD_CTRL | KMOD_ALT)) != 0) return;
  if (!input.return_allowed(now_us())) return;
  start_game(nullptr);
}

void SdlHost::Impl::mouse_message(const SDL_MouseButtonEvent& e) {
  if (e.button != SDL_BUTTON_LEFT || e.windowID != window_id) return;
  host::TButton* start = form->FocusedButton();
  int sx = 0, sy = 0;
  const bool inside = start != nullptr && view.to_surface(e.x, e.y, sx, sy) &&
                      sx >= start->Left && sx < start->Left + start->Width &&
                      sy >= start->Top && sy < start->Top + start->Height;
  if (e.type == SDL_MOUSEBUTTONDOWN) {
    input.start_pressed = inside;
    if (inside) present();
  } else if (input.start_pressed) {
    // A click is a press and a release on the button.
    input.start_pressed = false;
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
      if (e.cbutton.button == SDL_CONTROLLER_BUTTON_START &&
          input.return_allowed(now_us())) {
        start_game(nullptr);
      } else if (options_button(e.cbutton)) {
        hold_options();
      }
      break;
    default:
      break;
  }
}

void SdlHost::Impl::present() {
  if (window == nullptr || form == nullptr) return;
  if (hold_until_shown && !shown) return;
  if (!view.present(window, *form, options, pause, input.start_pressed)) {
    return;
  }
  if (start_later && shown) {
    const std::function<void()> start = std::move(start_later);
    start();
  }
}

void SdlHost::Impl::present_in_frame() {
  // With fewer flashes, the picture changes at most about three times a
  // second while the game draws without sleeping; what it shows is still
  // the surface as it stands.
  constexpr std::uint64_t kFlashGapUs = 350000;
  if (options.reduce_flashing &&
      now_us() - view.last_present_us < kFlashGapUs) {
    return;
  }
  present();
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
    // The recorded games played: their table is shown.
    if (!m.pause.title) m.pause.table = m.player_overlays;
    m.present();
  }
  for (;;) {
    SDL_Event e;
    // A notice over the picture goes when its time is up.
    const bool notice = !m.pause.notice.empty();
    if (SDL_WaitEventTimeout(&e, notice ? 50 : 500) == 0) {
      if (m.pause.notice_due(now_us())) m.present();
      continue;
    }
    if (m.is_quit(e)) return 0;
    m.handle_message(e);
  }
}

}  // namespace sdl
