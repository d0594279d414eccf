// Inside the real window: what the main window, the prompt dialog and the
// error box share. Only the window's own files in sdl/ include this.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/forms.h"
#include "platform/font.h"
#include "sdl/host.h"
#include "sdl/view.h"

namespace sdl {

using Look = SdlLook;

// The user-interface font: the built-in font's face for `points` (null only
// without any face; text is then left out, nothing else).
using Font = const platform::TFontFace*;
Font ui_font(int points);

// Drawing into a 32-bit surface (SDL_PIXELFORMAT_XRGB8888), clipped to it.
void fill(SDL_Surface* s, int x, int y, int w, int h, std::uint32_t rgb);
// The classic raised (or, pressed, sunken) two-line frame of a push button.
void raised_frame(SDL_Surface* s, int x, int y, int w, int h, bool pressed,
                  bool dark_look);
// The sunken frame of a text field.
void sunken_frame(SDL_Surface* s, int x, int y, int w, int h);
// The dotted focus rectangle, every other pixel.
void focus_rect(SDL_Surface* s, int x, int y, int w, int h, std::uint32_t rgb);
// Text with its top-left corner at (x, y), clipped to `clip`; returns the
// advance in pixels (0 without a font).
int draw_text(SDL_Surface* s, Font font, const std::string& text, int x, int y,
              std::uint32_t rgb, const SDL_Rect& clip);
// The advance of `text` in pixels (0 without a font or for empty text).
int text_width(Font font, const std::string& text);
// The height of a line of text (0 without a font).
int line_height(Font font);
// A push button with its caption centred; `focused` adds the focus
// rectangle, `is_default` the dark outer frame of the default button.
void push_button(SDL_Surface* s, const SDL_Rect& r, const std::string& caption,
                 Font font, std::uint32_t text_rgb, bool enabled, bool focused,
                 bool is_default, bool pressed, bool dark_look);

// The key names of SdlKeyNames, SDL's video already open.
host::KeyNames key_names_of(const host::WindowOptions& options);

// Return or Enter, whatever the modifiers.
bool return_key(const SDL_Keysym& k);

}  // namespace sdl

namespace sdl {

struct SdlHost::Impl {
  explicit Impl(const host::WindowOptions& o) : options(o) {}
  ~Impl();

  host::WindowOptions options;
  SdlAudio* audio = nullptr;  // none until start_later has run
  // What waits until the first picture is shown (controllers, audio).
  std::function<void()> start_later;
  host::TForm* form = nullptr;
  SDL_Window* window = nullptr;
  std::uint32_t window_id = 0;
  // The window as the X server knows it (0 elsewhere): another program may
  // destroy it, and the game then ends as if it had been closed.
  unsigned long x_window = 0;
  bool shown = false;
  bool hold_until_shown = false;  // no picture is drawn until shown
  bool fullscreen = false;
  SDL_Rect windowed{0, 0, 0, 0};  // place and size before the full screen
  std::function<void(const std::uint32_t*, int, int)>* on_presented = nullptr;

  // Presenting. The borders around the picture are cleared only when the
  // window's size or the view changes; the picture is copied once.
  sdl::View view{};
  int surface_w = 0, surface_h = 0;
  const SDL_Surface* surface = nullptr;
  const void* surface_pixels = nullptr;
  bool redraw_all = true;
  sdl::Scaler scaler;
  std::vector<sdl::Scaler::Band> bands;  // the rows a present changed
  std::vector<SDL_Rect> rects;
  bool showed_plain = false;  // the last present showed the canvas alone
  int button_top = 0, button_bottom = 0;  // the button's rows on the surface
  // The rows of the button the last present drew into the window (none: 0).
  int window_button_top = 0, window_button_bottom = 0;
  std::vector<std::uint32_t> composed;  // the surface with what lies over it
  std::uint64_t last_present_us = 0;

  // The buttons drawn over the surface, rendered once per look.
  SDL_Surface* button_picture = nullptr;
  std::string button_key;
  // A left press that began inside `start` (it clicks when released there).
  bool start_pressed = false;
  // Modal dialogs open over the window: a click on it then gives it no
  // keyboard, which is the dialog's.
  int dialogs_open = 0;

  // The clock and the events. Events are pumped at most once a
  // millisecond; the clock read twice without a sleep between means a busy
  // wait (the crash flash, the mission message), which is shown as it runs.
  std::uint64_t last_pump_us = 0;
  int clock_reads = 0;
  bool reduce_flashing = false;

  // Pause: asked for by a key or by losing the focus, taken in the frame's
  // sleep.
  bool pause_requested = false;
  bool pause_for_focus = false;  // asked for by losing the focus
  bool paused = false;
  // The program's own line at the foot of the picture (a hall of fame that
  // could not be kept), shown until it is taken away.
  std::string status_line;
  // The keys as the layout prints them, listed under "Paused".
  host::KeyNames key_names;

  // A notice over the picture (the volume, the sound off or on), shown
  // until then.
  std::string notice;
  std::uint64_t notice_until_us = 0;
  void show_notice(const std::string& text);
  // The volume keys, - and + by their place (and the keypad's); true when
  // taken.
  bool volume_key(const SDL_Keysym& k);

  // Keys and buttons of each action.
  std::vector<SDL_Scancode> keys[host::kActions];
  std::vector<SDL_GameControllerButton> buttons[host::kActions];
  std::vector<SDL_GameController*> controllers;

  // When the table appeared after a game: Return starts no game in the
  // second after.
  bool after_game = false;
  std::uint64_t table_at_us = 0;

  static std::uint64_t now_us();

  void bind_inputs();
  bool action_down(host::Action a);

  void present();
  // A present from inside a frame (a flood fill or a busy wait), thinned
  // out when flashing is to be reduced.
  void present_in_frame();
  // Pumps the queue (at most once a millisecond unless `force`) and handles
  // what a running game must not miss: closing the window (throws
  // EQuitRequested), exposure and resizing, focus, devices and the window's
  // own keys. The game's key messages are dropped: the game reads key
  // states, never messages.
  void service(bool force);
  // Handles one event of the kinds every loop shares; true when taken.
  bool handle_common(const SDL_Event& e);
  // The window's own keys: full screen, mute; true when taken.
  bool window_key(const SDL_KeyboardEvent& k);
  void toggle_fullscreen();
  // After a modal dialog: the main window takes the keyboard again and is
  // shown afresh.
  void back_from_dialog();
  // From window pixels to surface pixels; false outside the picture.
  bool to_surface(int wx, int wy, int& sx, int& sy) const;
  // Whether a controller's button is Start as the pause's button.
  bool start_pauses(const SDL_ControllerButtonEvent& b) const;
  // Whether the event closes the main window.
  bool is_quit(const SDL_Event& e) const;
  void controller_added(int device_index);
  void controller_removed(SDL_JoystickID id);

  // The pause, held until P, Pause, Escape or Start; the window shows
  // "Paused" over the picture meanwhile and waits for events.
  void pause();

  // The message loop's steps.
  void show();
  void handle_message(const SDL_Event& e);
  void key_message(const SDL_KeyboardEvent& k);
  void mouse_message(const SDL_MouseButtonEvent& b);
  // Return (null: through the form's own path) or a click on a button.
  void start_game(host::TButton* clicked);
  bool return_allowed() const;

 private:
  // The picture to scale: the surface itself, or, with a button or "Paused"
  // over it, a composed copy.
  // The surface as the window shows it, with what lies over it (but the
  // start button, when it goes straight into the window).
  const std::uint32_t* picture(bool button_in_window);
  // Whether a notice is still to be shown (one whose time is up goes).
  bool notice_shown();
  // Draws the shown button (there is at most one) onto the picture whose
  // pixel (0, 0) is at dst, each pixel f x f; with dst null only whether
  // one is shown. Sets button_top and button_bottom to its rows.
  bool draw_buttons(std::uint32_t* dst, std::size_t pitch, int f);
};

// A modal dialog of the window's own look: a window of its own centred on
// the screen, drawn in the built-in font into a picture of its own and shown
// through the window's pixels, and a loop that waits for its events. While
// it is open the main window takes no input but is still shown, and closing
// it still ends the program. Keys held as the dialog opens, or pressed in
// its first 0.75 s, do nothing: the player may still be firing or diving.
class ModalDialog {
 public:
  ModalDialog(SdlHost::Impl& main, const std::string& caption, int width,
              int height);
  virtual ~ModalDialog();
  ModalDialog(const ModalDialog&) = delete;
  ModalDialog& operator=(const ModalDialog&) = delete;

  bool usable() const { return window_ != nullptr && picture_ != nullptr; }

  static constexpr Uint32 kGraceMs = 750;
  static constexpr int kFontPoints = 9;

 protected:
  // Shows the dialog and handles its events until `handle` says it is done.
  void loop();
  // One event of the dialog; true when it closes the dialog.
  virtual bool handle(const SDL_Event& e) = 0;
  virtual void paint(SDL_Surface* s) = 0;
  // Milliseconds until `timed` is due (a blinking caret), or 0 for never.
  virtual Uint32 next_tick() { return 0; }
  virtual void timed() {}
  // Paints and shows the picture.
  void draw();
  // Whether a key press acts: not for a key held as the dialog opened or
  // pressed in its grace time, while it stays held; any fresh press after
  // the grace time acts at once, whether or not the dialog saw the key let
  // go (its release may have gone to the main window while the focus
  // moved).
  bool press_acts(const SDL_KeyboardEvent& k);
  // The same for a controller's button: not one held as the dialog opened
  // (south fires in play) until it is let go, nor one pressed in the grace
  // time.
  bool button_acts(const SDL_ControllerButtonEvent& b);

  SdlHost::Impl& main_;
  Font font_ = nullptr;
  std::uint32_t id_ = 0;
  int width_ = 0, height_ = 0;

 private:
  SDL_Window* window_ = nullptr;
  SDL_Surface* picture_ = nullptr;
  Uint32 opened_at_ = 0;
  std::array<bool, SDL_NUM_SCANCODES> held_{};
  std::array<bool, SDL_CONTROLLER_BUTTON_MAX> held_buttons_{};
};

}  // namespace sdl
