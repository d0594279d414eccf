// The window's modal dialogs (the prompt, the error box) and the drawing of
// their controls: frames, text in the built-in font, push buttons. The start
// button over the game's picture is a push button of the darker look.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <string>

#include "platform/font.h"
#include "sdl/host.h"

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
  // Each of the dialog's pixels is scale_ x scale_ in its window: the
  // picture's whole scale, so that it stands over the picture as a part of
  // it.
  int scale_ = 1;

 private:
  SDL_Window* window_ = nullptr;
  SDL_Surface* picture_ = nullptr;
  Uint32 opened_at_ = 0;
  std::array<bool, SDL_NUM_SCANCODES> held_{};
  std::array<bool, SDL_CONTROLLER_BUTTON_MAX> held_buttons_{};
};

}  // namespace sdl
