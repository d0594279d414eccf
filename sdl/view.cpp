// Showing the surface: where the picture lies in the window, scaling it
// there in one pass straight into the window's own pixels, the start button
// and "Paused" over it, and handing the changed part to the display.
#include <algorithm>
#include <cstring>

#include "host/overlay.h"
#include "sdl/host_impl.h"

namespace sdl {

namespace {

constexpr int kW = platform::TCanvas::kWidth;
constexpr int kH = platform::TCanvas::kHeight;

// p and q mixed, q weighing w / 256; both halves of the pixel at once.
inline std::uint32_t mix(std::uint32_t p, std::uint32_t q, std::uint32_t w) {
  const std::uint32_t iw = 256 - w;
  const std::uint32_t rb =
      (((p & 0xFF00FFu) * iw + (q & 0xFF00FFu) * w) >> 8) & 0xFF00FFu;
  const std::uint32_t g =
      (((p & 0x00FF00u) * iw + (q & 0x00FF00u) * w) >> 8) & 0x00FF00u;
  return rb | g;
}

}  // namespace

View view_for(int window_w, int window_h, int scale, bool fit) {
  const int ww = std::max(window_w, 1);
  const int wh = std::max(window_h, 1);
  View v;
  auto centre = [&](int w, int h) {
    v.w = w;
    v.h = h;
    v.x = (ww - w) / 2;
    v.y = (wh - h) / 2;
  };
  const int fits = std::min(ww / kW, wh / kH);
  if (!fit) {
    int f = 0;
    if (scale > 0) {
      f = std::min(scale, fits);
    } else if (fits >= 2) {
      f = fits;
    }
    if (f >= 1) {
      v.factor = f;
      centre(kW * f, kH * f);
      return v;
    }
  }
  // The largest size with the picture's aspect that fits.
  long long w = 0, h = 0;
  if (static_cast<long long>(ww) * kH <= static_cast<long long>(wh) * kW) {
    w = ww;
    h = std::max(1LL, static_cast<long long>(ww) * kH / kW);
  } else {
    h = wh;
    w = std::max(1LL, static_cast<long long>(wh) * kW / kH);
  }
  if (w % kW == 0 && h == w / kW * kH) {
    v.factor = static_cast<int>(w / kW);
  } else {
    // Up by the smallest whole factor that covers the size, then down.
    v.up = static_cast<int>(
        std::max(1LL, std::max((w + kW - 1) / kW, (h + kH - 1) / kH)));
  }
  centre(static_cast<int>(w), static_cast<int>(h));
  return v;
}

void Scaler::prepare(const View& v) {
  // The destination pixel's centre in the enlarged picture, 8 bits of
  // fraction; the two enlarged pixels around it and the weight between
  // them. Inside one source pixel both are the same and nothing is mixed,
  // so only the seams between source pixels are soft.
  auto taps = [&](int dst, int src, std::vector<Tap>& out) {
    out.resize(static_cast<std::size_t>(dst));
    const long long big = static_cast<long long>(src) * v.up;
    for (int i = 0; i < dst; ++i) {
      long long u = (2LL * i + 1) * big * 256 / (2LL * dst) - 128;
      u = std::max(0LL, u);
      const long long u0 = std::min(u >> 8, big - 1);
      const long long u1 = std::min(u0 + 1, big - 1);
      Tap t;
      t.a = static_cast<int>(u0 / v.up);
      t.b = static_cast<int>(u1 / v.up);
      t.w = t.a == t.b ? 0 : static_cast<std::uint32_t>(u & 255);
      out[static_cast<std::size_t>(i)] = t;
    }
  };
  taps(v.w, kW, columns_);
  taps(v.h, kH, rows_);
  row_a_.assign(static_cast<std::size_t>(v.w), 0);
  row_b_.assign(static_cast<std::size_t>(v.w), 0);
  prepared_ = v;
}

void Scaler::draw(const std::uint32_t* src, std::uint32_t* dst, int dst_pitch,
                  const View& v) {
  const std::size_t pitch = static_cast<std::size_t>(dst_pitch);
  std::uint32_t* origin = dst + static_cast<std::size_t>(v.y) * pitch +
                          static_cast<std::size_t>(v.x);
  if (v.factor == 1 && v.x == 0 && pitch == static_cast<std::size_t>(kW)) {
    std::memcpy(origin, src, sizeof(std::uint32_t) * kW * kH);
    return;
  }
  if (v.factor >= 1) {
    const int f = v.factor;
    const std::size_t line = sizeof(std::uint32_t) * kW * f;
    for (int sy = 0; sy < kH; ++sy) {
      const std::uint32_t* s = src + static_cast<std::size_t>(sy) * kW;
      std::uint32_t* row = origin + static_cast<std::size_t>(sy) * f * pitch;
      if (f == 1) {
        std::memcpy(row, s, line);
        continue;
      }
      std::uint32_t* out = row;
      if (f == 2) {
        // The common full-screen case, two pixels a store.
        for (int sx = 0; sx < kW; ++sx) {
          const std::uint64_t p = s[sx];
          const std::uint64_t pair = p | (p << 32);
          std::memcpy(out + 2 * sx, &pair, sizeof pair);
        }
      } else {
        for (int sx = 0; sx < kW; ++sx) {
          const std::uint32_t p = s[sx];
          for (int k = 0; k < f; ++k) *out++ = p;
        }
      }
      for (int k = 1; k < f; ++k) std::memcpy(row + k * pitch, row, line);
    }
    return;
  }
  if (!(prepared_ == v)) prepare(v);
  auto across = [&](int sy, std::uint32_t* out) {
    const std::uint32_t* s = src + static_cast<std::size_t>(sy) * kW;
    for (std::size_t x = 0; x < columns_.size(); ++x) {
      const Tap& t = columns_[x];
      out[x] = t.w == 0 ? s[t.a] : mix(s[t.a], s[t.b], t.w);
    }
  };
  int have_a = -1, have_b = -1;
  for (int y = 0; y < v.h; ++y) {
    const Tap& t = rows_[static_cast<std::size_t>(y)];
    std::uint32_t* out = origin + static_cast<std::size_t>(y) * pitch;
    if (have_a != t.a) {
      if (have_b == t.a) {
        row_a_.swap(row_b_);
        std::swap(have_a, have_b);
      } else {
        across(t.a, row_a_.data());
        have_a = t.a;
      }
    }
    if (t.w == 0) {
      std::memcpy(out, row_a_.data(), sizeof(std::uint32_t) * row_a_.size());
      continue;
    }
    if (have_b != t.b) {
      across(t.b, row_b_.data());
      have_b = t.b;
    }
    for (std::size_t x = 0; x < row_a_.size(); ++x) {
      out[x] = mix(row_a_[x], row_b_[x], t.w);
    }
  }
}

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
  if (!button && !paused && !notice_shown) return form->Canvas.data();
  composed.assign(form->Canvas.data(),
                  form->Canvas.data() + kSurfaceW * kSurfaceH);
  if (button) draw_buttons(composed.data());
  const platform::TPixelBuffer over{composed.data(), kSurfaceW, kSurfaceH,
                                    kSurfaceW};
  if (paused) host::DrawPaused(over, key_names);
  if (notice_shown) host::DrawNotice(over, notice);
  return composed.data();
}

void SdlHost::Impl::present() {
  if (window == nullptr || form == nullptr) return;
  SDL_Surface* ws = SDL_GetWindowSurface(window);
  if (ws == nullptr) return;
  const sdl::View v = sdl::view_for(ws->w, ws->h, options.scale, options.fit);
  if (ws->w != surface_w || ws->h != surface_h || !(v == view)) {
    surface_w = ws->w;
    surface_h = ws->h;
    view = v;
    redraw_all = true;
  }
  const bool direct = ws->format->format == SDL_PIXELFORMAT_XRGB8888;
  const std::uint32_t* src = picture();
  if (SDL_MUSTLOCK(ws) && SDL_LockSurface(ws) != 0) return;
  if (direct) {
    if (redraw_all) SDL_FillRect(ws, nullptr, 0);
    scaler.draw(src, static_cast<std::uint32_t*>(ws->pixels), ws->pitch / 4, v);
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
    (*on_presented)(static_cast<const std::uint32_t*>(ws->pixels), ws->w,
                    ws->h);
  }
  if (SDL_MUSTLOCK(ws)) SDL_UnlockSurface(ws);
  if (redraw_all || !direct) {
    SDL_UpdateWindowSurface(window);
    redraw_all = false;
  } else {
    const SDL_Rect r{v.x, v.y, v.w, v.h};
    SDL_UpdateWindowSurfaceRects(window, &r, 1);
  }
  last_present_us = now_us();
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
