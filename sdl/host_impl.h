// Inside the real window: the main window and the parts it is made of, which
// the prompt dialog and the error box share. Only the window's own files in
// sdl/ include this.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <string>

#include "host/forms.h"
#include "sdl/dialog.h"
#include "sdl/host.h"
#include "sdl/input.h"
#include "sdl/pause.h"
#include "sdl/window_view.h"

namespace sdl {

// The main window: SDL's window, the parts it is made of (input, the view,
// the pause and its notices), the event pump and the message loop.
struct SdlHost::Impl {
  explicit Impl(const host::WindowOptions& o) : options(o) {}
  ~Impl();

  host::WindowOptions options;
  SdlAudio* audio = nullptr;  // none until start_later has run
  // What waits until the first picture is shown (controllers, audio).
  std::function<void()> start_later;
  host::TForm* form = nullptr;

  // The window.
  SDL_Window* window = nullptr;
  std::uint32_t window_id = 0;
  // The window as the X server knows it (0 elsewhere): another program may
  // destroy it, and the game then ends as if it had been closed.
  unsigned long x_window = 0;
  bool shown = false;
  bool hold_until_shown = false;  // no picture is drawn until shown
  bool fullscreen = false;
  // The full screen made by the window itself (no window manager).
  bool fullscreen_by_hand = false;
  SDL_Rect windowed{0, 0, 0, 0};  // place and size before the full screen
  // Modal dialogs open over the window: a click on it then gives it no
  // keyboard, which is the dialog's.
  int dialogs_open = 0;

  // The parts.
  Input input;
  WindowView view;
  Pause pause;

  // The events, taken at the end of a frame and at most once a millisecond
  // while the game waits; how long the last frame's present took, which its
  // sleep is shortened by.
  std::uint64_t last_pump_us = 0;
  std::uint64_t presenting_us = 0;

  // Shows the surface (unless held until the window shows).
  void present();
  // A present while the game waits (the crash flash), thinned out when
  // flashing is to be reduced.
  void present_in_frame();
  // Takes the events (at most once a millisecond unless `force`) and handles
  // what a running game must not miss: closing the window (throws
  // EQuitRequested), exposure and resizing, focus, devices, the window's own
  // keys and a pause asked for. The game's key messages are dropped: the
  // game reads key states, never messages.
  void take_events(bool force);
  // Pumps SDL's queue: what every loop handles alike is handled, the rest
  // goes to `rest`. The one place the game's events are pumped.
  void pump(const std::function<void(const SDL_Event&)>& rest);
  // Handles one event of the kinds every loop shares; true when taken.
  bool handle_common(const SDL_Event& e);
  // The window's own keys: full screen, mute, volume; true when taken.
  bool window_key(const SDL_KeyboardEvent& k);
  // The volume keys, - and + by their place (and the keypad's); true when
  // taken.
  bool volume_key(const SDL_Keysym& k);
  void show_notice(const std::string& text);
  void toggle_fullscreen();
  // After a modal dialog: the main window takes the keyboard again and is
  // shown afresh.
  void back_from_dialog();
  // Whether the event closes the main window.
  bool is_quit(const SDL_Event& e) const;

  // The pause, held until P, Pause, Escape or Start; the window shows
  // "Paused" over the picture meanwhile and waits for events.
  void hold_pause();

  // The options screen over the picture until it is closed: in play as a
  // pause (asked for by O or Back, taken in the frame's sleep), on the
  // title and the table from the message loop. Each choice takes effect at
  // once and is kept through the host's on_options_changed.
  void hold_options();
  bool options_requested = false;
  // Whether a key or a controller button opens the options screen.
  bool options_key(const SDL_Keysym& k) const;
  bool options_button(const SDL_ControllerButtonEvent& b) const;
  // Makes the window as `o` says: full screen, size, sound, flashing, keys.
  void apply_options(const host::WindowOptions& o);
  // Keeps the settings named in `changed` as the options now have them.
  void keep_options(const std::vector<std::string>& changed);
  // The key names the overlays show, as the layout prints them and with
  // the controller in use or not.
  void refresh_key_names();
  // Whether a window manager runs on the display (X only; true elsewhere):
  // without one, the full screen is the window made the screen's size.
  bool window_manager() const;
  // Saves the game's picture (F12) and says where.
  void screenshot();
  SdlHost* host = nullptr;
  // The title's and the table's lines for the player are shown (the
  // game's own window, not a test's form).
  bool player_overlays = false;

  // The message loop's steps.
  void show();
  void handle_message(const SDL_Event& e);
  void key_message(const SDL_KeyboardEvent& k);
  void mouse_message(const SDL_MouseButtonEvent& b);
  // Return (null: through the form's own path) or a click on a button.
  void start_game(host::TButton* clicked);
};

}  // namespace sdl
