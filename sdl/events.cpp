// The window's events: the pump behind the key query, what every loop
// handles alike (closing, exposure, focus, devices), the window's own keys
// (full screen, pause, mute, volume) and the pause itself.
// The window's X11 corners; on Windows the header would bring <windows.h>,
// whose macros meet the game's key names.
#ifndef _WIN32
#include <SDL_syswm.h>
#endif

#include <algorithm>
#include <functional>
#include <utility>

#include "host/overlay.h"
#include "platform/errors.h"
#include "sdl/clock.h"
#include "sdl/host_impl.h"

namespace sdl {

namespace {

// How often the pause looks at the queue.
constexpr Uint32 kPauseWaitMs = 15;
// A step of the volume keys.
constexpr int kVolumeStep = 10;

}  // namespace

bool SdlHost::Impl::is_quit(const SDL_Event& e) const {
  if (e.type == SDL_QUIT) return true;
  return e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE &&
         e.window.windowID == window_id;
}

void SdlHost::Impl::toggle_fullscreen() {
  if (window == nullptr) return;
  fullscreen = !fullscreen;
  // Without a window manager nobody acts on the request for the full
  // screen: the X window would keep its size while SDL draws for the
  // screen's, the picture shifted and cut. There the window itself is made
  // the screen's size, without its frame, and given back after.
  const bool by_hand = !window_manager();
  if (fullscreen) {
    SDL_GetWindowPosition(window, &windowed.x, &windowed.y);
    SDL_GetWindowSize(window, &windowed.w, &windowed.h);
    if (by_hand) {
      SDL_Rect screen{0, 0, 0, 0};
      const int display = std::max(0, SDL_GetWindowDisplayIndex(window));
      if (SDL_GetDisplayBounds(display, &screen) == 0) {
        SDL_SetWindowBordered(window, SDL_FALSE);
        SDL_SetWindowPosition(window, screen.x, screen.y);
        SDL_SetWindowSize(window, screen.w, screen.h);
        fullscreen_by_hand = true;
      }
    } else {
      SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    }
    // Until it moves on the title or the table.
    SDL_ShowCursor(SDL_DISABLE);
  } else {
    if (fullscreen_by_hand) {
      SDL_SetWindowBordered(window, SDL_TRUE);
      fullscreen_by_hand = false;
    } else {
      SDL_SetWindowFullscreen(window, 0);
    }
    // Back to the window as it was, also where no window manager took part
    // in the switch.
    SDL_SetWindowSize(window, windowed.w, windowed.h);
    SDL_SetWindowPosition(window, windowed.x, windowed.y);
  }
  view.redraw_all = true;
  present();
}

bool SdlHost::Impl::window_key(const SDL_KeyboardEvent& k) {
  if (k.repeat != 0) return false;
  const SDL_Keysym& s = k.keysym;
  if (s.sym == SDLK_F11 || (sdl::return_key(s) && (s.mod & KMOD_ALT) != 0)) {
    toggle_fullscreen();
    return true;
  }
  if (s.sym == SDLK_F12) {
    screenshot();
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
  pause.show_notice(text, now_us());
  if (shown) present();
}

bool SdlHost::Impl::handle_common(const SDL_Event& e) {
  if (is_quit(e)) throw platform::EQuitRequested();
  // What the player last used names the keys or the buttons on the screen.
  if (e.type == SDL_KEYDOWN || e.type == SDL_CONTROLLERBUTTONDOWN) {
    const bool pad = e.type == SDL_CONTROLLERBUTTONDOWN;
    if (pad != input.controller_in_use) {
      input.controller_in_use = pad;
      pause.key_names.controller = pad;
      if (pause.paused && shown) present();
    }
  }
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
          pause.request(true);
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          pause.focus_back();
          break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
          view.redraw_all = true;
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
      input.controller_added(e.cdevice.which);
      return true;
    case SDL_CONTROLLERDEVICEREMOVED:
      input.controller_removed(e.cdevice.which);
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

void SdlHost::Impl::pump(const std::function<void(const SDL_Event&)>& rest) {
  SDL_PumpEvents();
  SDL_Event e;
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) >
         0) {
    if (!handle_common(e)) rest(e);
  }
}

void SdlHost::Impl::take_events(bool force) {
  // A game that plays before the window has shown anything (a replay, a
  // test) gets its controllers and sound now.
  if (start_later) {
    const std::function<void()> start = std::move(start_later);
    start();
  }
  const std::uint64_t now = now_us();
  if (!force && now - last_pump_us < 1000) return;
  last_pump_us = now;
  pump([this](const SDL_Event& e) {
    if ((e.type == SDL_KEYDOWN && e.key.repeat == 0 &&
         pause_key(e.key.keysym)) ||
        (e.type == SDL_CONTROLLERBUTTONDOWN && input.start_pauses(e.cbutton))) {
      pause.request(false);
    }
    // The options screen in play is a pause with the screen over it.
    if ((e.type == SDL_KEYDOWN && e.key.repeat == 0 &&
         options_key(e.key.keysym)) ||
        (e.type == SDL_CONTROLLERBUTTONDOWN && options_button(e.cbutton))) {
      pause.request(false);
      options_requested = true;
    }
    // The rest is dropped: key messages (the game reads key states), clicks
    // (the window sees none while a game runs), the mouse.
  });
}

void SdlHost::Impl::hold_pause() {
  refresh_key_names();
  pause.requested = false;
  pause.for_focus = false;
  pause.paused = true;
  present();
  for (bool resume = false; !resume;) {
    pump([&](const SDL_Event& e) {
      if ((e.type == SDL_KEYDOWN && e.key.repeat == 0 &&
           pause_key(e.key.keysym)) ||
          (e.type == SDL_CONTROLLERBUTTONDOWN &&
           input.start_pauses(e.cbutton))) {
        resume = true;
      }
      // The options from the pause; the pause holds on after them.
      if ((e.type == SDL_KEYDOWN && e.key.repeat == 0 &&
           options_key(e.key.keysym)) ||
          (e.type == SDL_CONTROLLERBUTTONDOWN && options_button(e.cbutton))) {
        pause.paused = false;
        hold_options();
        pause.paused = true;
        present();
      }
    });
    if (pause.notice_due(now_us())) present();
    if (!resume) SDL_Delay(kPauseWaitMs);
  }
  pause.paused = false;
  pause.requested = false;
  present();
}

// The keys and buttons as SDL last saw them, when the frame before ended
// (or a wait took the events).
bool SdlHost::key_down(int vk) {
  switch (vk) {
    case host::VK_A:
      return impl_->input.action_down(host::Action::kUp);
    case host::VK_Z:
      return impl_->input.action_down(host::Action::kDown);
    case host::VK_SPACE:
      return impl_->input.action_down(host::Action::kBack);
    case host::VK_SHIFT:
      return impl_->input.action_down(host::Action::kForwards);
    case host::VK_RETURN:
      return impl_->input.action_down(host::Action::kFire);
    case host::VK_TAB:
      return impl_->input.action_down(host::Action::kBomb);
    default:
      return false;
  }
}

void SdlHost::flush_keys() {
  // The events are taken at the end of every frame and in the game's waits,
  // the window's own keys acted upon there; what key messages are still in
  // the queue are thrown away unread.
  SDL_FlushEvents(SDL_KEYDOWN, SDL_MOUSEMOTION - 1);
}

void SdlHost::frame_end() {
  Impl& m = *impl_;
  m.take_events(true);
  if (m.options_requested) {
    m.hold_options();
    return;
  }
  if (m.pause.requested) {
    m.hold_pause();
    return;
  }
  // What the display takes is counted into the next frame's sleep: the
  // frame lasts its work plus the sleep, and waiting for the display falls
  // inside the sleep.
  const std::uint64_t start = now_us();
  m.present();
  m.presenting_us = now_us() - start;
}

void SdlHost::waiting() {
  Impl& m = *impl_;
  m.take_events(false);
  // What the game drew while it waits (a flash's fill, the mission's
  // message) is shown as it lands, a notice goes when its time is up.
  if (m.form != nullptr &&
      (m.form->Canvas.HasDrawnRows() || m.pause.notice_due(now_us()))) {
    m.present_in_frame();
  }
}

}  // namespace sdl
