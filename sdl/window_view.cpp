// Showing the surface: where the picture lies in the window, scaling it
// there in one pass straight into the window's own pixels, the start button
// and what the pause adds over it, and handing the changed part to the
// display.
#include "sdl/window_view.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "sdl/clock.h"
#include "sdl/dialog.h"

namespace sdl {

namespace {

constexpr int kSurfaceW = platform::TCanvas::kWidth;
constexpr int kSurfaceH = platform::TCanvas::kHeight;

// Copies a 32-bit surface onto the picture at (x, y), clipped to the
// picture, into pixels whose picture pixel (0, 0) is at `origin`, each
// picture pixel a square of f x f.
void put(const SDL_Surface* s, std::uint32_t* origin, std::size_t pitch, int f,
         int x, int y) {
  for (int row = 0; row < s->h; ++row) {
    const int ty = y + row;
    if (ty < 0 || ty >= kSurfaceH) continue;
    const auto* from = reinterpret_cast<const std::uint32_t*>(
        static_cast<const std::uint8_t*>(s->pixels) +
        static_cast<std::size_t>(row) * static_cast<std::size_t>(s->pitch));
    std::uint32_t* line = origin + static_cast<std::size_t>(ty) * f * pitch;
    for (int col = 0; col < s->w; ++col) {
      const int tx = x + col;
      if (tx < 0 || tx >= kSurfaceW) continue;
      for (int k = 0; k < f; ++k) {
        std::fill_n(line + k * pitch + static_cast<std::size_t>(tx) * f, f,
                    from[col]);
      }
    }
  }
}

// Adds window rows y .. y + h - 1 to bands that are in order and apart,
// keeping them so.
void add_band(std::vector<Scaler::Band>& bands, int y, int h) {
  if (h <= 0) return;
  bands.push_back(Scaler::Band{y, h});
  std::sort(bands.begin(), bands.end(),
            [](const auto& a, const auto& b) { return a.y < b.y; });
  std::size_t out = 0;
  for (std::size_t i = 1; i < bands.size(); ++i) {
    Scaler::Band& last = bands[out];
    if (bands[i].y <= last.y + last.h) {
      last.h = std::max(last.y + last.h, bands[i].y + bands[i].h) - last.y;
    } else {
      bands[++out] = bands[i];
    }
  }
  bands.resize(out + 1);
}

}  // namespace

WindowView::~WindowView() {
  if (button_picture_ != nullptr) SDL_FreeSurface(button_picture_);
}

bool WindowView::present(SDL_Window* window, host::TForm& form,
                         const host::WindowOptions& options, Pause& over,
                         bool start_pressed) {
  Target t;
  if (!begin(window, options, t)) return false;
  // The start button alone over the picture at a whole factor is drawn
  // straight into the window after the picture, which needs no copy of the
  // surface; anything else over it goes into a composed copy first.
  const bool button_in_window =
      t.direct && t.view.factor >= 1 && !over.over_picture(now_us()) &&
      draw_buttons(form, start_pressed, nullptr, 0, 1);
  const std::uint32_t* src =
      picture(form, over, start_pressed, button_in_window);
  if (SDL_MUSTLOCK(t.surface) && SDL_LockSurface(t.surface) != 0) return false;
  const bool partial = t.direct && !redraw_all;
  draw_picture(t, src, changed_rows(form, src), partial);
  if (button_in_window) {
    draw_button_in_window(t, form, start_pressed, partial);
  } else if (composed_.capacity() > 0 && src != composed_.data()) {
    // The copy is given back while nothing lies over the picture.
    std::vector<std::uint32_t>().swap(composed_);
  }
  if (!t.direct) draw_converted(t, src);
  if (on_presented != nullptr && *on_presented && t.direct) {
    (*on_presented)(static_cast<const std::uint32_t*>(t.surface->pixels),
                    t.surface->w, t.surface->h);
  }
  if (SDL_MUSTLOCK(t.surface)) SDL_UnlockSurface(t.surface);
  hand_on(window, t, partial);
  last_present_us = now_us();
  return true;
}

bool WindowView::begin(SDL_Window* window, const host::WindowOptions& options,
                       Target& t) {
  SDL_Surface* ws = SDL_GetWindowSurface(window);
  if (ws == nullptr) return false;
  const View v = view_for(ws->w, ws->h, options.scale, options.fit);
  // A new window surface (SDL makes one after a change of size, even back
  // to the same) holds nothing yet.
  if (ws->w != surface_w_ || ws->h != surface_h_ || !(v == view_) ||
      ws != surface_ || ws->pixels != surface_pixels_) {
    surface_w_ = ws->w;
    surface_h_ = ws->h;
    surface_ = ws;
    surface_pixels_ = ws->pixels;
    view_ = v;
    redraw_all = true;
  }
  t.surface = ws;
  t.view = v;
  t.direct = ws->format->format == SDL_PIXELFORMAT_XRGB8888;
  return true;
}

const std::uint32_t* WindowView::picture(host::TForm& form, Pause& over,
                                         bool start_pressed,
                                         bool button_in_window) {
  const bool button =
      !button_in_window && draw_buttons(form, start_pressed, nullptr, 0, 1);
  const platform::TColor* canvas = std::as_const(form.Canvas).data();
  if (!button && !over.over_picture(now_us())) return canvas;
  composed_.assign(canvas, canvas + kSurfaceW * kSurfaceH);
  if (button) draw_buttons(form, start_pressed, composed_.data(), kSurfaceW, 1);
  over.draw(
      platform::TPixelBuffer{composed_.data(), kSurfaceW, kSurfaceH, kSurfaceW},
      now_us());
  return composed_.data();
}

const std::uint64_t* WindowView::changed_rows(host::TForm& form,
                                              const std::uint32_t* src) {
  // Where the window still shows the last picture, only the rows that
  // changed are drawn and handed on; an unchanged picture costs next to
  // nothing. The canvas's rows drawn since the last present tell what
  // changed, where the window showed the canvas alone then and does now.
  // The rows a button drawn into the window last time covered are drawn
  // again, so that it goes or changes with the picture.
  drawn_ = form.Canvas.TakeDrawnRows();
  for (int y = std::max(window_button_top_, 0);
       y < std::min(window_button_bottom_, kSurfaceH); ++y) {
    drawn_[static_cast<std::size_t>(y >> 6)] |= 1ULL << (y & 63);
  }
  window_button_top_ = window_button_bottom_ = 0;
  const bool plain = src == std::as_const(form.Canvas).data();
  const std::uint64_t* rows = plain && showed_plain_ ? drawn_.data() : nullptr;
  showed_plain_ = plain;
  return rows;
}

void WindowView::draw_picture(const Target& t, const std::uint32_t* src,
                              const std::uint64_t* rows, bool partial) {
  SDL_Surface* ws = t.surface;
  auto* pixels = static_cast<std::uint32_t*>(ws->pixels);
  const View& v = t.view;
  if (partial) {
    scaler_.draw_changed(src, pixels, ws->pitch / 4, v, rows, bands_);
    return;
  }
  if (!t.direct) return;
  // The picture covers its place; only the borders around it are cleared.
  const SDL_Rect borders[] = {
      {0, 0, ws->w, v.y},
      {0, v.y + v.h, ws->w, ws->h - (v.y + v.h)},
      {0, v.y, v.x, v.h},
      {v.x + v.w, v.y, ws->w - (v.x + v.w), v.h},
  };
  for (const SDL_Rect& r : borders) {
    if (r.w > 0 && r.h > 0) SDL_FillRect(ws, &r, 0);
  }
  scaler_.draw(src, pixels, ws->pitch / 4, v);
}

void WindowView::draw_button_in_window(const Target& t, host::TForm& form,
                                       bool start_pressed, bool partial) {
  const View& v = t.view;
  const std::size_t pitch = static_cast<std::size_t>(t.surface->pitch / 4);
  std::uint32_t* origin = static_cast<std::uint32_t*>(t.surface->pixels) +
                          static_cast<std::size_t>(v.y) * pitch +
                          static_cast<std::size_t>(v.x);
  draw_buttons(form, start_pressed, origin, pitch, v.factor);
  window_button_top_ = button_top_;
  window_button_bottom_ = button_bottom_;
  if (partial) {
    // Its rows go to the display with the others, in order.
    const int top = std::clamp(button_top_, 0, kSurfaceH);
    const int bottom = std::clamp(button_bottom_, top, kSurfaceH);
    add_band(bands_, v.y + top * v.factor, (bottom - top) * v.factor);
  }
}

void WindowView::draw_converted(const Target& t, const std::uint32_t* src) {
  SDL_Surface* ws = t.surface;
  std::vector<std::uint32_t> staged(static_cast<std::size_t>(ws->w) *
                                    static_cast<std::size_t>(ws->h));
  scaler_.draw(src, staged.data(), ws->w, t.view);
  SDL_ConvertPixels(ws->w, ws->h, SDL_PIXELFORMAT_XRGB8888, staged.data(),
                    ws->w * 4, ws->format->format, ws->pixels, ws->pitch);
}

void WindowView::hand_on(SDL_Window* window, const Target& t, bool partial) {
  if (!partial) {
    SDL_UpdateWindowSurface(window);
    redraw_all = false;
    return;
  }
  if (bands_.empty()) return;
  // Each band is a request to the display; many go as one from the first
  // to the last.
  constexpr std::size_t kMostBands = 16;
  const View& v = t.view;
  rects_.clear();
  if (bands_.size() > kMostBands) {
    const int top = bands_.front().y;
    rects_.push_back(
        SDL_Rect{v.x, top, v.w, bands_.back().y + bands_.back().h - top});
  } else {
    for (const Scaler::Band& b : bands_) {
      rects_.push_back(SDL_Rect{v.x, b.y, v.w, b.h});
    }
  }
  SDL_UpdateWindowSurfaceRects(window, rects_.data(),
                               static_cast<int>(rects_.size()));
}

bool WindowView::draw_buttons(host::TForm& form, bool start_pressed,
                              std::uint32_t* dst, std::size_t pitch, int f) {
  host::TButton* focused = form.FocusedButton();
  for (host::TControl* c : form.Controls) {
    auto* b = dynamic_cast<host::TButton*>(c);
    if (b == nullptr || !b->Visible || b->Width <= 0 || b->Height <= 0 ||
        b->Width > 4096 || b->Height > 4096) {
      continue;
    }
    if (dst == nullptr) return true;
    const bool pressed = start_pressed && b == focused;
    std::string key =
        b->Caption + '\n' + std::to_string(b->Width) + 'x' +
        std::to_string(b->Height) + ' ' + std::to_string(b->FontSize) + ' ' +
        std::to_string(b->FontColor) + ' ' + (b->Enabled ? 'e' : '-') +
        (b == focused ? 'f' : '-') + (pressed ? 'p' : '-');
    if (button_picture_ == nullptr || key != button_key_) {
      if (button_picture_ != nullptr) SDL_FreeSurface(button_picture_);
      button_picture_ = SDL_CreateRGBSurfaceWithFormat(
          0, b->Width, b->Height, 32, SDL_PIXELFORMAT_XRGB8888);
      if (button_picture_ == nullptr) return true;
      push_button(button_picture_, SDL_Rect{0, 0, b->Width, b->Height},
                  b->Caption, ui_font(b->FontSize), b->FontColor, b->Enabled,
                  b == focused, false, pressed, true);
      button_key_ = key;
    }
    put(button_picture_, dst, pitch, f, b->Left, b->Top);
    button_top_ = b->Top;
    button_bottom_ = b->Top + b->Height;
    // Only `start` is ever shown; one cached picture serves it.
    return true;
  }
  return false;
}

bool WindowView::to_surface(int wx, int wy, int& sx, int& sy) const {
  const View& p = view_;
  if (p.w <= 0 || p.h <= 0 || wx < p.x || wy < p.y || wx >= p.x + p.w ||
      wy >= p.y + p.h) {
    return false;
  }
  sx = static_cast<int>(static_cast<long long>(wx - p.x) * kSurfaceW / p.w);
  sy = static_cast<int>(static_cast<long long>(wy - p.y) * kSurfaceH / p.h);
  return true;
}

int WindowView::whole_scale() const {
  if (view_.factor >= 1) return view_.factor;
  return std::max(1, std::min(view_.w / kSurfaceW, view_.h / kSurfaceH));
}

}  // namespace sdl
