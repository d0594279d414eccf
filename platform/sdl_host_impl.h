// Inside the real window: what the main window, the prompt dialog and the
// error box share. Only the sdl_host*.cpp files include this.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>

#include "platform/font.h"
#include "platform/forms.h"
#include "platform/sdl_host.h"

namespace plat::sdl {

using Look = SdlLook;

// The user-interface font: the built-in font's face for `points` (null only
// without any face; text is then left out, nothing else).
using Font = const TFontFace*;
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

}  // namespace plat::sdl

namespace plat {

struct SdlHost::Impl {
  TForm* form = nullptr;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* canvas = nullptr;
  std::uint32_t window_id = 0;
  bool shown = false;
  bool fullscreen = false;
  SDL_Rect windowed{0, 0, 0, 0};  // place and size before the full screen
  std::uint32_t last_present = 0;
  std::uint32_t last_service = 0;

  // The buttons drawn over the surface, rendered once per look.
  SDL_Texture* button_texture = nullptr;
  std::string button_key;
  // A left press that began inside `start` (it clicks when released there).
  bool start_pressed = false;

  ~Impl();

  // Where the 640 x 512 surface lies in the window's drawable: the largest
  // whole factor that fits, centred, or shrunk keeping the aspect when the
  // window is smaller than the surface.
  SDL_Rect surface_place() const;
  // From window pixels to surface pixels; false outside the surface.
  bool to_surface(int wx, int wy, int& sx, int& sy) const;

  void present();
  // Pumps the queue and handles what a running game must not miss: closing
  // the window (throws EQuitRequested), exposure and resizing (presents
  // again). Key events stay queued for flush_keys; clicks are dropped, since
  // the window sees no clicks while a game runs.
  void service();
  void toggle_fullscreen();
  // Whether the event closes the main window.
  bool is_quit(const SDL_Event& e) const;

 private:
  void draw_buttons(const SDL_Rect& place);
};

}  // namespace plat
