// Input of the real window: the six keys read by their place on the
// keyboard, game controllers, the event pump behind the key query, the
// window's own keys (full screen, pause, mute) and the pause itself.
// The window's X11 corners; on Windows the header would bring <windows.h>,
// whose macros meet the game's key names.
#ifndef _WIN32
#include <SDL_syswm.h>
#endif

#include <algorithm>
#include <chrono>
#include <functional>
#include <utility>

#include "host/overlay.h"
#include "platform/errors.h"
#include "sdl/host_impl.h"

namespace sdl {

namespace {

// How far the left stick must lean to steer: half way.
constexpr Sint16 kStick = 16384;
// How often the pause looks at the queue.
constexpr Uint32 kPauseWaitMs = 15;
// A step of the volume keys, and how long the volume shows.
constexpr int kVolumeStep = 10;
constexpr std::uint64_t kNoticeUs = 1500000;

bool pause_key(const SDL_Keysym& k) {
  return k.sym == SDLK_p || k.scancode == SDL_SCANCODE_PAUSE ||
         k.scancode == SDL_SCANCODE_ESCAPE;
}

}  // namespace

bool return_key(const SDL_Keysym& k) {
  return k.sym == SDLK_RETURN || k.sym == SDLK_KP_ENTER ||
         k.sym == SDLK_RETURN2;
}

std::uint64_t SdlHost::Impl::now_us() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(
          std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

namespace {

// The keys of action `a`: those the options bind, else the game's keys by
// position, where A, Z, ... lie on an English keyboard, whatever the layout
// prints on them.
std::vector<SDL_Scancode> bound_keys(const host::WindowOptions& options,
                                     int a) {
  static const std::vector<SDL_Scancode> kKeys[host::kActions] = {
      {SDL_SCANCODE_A},
      {SDL_SCANCODE_Z},
      {SDL_SCANCODE_SPACE},
      {SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RSHIFT},
      {SDL_SCANCODE_RETURN, SDL_SCANCODE_KP_ENTER, SDL_SCANCODE_RETURN2},
      {SDL_SCANCODE_TAB},
  };
  std::vector<SDL_Scancode> keys;
  for (const std::string& name : options.keys[a]) {
    const SDL_Scancode sc = SDL_GetScancodeFromName(name.c_str());
    if (sc != SDL_SCANCODE_UNKNOWN) keys.push_back(sc);
  }
  if (keys.empty()) keys = kKeys[a];
  return keys;
}

// What the key at this place prints on the present layout.
std::string layout_name(SDL_Scancode sc) {
  const SDL_Keycode k = SDL_GetKeyFromScancode(sc);
  const char* name = k != SDLK_UNKNOWN ? SDL_GetKeyName(k) : nullptr;
  if (name == nullptr || *name == '\0') name = SDL_GetScancodeName(sc);
  return name != nullptr ? name : "";
}

// The names of some keys in a few words: "Left Shift" and "Right Shift" are
// "Shift", the keypad's Enter goes without saying beside Return.
std::string names_of(const std::vector<SDL_Scancode>& keys) {
  std::vector<std::string> names;
  for (SDL_Scancode sc : keys) {
    const std::string n = layout_name(sc);
    if (!n.empty() && std::find(names.begin(), names.end(), n) == names.end()) {
      names.push_back(n);
    }
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i].rfind("Left ", 0) != 0) continue;
    const std::string both = names[i].substr(5);
    auto right = std::find(names.begin(), names.end(), "Right " + both);
    if (right == names.end()) continue;
    names.erase(right);
    names[i] = both;
  }
  if (std::find(names.begin(), names.end(), "Return") != names.end()) {
    names.erase(std::remove(names.begin(), names.end(), "Keypad Enter"),
                names.end());
  }
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

}  // namespace

host::KeyNames key_names_of(const host::WindowOptions& options) {
  host::KeyNames names;
  for (int a = 0; a < host::kActions; ++a) {
    const std::string n = names_of(bound_keys(options, a));
    if (!n.empty()) names.action[a] = n;
  }
  const std::string quieter = layout_name(SDL_SCANCODE_MINUS);
  const std::string louder = layout_name(SDL_SCANCODE_EQUALS);
  if (!quieter.empty()) names.quieter = quieter;
  if (!louder.empty()) names.louder = louder;
  return names;
}

host::KeyNames SdlKeyNames(const host::WindowOptions& options) {
  // The layout comes with the display; without one, the names by place.
  const bool open = SDL_WasInit(SDL_INIT_VIDEO) != 0;
  // No display named: nothing to ask, and no display library complaining
  // that it found none.
  const char* driver = SDL_getenv("SDL_VIDEODRIVER");
  const bool display = SDL_getenv("DISPLAY") != nullptr ||
                       SDL_getenv("WAYLAND_DISPLAY") != nullptr ||
                       (driver != nullptr && *driver != '\0');
  const bool opened =
      !open && display && SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  host::KeyNames names = key_names_of(options);
  if (opened) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  if (!open && SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
  return names;
}

void SdlHost::Impl::bind_inputs() {
  static const std::vector<SDL_GameControllerButton> kButtons[host::kActions] =
      {
          {SDL_CONTROLLER_BUTTON_DPAD_UP},
          {SDL_CONTROLLER_BUTTON_DPAD_DOWN},
          {SDL_CONTROLLER_BUTTON_DPAD_LEFT},
          {SDL_CONTROLLER_BUTTON_DPAD_RIGHT},
          {SDL_CONTROLLER_BUTTON_A},
          {SDL_CONTROLLER_BUTTON_B, SDL_CONTROLLER_BUTTON_X},
      };
  for (int a = 0; a < host::kActions; ++a) {
    keys[a] = bound_keys(options, a);
    buttons[a].clear();
    for (const std::string& name : options.buttons[a]) {
      const SDL_GameControllerButton b =
          SDL_GameControllerGetButtonFromString(name.c_str());
      if (b != SDL_CONTROLLER_BUTTON_INVALID) buttons[a].push_back(b);
    }
    if (buttons[a].empty()) buttons[a] = kButtons[a];
  }
}

bool SdlHost::Impl::action_down(host::Action a) {
  const int i = static_cast<int>(a);
  const Uint8* state = SDL_GetKeyboardState(nullptr);
  for (SDL_Scancode sc : keys[i]) {
    if (state[sc] != 0) return true;
  }
  for (SDL_GameController* c : controllers) {
    for (SDL_GameControllerButton b : buttons[i]) {
      if (SDL_GameControllerGetButton(c, b) != 0) return true;
    }
    const Sint16 x = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
    const Sint16 y = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY);
    if ((a == host::Action::kUp && y <= -kStick) ||
        (a == host::Action::kDown && y >= kStick) ||
        (a == host::Action::kBack && x <= -kStick) ||
        (a == host::Action::kForwards && x >= kStick)) {
      return true;
    }
  }
  return false;
}

void SdlHost::Impl::controller_added(int device_index) {
  if (!SDL_IsGameController(device_index)) return;
  const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(device_index);
  for (SDL_GameController* c : controllers) {
    if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c)) == id) return;
  }
  if (SDL_GameController* c = SDL_GameControllerOpen(device_index)) {
    controllers.push_back(c);
  }
}

void SdlHost::Impl::controller_removed(SDL_JoystickID id) {
  for (auto it = controllers.begin(); it != controllers.end(); ++it) {
    if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(*it)) == id) {
      SDL_GameControllerClose(*it);
      controllers.erase(it);
      return;
    }
  }
}

bool SdlHost::Impl::start_pauses(const SDL_ControllerButtonEvent& b) const {
  if (b.button != SDL_CONTROLLER_BUTTON_START) return false;
  // Start bound to one of the game's actions plays, and pauses nothing.
  for (const auto& bound : buttons) {
    for (SDL_GameControllerButton x : bound) {
      if (x == SDL_CONTROLLER_BUTTON_START) return false;
    }
  }
  return true;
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
    // Until it moves on the title or the table.
    SDL_ShowCursor(SDL_DISABLE);
  } else {
    SDL_SetWindowFullscreen(window, 0);
    // Back to the window as it was, also where no window manager took part
    // in the switch.
    SDL_SetWindowSize(window, windowed.w, windowed.h);
    SDL_SetWindowPosition(window, windowed.x, windowed.y);
  }
  redraw_all = true;
  present();
}

bool SdlHost::Impl::window_key(const SDL_KeyboardEvent& k) {
  if (k.repeat != 0) return false;
  const SDL_Keysym& s = k.keysym;
  if (s.sym == SDLK_F11 || (sdl::return_key(s) && (s.mod & KMOD_ALT) != 0)) {
    toggle_fullscreen();
    return true;
  }
  if (s.sym == SDLK_m && (s.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) == 0) {
    if (audio != nullptr) {
      audio->set_muted(!audio->muted());
      show_notice(host::mute_notice(audio->muted()));
    }
    return true;
  }
  return volume_key(s);
}

bool SdlHost::Impl::volume_key(const SDL_Keysym& k) {
  if ((k.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) != 0) return false;
  int step = 0;
  if (k.scancode == SDL_SCANCODE_MINUS || k.scancode == SDL_SCANCODE_KP_MINUS) {
    step = -kVolumeStep;
  } else if (k.scancode == SDL_SCANCODE_EQUALS ||
             k.scancode == SDL_SCANCODE_KP_PLUS) {
    step = kVolumeStep;
  } else {
    return false;
  }
  if (audio == nullptr) return true;
  // Always a volume the steps reach, so that - then + comes back.
  int v = audio->volume() + step;
  v = (v + (step > 0 ? 0 : kVolumeStep - 1)) / kVolumeStep * kVolumeStep;
  audio->set_volume(v);
  show_notice(host::volume_notice(audio->volume()));
  return true;
}

void SdlHost::Impl::show_notice(const std::string& text) {
  notice = text;
  notice_until_us = now_us() + kNoticeUs;
  if (shown) present();
}

bool SdlHost::Impl::handle_common(const SDL_Event& e) {
  if (is_quit(e)) throw platform::EQuitRequested();
  switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
      // A click on the window gives it the keyboard, also where no window
      // manager does: there the keyboard is nowhere once another program's
      // window that took it has gone (SDL hands each window it shows the
      // keyboard, to go back to no window after it), and no key would reach
      // the game again, not Return on the title nor P in a pause.
      if (e.button.windowID == window_id && window != nullptr &&
          dialogs_open == 0 &&
          (SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS) == 0) {
        SDL_SetWindowInputFocus(window);
      }
      return false;
    case SDL_SYSWMEVENT:
#if defined(SDL_VIDEO_DRIVER_X11)
      if (x_window != 0 && e.syswm.msg != nullptr &&
          e.syswm.msg->subsystem == SDL_SYSWM_X11 &&
          e.syswm.msg->msg.x11.event.type == DestroyNotify &&
          e.syswm.msg->msg.x11.event.xdestroywindow.window == x_window) {
        throw platform::EQuitRequested();
      }
#endif
      return true;
    case SDL_WINDOWEVENT:
      if (e.window.windowID != window_id) return false;
      switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_LOST:
          pause_requested = true;
          pause_for_focus = true;
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          // Back before the frame's sleep (a window manager busy with the
          // full screen, say): no pause for that.
          if (pause_for_focus) pause_requested = false;
          break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
          redraw_all = true;
          if (shown) present();
          break;
        default:
          break;
      }
      return true;
    case SDL_KEYDOWN:
      return e.key.windowID != 0 && e.key.windowID != window_id
                 ? false
                 : window_key(e.key);
    case SDL_CONTROLLERDEVICEADDED:
      controller_added(e.cdevice.which);
      return true;
    case SDL_CONTROLLERDEVICEREMOVED:
      controller_removed(e.cdevice.which);
      return true;
    case SDL_AUDIODEVICEADDED:
      if (e.adevice.iscapture == 0 && audio != nullptr) audio->device_added();
      return true;
    case SDL_AUDIODEVICEREMOVED:
      if (e.adevice.iscapture == 0 && audio != nullptr) {
        audio->device_removed(e.adevice.which);
      }
      return true;
    default:
      return false;
  }
}

void SdlHost::Impl::service(bool force) {
  // A game that asks for keys before the window has shown anything (a
  // replay, a test) gets its controllers and sound now.
  if (start_later) {
    const std::function<void()> start = std::move(start_later);
    start();
  }
  const std::uint64_t now = now_us();
  if (!force && now - last_pump_us < 1000) return;
  last_pump_us = now;
  SDL_PumpEvents();
  SDL_Event e;
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) >
         0) {
    if (handle_common(e)) continue;
    if ((e.type == SDL_KEYDOWN && e.key.repeat == 0 &&
         pause_key(e.key.keysym)) ||
        (e.type == SDL_CONTROLLERBUTTONDOWN && start_pauses(e.cbutton))) {
      pause_requested = true;
      pause_for_focus = false;
    }
    // The rest is dropped: key messages (the game reads key states), clicks
    // (the window sees none while a game runs), the mouse.
  }
}

void SdlHost::Impl::pause() {
  key_names = key_names_of(options);
  pause_requested = false;
  pause_for_focus = false;
  paused = true;
  present();
  for (bool resume = false; !resume;) {
    SDL_PumpEvents();
    SDL_Event e;
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) >
           0) {
      if (handle_common(e)) continue;
      if (e.type == SDL_KEYDOWN && e.key.repeat == 0 &&
          pause_key(e.key.keysym)) {
        resume = true;
      }
      if (e.type == SDL_CONTROLLERBUTTONDOWN && start_pauses(e.cbutton)) {
        resume = true;
      }
    }
    if (!notice.empty() && now_us() >= notice_until_us) present();
    if (!resume) SDL_Delay(kPauseWaitMs);
  }
  paused = false;
  pause_requested = false;
  present();
}

bool SdlHost::key_down(int vk) {
  impl_->service(false);
  switch (vk) {
    case host::VK_A:
      return impl_->action_down(host::Action::kUp);
    case host::VK_Z:
      return impl_->action_down(host::Action::kDown);
    case host::VK_SPACE:
      return impl_->action_down(host::Action::kBack);
    case host::VK_SHIFT:
      return impl_->action_down(host::Action::kForwards);
    case host::VK_RETURN:
      return impl_->action_down(host::Action::kFire);
    case host::VK_TAB:
      return impl_->action_down(host::Action::kBomb);
    default:
      return false;
  }
}

void SdlHost::flush_keys() {
  // Every key message is thrown away unread; the window's own keys are
  // still acted upon. Once a frame, so always a fresh look at the queue.
  impl_->service(true);
  SDL_FlushEvents(SDL_KEYDOWN, SDL_MOUSEMOTION - 1);
}

}  // namespace sdl
