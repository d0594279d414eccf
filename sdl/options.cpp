// The options screen in the window: its loop over the picture, the keys
// and buttons that move on it and set new ones, each choice applied at once
// and kept; and what the window saves on request (F12's picture).
// The window's X11 corners; on Windows the header would bring <windows.h>,
// whose macros meet the game's key names.
#ifndef _WIN32
#include <SDL_syswm.h>
#include <dlfcn.h>
#endif

#include <algorithm>
#include <string>
#include <vector>

#include "host/options_screen.h"
#include "platform/errors.h"
#include "sdl/clock.h"
#include "sdl/host_impl.h"

namespace sdl {

namespace {

// How often the options screen looks at the queue.
constexpr int kOptionsWaitMs = 50;
// How far the left stick leans to move on the screen.
constexpr Sint16 kStickStep = 16384;

// The keys that are the window's own: never bound to one of the game's
// actions, or the window would take them first.
bool window_own_key(const SDL_Keysym& k) {
  return pause_key(k) || k.sym == SDLK_o || k.sym == SDLK_m ||
         k.sym == SDLK_F11 || k.sym == SDLK_F12 ||
         k.scancode == SDL_SCANCODE_MINUS ||
         k.scancode == SDL_SCANCODE_EQUALS ||
         k.scancode == SDL_SCANCODE_KP_MINUS ||
         k.scancode == SDL_SCANCODE_KP_PLUS;
}

// What a key does on the screen when no new key is awaited.
bool screen_input(const SDL_Keysym& k, host::OptionsInput& in) {
  switch (k.sym) {
    case SDLK_UP:
    case SDLK_KP_8:
      in = host::OptionsInput::kUp;
      return true;
    case SDLK_DOWN:
    case SDLK_KP_2:
      in = host::OptionsInput::kDown;
      return true;
    case SDLK_LEFT:
    case SDLK_KP_4:
      in = host::OptionsInput::kLeft;
      return true;
    case SDLK_RIGHT:
    case SDLK_KP_6:
      in = host::OptionsInput::kRight;
      return true;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
    case SDLK_RETURN2:
    case SDLK_SPACE:
      in = host::OptionsInput::kChoose;
      return true;
    case SDLK_ESCAPE:
    case SDLK_o:
      in = host::OptionsInput::kClose;
      return true;
    default:
      return false;
  }
}

bool button_input(Uint8 b, host::OptionsInput& in) {
  switch (b) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
      in = host::OptionsInput::kUp;
      return true;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      in = host::OptionsInput::kDown;
      return true;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
      in = host::OptionsInput::kLeft;
      return true;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
      in = host::OptionsInput::kRight;
      return true;
    case SDL_CONTROLLER_BUTTON_A:
      in = host::OptionsInput::kChoose;
      return true;
    case SDL_CONTROLLER_BUTTON_B:
    case SDL_CONTROLLER_BUTTON_BACK:
    case SDL_CONTROLLER_BUTTON_START:
      in = host::OptionsInput::kClose;
      return true;
    default:
      return false;
  }
}

}  // namespace

bool SdlHost::Impl::options_key(const SDL_Keysym& k) const {
  return k.sym == SDLK_o && (k.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) == 0;
}

bool SdlHost::Impl::options_button(const SDL_ControllerButtonEvent& b) const {
  // Back bound to one of the game's actions plays, and opens nothing.
  return b.button == SDL_CONTROLLER_BUTTON_BACK &&
         !input.bound(SDL_CONTROLLER_BUTTON_BACK);
}

void SdlHost::Impl::refresh_key_names() {
  pause.key_names = key_names_of(options);
  pause.key_names.controller = input.controller_in_use;
  if (host == nullptr || !host->on_save_recording) {
    pause.key_names.save_recording.clear();
  }
}

void SdlHost::Impl::apply_options(const host::WindowOptions& o) {
  const bool resized = o.scale != options.scale || o.fit != options.fit;
  options.scale = o.scale;
  options.fit = o.fit;
  options.reduce_flashing = o.reduce_flashing;
  options.volume = o.volume;
  options.mute = o.mute;
  for (int a = 0; a < host::kActions; ++a) {
    options.keys[a] = o.keys[a];
    options.buttons[a] = o.buttons[a];
  }
  input.bind(options);
  refresh_key_names();
  if (start_later) {
    const std::function<void()> start = std::move(start_later);
    start();
  }
  if (audio != nullptr) {
    audio->set_volume(o.volume);
    audio->set_muted(o.mute);
  }
  if (o.fullscreen != fullscreen) toggle_fullscreen();
  // A whole scale chosen in a window makes the window that size, where the
  // screen's usable part holds it.
  if (resized && !fullscreen && window != nullptr && o.scale > 0) {
    SDL_Rect usable{0, 0, 0, 0};
    const int display = std::max(0, SDL_GetWindowDisplayIndex(window));
    const int w = platform::TCanvas::kWidth * o.scale;
    const int h = platform::TCanvas::kHeight * o.scale;
    if (SDL_GetDisplayUsableBounds(display, &usable) == 0 && w <= usable.w &&
        h <= usable.h) {
      SDL_SetWindowSize(window, w, h);
      int x = 0, y = 0;
      SDL_GetWindowPosition(window, &x, &y);
      x = std::clamp(x, usable.x, usable.x + usable.w - w);
      y = std::clamp(y, usable.y, usable.y + usable.h - h);
      SDL_SetWindowPosition(window, x, y);
    }
  }
  view.redraw_all = true;
}

void SdlHost::Impl::keep_options(const std::vector<std::string>& changed) {
  // Reduced flashing chosen on the screen answers the first start's notice.
  if (std::find(changed.begin(), changed.end(), "reduce_flashing") !=
      changed.end()) {
    pause.flashing_notice = false;
  }
  if (changed.empty() || host == nullptr || !host->on_options_changed) return;
  host::WindowOptions kept = options;
  kept.fullscreen = fullscreen;
  const std::string said = host->on_options_changed(kept, changed);
  if (!said.empty()) show_notice(said);
}

void SdlHost::Impl::hold_options() {
  options_requested = false;
  host::WindowOptions now = options;
  now.fullscreen = fullscreen;
  host::OptionsScreen screen(now);
  refresh_key_names();
  pause.options = &screen;
  pause.requested = false;
  pause.for_focus = false;
  // The stick's lean last seen: a move is a lean past the half way.
  int stick_y = 0, stick_x = 0;
  present();
  auto act = [&](host::OptionsInput in) {
    if (screen.press(in)) {
      apply_options(screen.options());
      keep_options(screen.take_changed());
    }
  };
  try {
    while (!screen.closed()) {
      SDL_Event e;
      if (SDL_WaitEventTimeout(&e, kOptionsWaitMs) == 0) {
        if (pause.notice_due(now_us())) present();
        continue;
      }
      const bool key = e.type == SDL_KEYDOWN && e.key.repeat == 0;
      // While a key is awaited every key but the window's own is an answer,
      // and those are said to be taken.
      if (key && screen.capture() == host::OptionsCapture::kKey) {
        const SDL_Keysym& k = e.key.keysym;
        if (k.scancode == SDL_SCANCODE_ESCAPE) {
          screen.cancel_capture();
        } else if (window_own_key(k)) {
          screen.say(std::string(SDL_GetKeyName(k.sym)) +
                     " is the window's own key; press another");
        } else {
          const char* name = SDL_GetScancodeName(k.scancode);
          const std::string n = name != nullptr ? name : "";
          if (n.empty() || (host != nullptr && host->key_name_known &&
                            !host->key_name_known(n))) {
            screen.say(
                "That key cannot be kept in the settings; press "
                "another");
          } else if (screen.take_key(n)) {
            apply_options(screen.options());
            keep_options(screen.take_changed());
          }
        }
        present();
        continue;
      }
      if (handle_common(e)) {
        // F11, M and the volume keys act as ever; the screen shows it.
        screen.options().fullscreen = fullscreen;
        if (audio != nullptr) {
          screen.options().mute = audio->muted();
          screen.options().volume = audio->volume();
          options.mute = audio->muted();
          options.volume = audio->volume();
        }
        present();
        continue;
      }
      host::OptionsInput in{};
      if (key && screen_input(e.key.keysym, in)) {
        act(in);
      } else if (e.type == SDL_CONTROLLERBUTTONDOWN) {
        input.controller_in_use = true;
        if (screen.capture() == host::OptionsCapture::kButton) {
          if (e.cbutton.button == SDL_CONTROLLER_BUTTON_BACK) {
            screen.cancel_capture();
          } else if (const char* name = SDL_GameControllerGetStringForButton(
                         static_cast<SDL_GameControllerButton>(
                             e.cbutton.button))) {
            if (screen.take_button(name)) {
              apply_options(screen.options());
              keep_options(screen.take_changed());
            }
          }
        } else if (button_input(e.cbutton.button, in)) {
          act(in);
        }
      } else if (e.type == SDL_CONTROLLERAXISMOTION &&
                 screen.capture() == host::OptionsCapture::kNone) {
        const int lean = e.caxis.value <= -kStickStep  ? -1
                         : e.caxis.value >= kStickStep ? 1
                                                       : 0;
        if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY && lean != stick_y) {
          stick_y = lean;
          if (lean != 0) {
            act(lean < 0 ? host::OptionsInput::kUp : host::OptionsInput::kDown);
          }
        } else if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX &&
                   lean != stick_x) {
          stick_x = lean;
          if (lean != 0) {
            act(lean < 0 ? host::OptionsInput::kLeft
                         : host::OptionsInput::kRight);
          }
        }
      } else if (key && screen.capture() == host::OptionsCapture::kButton &&
                 e.key.keysym.scancode == SDL_SCANCODE_ESCAPE) {
        screen.cancel_capture();
      } else {
        continue;
      }
      present();
    }
  } catch (...) {
    pause.options = nullptr;
    throw;
  }
  pause.options = nullptr;
  // What was pressed on the screen does not reach the game.
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_KEYDOWN, SDL_MOUSEMOTION - 1);
  view.redraw_all = true;
  present();
}

bool SdlHost::Impl::window_manager() const {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) ||
      info.subsystem != SDL_SYSWM_X11) {
    return true;
  }
  // A window manager that follows the desktop's rules names its window on
  // the root window's _NET_SUPPORTING_WM_CHECK; Xlib is SDL's, found at run
  // time as the display guard finds it.
  static void* const x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (x11 == nullptr) return true;
  using InternAtom = unsigned long (*)(Display*, const char*, int);
  using RootWindow = unsigned long (*)(Display*);
  using GetProperty = int (*)(Display*, unsigned long, unsigned long, long,
                              long, int, unsigned long, unsigned long*, int*,
                              unsigned long*, unsigned long*, unsigned char**);
  using Free = int (*)(void*);
  auto intern = reinterpret_cast<InternAtom>(dlsym(x11, "XInternAtom"));
  auto root = reinterpret_cast<RootWindow>(dlsym(x11, "XDefaultRootWindow"));
  auto get = reinterpret_cast<GetProperty>(dlsym(x11, "XGetWindowProperty"));
  auto xfree = reinterpret_cast<Free>(dlsym(x11, "XFree"));
  if (intern == nullptr || root == nullptr || get == nullptr ||
      xfree == nullptr) {
    return true;
  }
  Display* d = info.info.x11.display;
  const unsigned long check = intern(d, "_NET_SUPPORTING_WM_CHECK", 1);
  if (check == 0) return false;  // no program ever named the atom
  unsigned long type = 0, items = 0, after = 0;
  int format = 0;
  unsigned char* data = nullptr;
  const int status = get(d, root(d), check, 0, 1, 0, 33 /* XA_WINDOW */, &type,
                         &format, &items, &after, &data);
  const bool found = status == 0 && data != nullptr && items == 1;
  if (data != nullptr) xfree(data);
  return found;
#else
  return true;
#endif
}

void SdlHost::Impl::screenshot() {
  if (form == nullptr || host == nullptr || !host->on_screenshot) return;
  const platform::TColor* pixels = std::as_const(form->Canvas).data();
  const std::string said = host->on_screenshot(
      pixels, platform::TCanvas::kWidth, platform::TCanvas::kHeight);
  if (!said.empty()) show_notice(said);
}

void SdlHost::show_title_overlay() {
  impl_->player_overlays = true;
  impl_->pause.title = true;
  impl_->refresh_key_names();
  if (impl_->shown) impl_->present();
}

void SdlHost::show_flashing_notice() {
  impl_->pause.flashing_notice = true;
  impl_->refresh_key_names();
  if (impl_->shown) impl_->present();
}

void SdlHost::say(const std::string& text) { impl_->show_notice(text); }

}  // namespace sdl
