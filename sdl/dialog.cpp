// The window's modal dialogs: what the prompt and the error box share (their
// window, picture and event loop), and the error box itself, with its stop
// sign, the message and OK.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "sdl/host_impl.h"

namespace sdl {

ModalDialog::ModalDialog(SdlHost::Impl& main, const std::string& caption,
                         int width, int height)
    : main_(main), width_(width), height_(height) {
  ++main_.dialogs_open;
  font_ = ui_font(kFontPoints);
  // The keys down as the dialog opens.
  SDL_PumpEvents();
  int count = 0;
  const Uint8* state = SDL_GetKeyboardState(&count);
  const int n = std::min(count, static_cast<int>(held_.size()));
  for (int sc = 0; sc < n; ++sc) {
    held_[static_cast<std::size_t>(sc)] = state[sc] != 0;
  }
  for (SDL_GameController* c : main.input.controllers) {
    for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b) {
      if (SDL_GameControllerGetButton(
              c, static_cast<SDL_GameControllerButton>(b)) != 0) {
        held_buttons_[static_cast<std::size_t>(b)] = true;
      }
    }
  }
  const int display = main.window != nullptr
                          ? std::max(0, SDL_GetWindowDisplayIndex(main.window))
                          : 0;
  // At the picture's scale, in the middle of the picture, where the main
  // window shows; centred on the screen without one.
  int x = SDL_WINDOWPOS_CENTERED_DISPLAY(display);
  int y = SDL_WINDOWPOS_CENTERED_DISPLAY(display);
  if (main.window != nullptr && main.shown) {
    scale_ = main.view.whole_scale();
    int mx = 0, my = 0, mw = 0, mh = 0;
    SDL_GetWindowPosition(main.window, &mx, &my);
    SDL_GetWindowSize(main.window, &mw, &mh);
    SDL_Rect screen{0, 0, 0, 0};
    if (SDL_GetDisplayBounds(display, &screen) == 0 &&
        (width * scale_ > screen.w || height * scale_ > screen.h)) {
      scale_ = 1;
    }
    x = mx + (mw - width * scale_) / 2;
    y = my + (mh - height * scale_) / 2;
  }
  window_ = SDL_CreateWindow(caption.c_str(), x, y, width * scale_,
                             height * scale_, SDL_WINDOW_HIDDEN);
  if (window_ == nullptr) return;
  // The dialogs take clicks, also after a game that hid the pointer.
  SDL_ShowCursor(SDL_ENABLE);
  id_ = SDL_GetWindowID(window_);
  picture_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32,
                                            SDL_PIXELFORMAT_XRGB8888);
  if (main.window != nullptr && main.shown) {
    SDL_SetWindowModalFor(window_, main.window);
  }
}

ModalDialog::~ModalDialog() {
  --main_.dialogs_open;
  SDL_StopTextInput();
  if (picture_ != nullptr) SDL_FreeSurface(picture_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  // What was typed at the main window meanwhile is dropped.
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_KEYDOWN, SDL_MOUSEMOTION - 1);
  SDL_FlushEvents(SDL_MOUSEMOTION, SDL_MULTIGESTURE);
}

void ModalDialog::draw() {
  if (!usable()) return;
  paint(picture_);
  SDL_Surface* shown = SDL_GetWindowSurface(window_);
  if (shown == nullptr) return;
  if (scale_ == 1) {
    SDL_BlitSurface(picture_, nullptr, shown, nullptr);
  } else {
    // Each pixel a square, as the picture's own are.
    SDL_Rect to{0, 0, width_ * scale_, height_ * scale_};
    SDL_BlitScaled(picture_, nullptr, shown, &to);
  }
  SDL_UpdateWindowSurface(window_);
}

bool ModalDialog::press_acts(const SDL_KeyboardEvent& k) {
  const auto i = static_cast<std::size_t>(k.keysym.scancode);
  const bool known = i < held_.size();
  // By when the key went down, not when the dialog got round to it.
  if (static_cast<Sint32>(k.timestamp - (opened_at_ + kGraceMs)) < 0) {
    if (known) held_[i] = true;
    return false;
  }
  if (k.repeat == 0) {
    if (known) held_[i] = false;
    return true;
  }
  return !(known && held_[i]);
}

bool ModalDialog::button_acts(const SDL_ControllerButtonEvent& b) {
  if (b.button >= held_buttons_.size()) return false;
  if (static_cast<Sint32>(b.timestamp - (opened_at_ + kGraceMs)) < 0) {
    held_buttons_[b.button] = true;
    return false;
  }
  return !held_buttons_[b.button];
}

void ModalDialog::loop() {
  SDL_ShowWindow(window_);
  SDL_RaiseWindow(window_);
  opened_at_ = SDL_GetTicks();
  draw();
  for (;;) {
    const Uint32 tick = next_tick();
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, tick > 0 ? static_cast<int>(tick) : 500) ==
        0) {
      if (tick > 0) timed();
      continue;
    }
    if (main_.is_quit(e)) throw platform::EQuitRequested();
    if (e.type == SDL_WINDOWEVENT && e.window.windowID == id_) {
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
        if (handle(e)) return;
        continue;
      }
      draw();
      continue;
    }
    // A click on the dialog, or on the main window under it, gives the
    // dialog the keyboard, also where no window manager does.
    if (e.type == SDL_MOUSEBUTTONDOWN &&
        (e.button.windowID == id_ || e.button.windowID == main_.window_id) &&
        (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) == 0) {
      SDL_SetWindowInputFocus(window_);
    }
    // The main window is shown again when it needs to be, and devices come
    // and go meanwhile; keys and text are the dialog's.
    if (e.type != SDL_KEYDOWN && e.type != SDL_KEYUP &&
        e.type != SDL_TEXTINPUT && main_.handle_common(e)) {
      continue;
    }
    if (e.type == SDL_CONTROLLERBUTTONUP &&
        e.cbutton.button < held_buttons_.size()) {
      held_buttons_[e.cbutton.button] = false;
    }
    // A click in the dialog's own pixels, not its window's.
    if ((e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) &&
        e.button.windowID == id_ && scale_ > 1) {
      SDL_Event own = e;
      own.button.x /= scale_;
      own.button.y /= scale_;
      if (handle(own)) return;
      continue;
    }
    if (handle(e)) return;
  }
}

namespace {

constexpr int kMargin = 12;
constexpr int kIcon = 32;
constexpr int kMaxTextWidth = 480;
constexpr int kButtonW = 75, kButtonH = 25;

// The stop sign: a red disc with a white cross, as error boxes wear it.
void stop_sign(SDL_Surface* s, int x0, int y0) {
  if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) return;
  auto* px = static_cast<std::uint32_t*>(s->pixels);
  const int pitch = s->pitch / 4;
  const int r = kIcon / 2;
  for (int y = 0; y < kIcon; ++y) {
    for (int x = 0; x < kIcon; ++x) {
      // Distances from the centre, doubled, so that the centre lies between
      // pixels.
      const int dx = 2 * x + 1 - kIcon, dy = 2 * y + 1 - kIcon;
      const int d2 = dx * dx + dy * dy;
      if (d2 > 4 * r * r) continue;
      std::uint32_t c = d2 > 4 * (r - 1) * (r - 1) ? 0x800000u : 0xE01010u;
      const int across = dx - dy, along = dx + dy;
      const bool cross =
          (across >= -3 && across <= 3) || (along >= -3 && along <= 3);
      if (cross && d2 < 4 * (r - 7) * (r - 7)) c = 0xFFFFFFu;
      const int tx = x0 + x, ty = y0 + y;
      if (tx >= 0 && ty >= 0 && tx < s->w && ty < s->h) {
        px[static_cast<std::size_t>(ty) * pitch + tx] = c;
      }
    }
  }
  if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
}

// The message in lines no wider than `room`, broken between words (a word
// longer than a line stands alone and is cut by the edge).
std::vector<std::string> wrap(sdl::Font font, const std::string& text,
                              int room) {
  std::vector<std::string> lines;
  std::string line, word;
  auto flush_word = [&] {
    if (word.empty()) return;
    const std::string longer = line.empty() ? word : line + ' ' + word;
    if (!line.empty() && sdl::text_width(font, longer) > room) {
      lines.push_back(line);
      line = word;
    } else {
      line = longer;
    }
    word.clear();
  };
  for (char c : text) {
    if (c == '\n') {
      flush_word();
      lines.push_back(line);
      line.clear();
    } else if (c == ' ') {
      flush_word();
    } else {
      word += c;
    }
  }
  flush_word();
  if (!line.empty() || lines.empty()) lines.push_back(line);
  return lines;
}

class ErrorBox : public sdl::ModalDialog {
 public:
  ErrorBox(SdlHost::Impl& main, const std::vector<std::string>& lines,
           int width, int height)
      : ModalDialog(main, "Skarvel 2002", width, height), lines_(lines) {}

  // The size the message needs.
  static void measure(sdl::Font font, const std::vector<std::string>& lines,
                      int& width, int& height) {
    int text_w = 0;
    for (const std::string& l : lines) {
      text_w = std::max(text_w, sdl::text_width(font, l));
    }
    const int line_h = std::max(sdl::line_height(font), 14);
    const int text_h = line_h * static_cast<int>(lines.size());
    width = std::max(kMargin + kIcon + kMargin + text_w + kMargin * 2, 240);
    height = kMargin + std::max(kIcon, text_h) + kMargin + kButtonH + kMargin;
  }

  void run() { loop(); }

 private:
  bool handle(const SDL_Event& e) override {
    switch (e.type) {
      case SDL_WINDOWEVENT:
        return e.window.windowID == id_ &&
               e.window.event == SDL_WINDOWEVENT_CLOSE;
      case SDL_KEYDOWN: {
        if (!press_acts(e.key)) return false;
        const SDL_Keycode k = e.key.keysym.sym;
        return sdl::return_key(e.key.keysym) || k == SDLK_ESCAPE ||
               k == SDLK_SPACE;
      }
      case SDL_CONTROLLERBUTTONDOWN:
        return button_acts(e.cbutton) &&
               (e.cbutton.button == SDL_CONTROLLER_BUTTON_A ||
                e.cbutton.button == SDL_CONTROLLER_BUTTON_START);
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.windowID == id_ && e.button.button == SDL_BUTTON_LEFT &&
            inside(e.button.x, e.button.y)) {
          pressed_ = true;
          draw();
        }
        return false;
      case SDL_MOUSEBUTTONUP:
        if (!pressed_ || e.button.button != SDL_BUTTON_LEFT) return false;
        pressed_ = false;
        draw();
        return e.button.windowID == id_ && inside(e.button.x, e.button.y);
      default:
        return false;
    }
  }

  SDL_Rect button() const {
    return SDL_Rect{(width_ - kButtonW) / 2, height_ - kMargin - kButtonH,
                    kButtonW, kButtonH};
  }
  bool inside(int x, int y) const {
    const SDL_Rect b = button();
    return x >= b.x && y >= b.y && x < b.x + b.w && y < b.y + b.h;
  }

  void paint(SDL_Surface* s) override {
    using sdl::Look;
    sdl::fill(s, 0, 0, width_, height_, Look::kFace);
    stop_sign(s, kMargin, kMargin);
    const int line_h = std::max(sdl::line_height(font_), 14);
    const int text_h = line_h * static_cast<int>(lines_.size());
    int y = kMargin + std::max(0, (kIcon - text_h) / 2);
    const SDL_Rect all{0, 0, width_, height_};
    for (const std::string& l : lines_) {
      sdl::draw_text(s, font_, l, kMargin + kIcon + kMargin, y, Look::kText,
                     all);
      y += line_h;
    }
    sdl::push_button(s, button(), "OK", font_, Look::kText, true, true, true,
                     pressed_, false);
  }

  std::vector<std::string> lines_;
  bool pressed_ = false;
};

}  // namespace

void SdlHost::error_box(const std::string& message) {
  Impl& m = *impl_;
  const sdl::Font font = sdl::ui_font(sdl::ModalDialog::kFontPoints);
  const std::vector<std::string> lines = wrap(font, message, kMaxTextWidth);
  int width = 0, height = 0;
  ErrorBox::measure(font, lines, width, height);
  bool shown = false;
  {
    ErrorBox box(m, lines, width, height);
    if (box.usable()) {
      box.run();
      shown = true;
    }
  }
  // No way to show a box: the message still reaches the user somewhere.
  if (!shown) std::fprintf(stderr, "Skarvel 2002: %s\n", message.c_str());
  // The box was modal: what the user did to the main window meanwhile is
  // not acted upon, but closing it still ends the program.
  m.take_events(true);
  m.back_from_dialog();
}

}  // namespace sdl
