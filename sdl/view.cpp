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

// Copies a 32-bit surface into the composed picture at (x, y), clipped.
void put(const SDL_Surface* s, std::uint32_t* dst, int x, int y) {
  for (int row = 0; row < s->h; ++row) {
    const int ty = y + row;
    if (ty < 0 || ty >= kSurfaceH) continue;
    const auto* from = reinterpret_cast<const std::uint32_t*>(
        static_cast<const std::uint8_t*>(s->pixels) +
        static_cast<std::size_t>(row) * static_cast<std::size_t>(s->pitch));
    for (int col = 0; col < s->w; ++col) {
      const int tx = x + col;
      if (tx < 0 || tx >= kSurfaceW) continue;
      dst[static_cast<std::size_t>(ty) * kSurfaceW + tx] = from[col];
    }
  }
}

}  // namespace

bool SdlHost::Impl::draw_buttons(std::uint32_t* dst) {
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
    put(button_picture, dst, b->Left, b->Top);
    // Only `start` is ever shown; one cached picture serves it.
    return true;
  }
  return false;
}

const std::uint32_t* SdlHost::Impl::picture() {
  const bool button = draw_buttons(nullptr);
  const bool notice_shown = !notice.empty() && now_us() < notice_until_us;
  if (!notice_shown) notice.clear();
  const platform::TColor* canvas = std::as_const(form->Canvas).data();
  if (!button && !paused && !notice_shown && status_line.empty()) {
    return canvas;
  }
  composed.assign(canvas, canvas + kSurfaceW * kSurfaceH);
  if (button) draw_buttons(composed.data());
  const platform::TPixelBuffer over{composed.data(), kSurfaceW, kSurfaceH,
                                    kSurfaceW};
  if (paused) host::draw_paused(over, key_names);
  if (notice_shown) host::draw_notice(over, notice);
  if (!status_line.empty()) host::draw_status_line(over, status_line);
  return composed.data();
}

void SdlHost::Impl::present() {
  if (window == nullptr || form == nullptr) return;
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
  const std::uint32_t* src = picture();
  if (SDL_MUSTLOCK(ws) && SDL_LockSurface(ws) != 0) return;
  // Where the window still shows the last picture, only the rows that
  // changed are drawn and handed on; an unchanged picture costs next to
  // nothing. The canvas's rows drawn since the last present tell what
  // changed, where the window showed the canvas alone then and does now.
  const platform::TCanvas::TRowMarks drawn = form->Canvas.TakeDrawnRows();
  const bool plain = src == std::as_const(form->Canvas).data();
  const std::uint64_t* rows = plain && showed_plain ? drawn.data() : nullptr;
  showed_plain = plain;
  auto* pixels = static_cast<std::uint32_t*>(ws->pixels);
  const bool partial = direct && !redraw_all;
  if (partial) {
    scaler.draw_changed(src, pixels, ws->pitch / 4, v, rows, bands);
  } else if (direct) {
    SDL_FillRect(ws, nullptr, 0);
    scaler.draw(src, pixels, ws->pitch / 4, v);
  } else {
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
