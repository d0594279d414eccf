// Showing the surface: where the picture lies in the window, scaling it
// there in one pass straight into the window's own pixels, the start button
// and "Paused" over it, and handing the changed part to the display.
#include <algorithm>
#include <cstring>
#include <utility>

#include "host/overlay.h"
#include "sdl/host_impl.h"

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
void add_band(std::vector<sdl::Scaler::Band>& bands, int y, int h) {
  if (h <= 0) return;
  bands.push_back(sdl::Scaler::Band{y, h});
  std::sort(bands.begin(), bands.end(),
            [](const auto& a, const auto& b) { return a.y < b.y; });
  std::size_t out = 0;
  for (std::size_t i = 1; i < bands.size(); ++i) {
    sdl::Scaler::Band& last = bands[out];
    if (bands[i].y <= last.y + last.h) {
      last.h = std::max(last.y + last.h, bands[i].y + bands[i].h) - last.y;
    } else {
      bands[++out] = bands[i];
    }
  }
  bands.resize(out + 1);
}

}  // namespace

bool SdlHost::Impl::draw_buttons(std::uint32_t* dst, std::size_t pitch, int f) {
  host::TButton* focused = form->FocusedButton();
  for (host::TControl* c : form->Controls) {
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
    if (button_picture == nullptr || key != button_key) {
      if (button_picture != nullptr) SDL_FreeSurface(button_picture);
      button_picture = SDL_CreateRGBSurfaceWithFormat(
          0, b->Width, b->Height, 32, SDL_PIXELFORMAT_XRGB8888);
      if (button_picture == nullptr) return true;
      sdl::push_button(button_picture, SDL_Rect{0, 0, b->Width, b->Height},
                       b->Caption, sdl::ui_font(b->FontSize), b->FontColor,
                       b->Enabled, b == focused, false, pressed, true);
      button_key = key;
    }
    put(button_picture, dst, pitch, f, b->Left, b->Top);
    button_top = b->Top;
    button_bottom = b->Top + b->Height;
    // Only `start` is ever shown; one cached picture serves it.
    return true;
  }
  return false;
}

const std::uint32_t* SdlHost::Impl::picture(bool button_in_window) {
  const bool button = !button_in_window && draw_buttons(nullptr, 0, 1);
  const platform::TColor* canvas = std::as_const(form->Canvas).data();
  if (!button && !paused && !notice_shown() && status_line.empty()) {
    return canvas;
  }
  composed.assign(canvas, canvas + kSurfaceW * kSurfaceH);
  if (button) draw_buttons(composed.data(), kSurfaceW, 1);
  const platform::TPixelBuffer over{composed.data(), kSurfaceW, kSurfaceH,
                                    kSurfaceW};
  if (paused) host::draw_paused(over, key_names);
  if (notice_shown()) host::draw_notice(over, notice);
  if (!status_line.empty()) host::draw_status_line(over, status_line);
  return composed.data();
}

bool SdlHost::Impl::notice_shown() {
  if (!notice.empty() && now_us() >= notice_until_us) notice.clear();
  return !notice.empty();
}

void SdlHost::Impl::present() {
  if (window == nullptr || form == nullptr) return;
  if (hold_until_shown && !shown) return;
  SDL_Surface* ws = SDL_GetWindowSurface(window);
  if (ws == nullptr) return;
  const sdl::View v = sdl::view_for(ws->w, ws->h, options.scale, options.fit);
  // A new window surface (SDL makes one after a change of size, even back
  // to the same) holds nothing yet.
  if (ws->w != surface_w || ws->h != surface_h || !(v == view) ||
      ws != surface || ws->pixels != surface_pixels) {
    surface_w = ws->w;
    surface_h = ws->h;
    surface = ws;
    surface_pixels = ws->pixels;
    view = v;
    redraw_all = true;
  }
  const bool direct = ws->format->format == SDL_PIXELFORMAT_XRGB8888;
  // The start button alone over the picture at a whole factor is drawn
  // straight into the window after the picture, which needs no copy of the
  // surface; anything else over it goes into a composed copy first.
  const bool button_in_window = direct && v.factor >= 1 && !paused &&
                                !notice_shown() && status_line.empty() &&
                                draw_buttons(nullptr, 0, 1);
  const std::uint32_t* src = picture(button_in_window);
  if (SDL_MUSTLOCK(ws) && SDL_LockSurface(ws) != 0) return;
  // Where the window still shows the last picture, only the rows that
  // changed are drawn and handed on; an unchanged picture costs next to
  // nothing. The canvas's rows drawn since the last present tell what
  // changed, where the window showed the canvas alone then and does now.
  // The rows a button drawn into the window last time covered are drawn
  // again, so that it goes or changes with the picture.
  platform::TCanvas::TRowMarks drawn = form->Canvas.TakeDrawnRows();
  for (int y = std::max(window_button_top, 0);
       y < std::min(window_button_bottom, kSurfaceH); ++y) {
    drawn[static_cast<std::size_t>(y >> 6)] |= 1ULL << (y & 63);
  }
  window_button_top = window_button_bottom = 0;
  const bool plain = src == std::as_const(form->Canvas).data();
  const std::uint64_t* rows = plain && showed_plain ? drawn.data() : nullptr;
  showed_plain = plain;
  auto* pixels = static_cast<std::uint32_t*>(ws->pixels);
  const std::size_t pitch = static_cast<std::size_t>(ws->pitch / 4);
  const bool partial = direct && !redraw_all;
  if (partial) {
    scaler.draw_changed(src, pixels, ws->pitch / 4, v, rows, bands);
  } else if (direct) {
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
    scaler.draw(src, pixels, ws->pitch / 4, v);
  }
  if (button_in_window) {
    std::uint32_t* origin = pixels + static_cast<std::size_t>(v.y) * pitch +
                            static_cast<std::size_t>(v.x);
    draw_buttons(origin, pitch, v.factor);
    window_button_top = button_top;
    window_button_bottom = button_bottom;
    if (partial) {
      // Its rows go to the display with the others, in order.
      const int top = std::clamp(button_top, 0, kSurfaceH);
      const int bottom = std::clamp(button_bottom, top, kSurfaceH);
      add_band(bands, v.y + top * v.factor, (bottom - top) * v.factor);
    }
  } else if (composed.capacity() > 0 && src != composed.data()) {
    // The copy is given back while nothing lies over the picture.
    std::vector<std::uint32_t>().swap(composed);
  }
  if (!direct) {
    // A display of another depth: scaled into a picture of the window's
    // size first, then converted.
    std::vector<std::uint32_t> staged(static_cast<std::size_t>(ws->w) *
                                      static_cast<std::size_t>(ws->h));
    scaler.draw(src, staged.data(), ws->w, v);
    SDL_ConvertPixels(ws->w, ws->h, SDL_PIXELFORMAT_XRGB8888, staged.data(),
                      ws->w * 4, ws->format->format, ws->pixels, ws->pitch);
  }
  if (on_presented != nullptr && *on_presented && direct) {
    (*on_presented)(pixels, ws->w, ws->h);
  }
  if (SDL_MUSTLOCK(ws)) SDL_UnlockSurface(ws);
  if (!partial) {
    SDL_UpdateWindowSurface(window);
    redraw_all = false;
  } else if (!bands.empty()) {
    // Each band is a request to the display; many go as one from the
    // first to the last.
    constexpr std::size_t kMostBands = 16;
    rects.clear();
    if (bands.size() > kMostBands) {
      const int top = bands.front().y;
      rects.push_back(
          SDL_Rect{v.x, top, v.w, bands.back().y + bands.back().h - top});
    } else {
      for (const sdl::Scaler::Band& b : bands) {
        rects.push_back(SDL_Rect{v.x, b.y, v.w, b.h});
      }
    }
    SDL_UpdateWindowSurfaceRects(window, rects.data(),
                                 static_cast<int>(rects.size()));
  }
  last_present_us = now_us();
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
  if (reduce_flashing && now_us() - last_present_us < kFlashGapUs) return;
  present();
}

bool SdlHost::Impl::to_surface(int wx, int wy, int& sx, int& sy) const {
  const sdl::View& p = view;
  if (p.w <= 0 || p.h <= 0 || wx < p.x || wy < p.y || wx >= p.x + p.w ||
      wy >= p.y + p.h) {
    return false;
  }
  sx = static_cast<int>(static_cast<long long>(wx - p.x) * kSurfaceW / p.w);
  sy = static_cast<int>(static_cast<long long>(wy - p.y) * kSurfaceH / p.h);
  return true;
}

}  // namespace sdl
