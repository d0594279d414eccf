// The game's picture in the window: where it lies and at what scale, the
// scaler that draws it straight into the window's pixels, the start button
// and what the pause adds over it, and the rows handed to the display.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/forms.h"
#include "host/window_options.h"
#include "platform/canvas.h"
#include "sdl/pause.h"
#include "sdl/view.h"

namespace sdl {

struct WindowView {
  WindowView() = default;
  ~WindowView();
  WindowView(const WindowView&) = delete;
  WindowView& operator=(const WindowView&) = delete;

  // Shows the form's surface in `window` with what lies over it; false when
  // the window had no pixels to draw into.
  bool present(SDL_Window* window, host::TForm& form,
               const host::WindowOptions& options, Pause& over,
               bool start_pressed);
  // From window pixels to surface pixels; false outside the picture.
  bool to_surface(int wx, int wy, int& sx, int& sy) const;
  // The picture's scale in the window as a whole number (at least 1): its
  // factor, or for sharp scaling the whole part of it.
  int whole_scale() const;

  // The whole window is drawn at the next present (its size changed, it was
  // exposed, a dialog went); otherwise only the rows that changed.
  bool redraw_all = true;
  std::uint64_t last_present_us = 0;
  // Called with every picture shown (window pixels, row by row).
  std::function<void(const std::uint32_t*, int, int)>* on_presented = nullptr;

 private:
  // What one present works on.
  struct Target {
    SDL_Surface* surface = nullptr;
    View view{};
    bool direct = false;  // the window's pixels are the picture's format
  };

  // Takes the window's surface and view; a new one is drawn whole.
  bool begin(SDL_Window* window, const host::WindowOptions& options, Target& t);
  // The surface as the window shows it, with what lies over it (but the
  // start button, when it goes straight into the window): the canvas
  // itself, or a composed copy.
  const std::uint32_t* picture(host::TForm& form, Pause& over,
                               bool start_pressed, bool button_in_window);
  // The canvas rows that changed since the last present, where the window
  // showed the canvas alone then and does now (null: every row).
  const std::uint64_t* changed_rows(host::TForm& form,
                                    const std::uint32_t* src);
  // Scales the picture into the window: the changed rows, or all of it with
  // the borders cleared.
  void draw_picture(const Target& t, const std::uint32_t* src,
                    const std::uint64_t* rows, bool partial);
  // The start button straight into the window at the whole factor.
  void draw_button_in_window(const Target& t, host::TForm& form,
                             bool start_pressed, bool partial);
  // A display of another depth: scaled into a picture of the window's size
  // first, then converted.
  void draw_converted(const Target& t, const std::uint32_t* src);
  // Hands what was drawn to the display.
  void hand_on(SDL_Window* window, const Target& t, bool partial);
  // Draws the shown button (there is at most one) onto the picture whose
  // pixel (0, 0) is at dst, each pixel f x f; with dst null only whether
  // one is shown. Sets button_top_ and button_bottom_ to its rows.
  bool draw_buttons(host::TForm& form, bool start_pressed, std::uint32_t* dst,
                    std::size_t pitch, int f);

  // Presenting. The borders around the picture are cleared only when the
  // window's size or the view changes; the picture is copied once.
  View view_{};
  int surface_w_ = 0, surface_h_ = 0;
  const SDL_Surface* surface_ = nullptr;
  const void* surface_pixels_ = nullptr;
  Scaler scaler_;
  std::vector<Scaler::Band> bands_;  // the rows a present changed
  std::vector<SDL_Rect> rects_;
  platform::TCanvas::TRowMarks drawn_{};  // the canvas rows changed
  bool showed_plain_ = false;  // the last present showed the canvas alone
  int button_top_ = 0, button_bottom_ = 0;  // the button's rows on the surface
  // The rows of the button the last present drew into the window (none: 0).
  int window_button_top_ = 0, window_button_bottom_ = 0;
  std::vector<std::uint32_t> composed_;  // the surface with what lies over it
  // The buttons drawn over the surface, rendered once per look.
  SDL_Surface* button_picture_ = nullptr;
  std::string button_key_;
};

}  // namespace sdl
