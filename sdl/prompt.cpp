// The modal prompt: a small dialog window centred on the screen with the
// prompt line, a one-line text field and the buttons OK and Cancel. While it
// is open the main window takes no input; closing the main window still ends
// the program.
#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/utf8.h"
#include "sdl/host_impl.h"

namespace sdl {

namespace {

constexpr int kWidth = 380;
constexpr int kHeight = 124;
// The line under the prompt makes the dialog this much taller.
constexpr int kDetailHeight = 18;
constexpr int kMargin = 12;
constexpr Uint32 kBlinkMs = 530;

bool inside(const SDL_Rect& r, int x, int y) {
  return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h;
}

// What the controller's d-pad steps through, up from the space that an
// empty place at the end stands for: the letters, the digits and the
// Latin-1 letters of the font.
const std::vector<std::string>& letters() {
  static const std::vector<std::string> all = [] {
    std::vector<std::string> v{" "};
    for (char c = 'A'; c <= 'Z'; ++c) v.emplace_back(1, c);
    for (char c = 'a'; c <= 'z'; ++c) v.emplace_back(1, c);
    for (char c = '0'; c <= '9'; ++c) v.emplace_back(1, c);
    for (unsigned cp = 0xC0; cp <= 0xFF; ++cp) {
      if (cp == 0xD7 || cp == 0xF7)
        continue;  // the multiplication and
                   // division signs
      v.push_back(std::string{static_cast<char>(0xC0 | (cp >> 6)),
                              static_cast<char>(0x80 | (cp & 0x3F))});
    }
    return v;
  }();
  return all;
}

bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The text of the one-line field, edited at a caret between characters.
struct LineField {
  std::string text;
  std::size_t caret = 0;  // byte offset, always at a character boundary
  std::size_t chars = 0;

  void set(const std::string& initial) {
    text.clear();
    chars = 0;
    caret = 0;
    insert(initial, false);
  }

  // Inserts the printable characters of `s` at the caret until the field
  // holds its 255 characters. With `one_line` the insertion ends at the
  // first line break, as pasting into a one-line field does.
  void insert(const std::string& s, bool one_line) {
    std::size_t i = 0;
    while (i < s.size() && chars < host::kNameFieldLength) {
      const platform::Utf8Char c = platform::decode_utf8(s, i);
      const std::size_t len = c.length;
      // A malformed byte is dropped.
      const long cp = c.well_formed ? static_cast<long>(c.code) : -1;
      if (one_line && (cp == '\n' || cp == '\r')) break;
      if (cp >= 0x20 && cp != 0x7F && !(cp >= 0x80 && cp < 0xA0)) {
        text.insert(caret, s, i, len);
        caret += len;
        ++chars;
      }
      i += len;
    }
  }

  std::size_t prev(std::size_t at) const {
    if (at == 0) return 0;
    --at;
    while (at > 0 && continuation(static_cast<unsigned char>(text[at]))) --at;
    return at;
  }
  std::size_t next(std::size_t at) const {
    if (at >= text.size()) return text.size();
    ++at;
    while (at < text.size() &&
           continuation(static_cast<unsigned char>(text[at]))) {
      ++at;
    }
    return at;
  }
  void backspace() {
    if (caret == 0) return;
    std::size_t from = prev(caret);
    text.erase(from, caret - from);
    caret = from;
    --chars;
  }
  void del() {
    if (caret >= text.size()) return;
    text.erase(caret, next(caret) - caret);
    --chars;
  }
  // The character under the caret one step on (or back) among letters();
  // at the end of the text a new one goes in. The caret stays before it.
  void step_letter(int by) {
    const std::vector<std::string>& all = letters();
    const std::size_t end = next(caret);
    const std::string here = text.substr(caret, end - caret);
    if (here.empty() && chars >= host::kNameFieldLength) return;
    std::size_t at = 0;  // the space, also for a character not among them
    for (std::size_t k = 0; k < all.size(); ++k) {
      if (all[k] == here) at = k;
    }
    const std::size_t n = all.size();
    at = (at + n + static_cast<std::size_t>(by + static_cast<int>(n))) % n;
    text.replace(caret, end - caret, all[at]);
    if (here.empty()) ++chars;
  }
};

enum class Focus { kField, kOk, kCancel };

class Dialog : public sdl::ModalDialog {
 public:
  Dialog(SdlHost::Impl& main, const std::string& caption,
         const std::string& prompt, const std::string& initial,
         const std::string& detail)
      : ModalDialog(main, caption, kWidth,
                    kHeight + (detail.empty() ? 0 : kDetailHeight)),
        prompt_(prompt),
        detail_(detail),
        initial_(initial) {
    const int extra = detail.empty() ? 0 : kDetailHeight;
    field_rect_ = SDL_Rect{kMargin, 38 + extra, kWidth - 2 * kMargin, 23};
    ok_rect_ = SDL_Rect{kWidth - kMargin - 2 * 75 - 8, 86 + extra, 75, 25};
    cancel_rect_ = SDL_Rect{kWidth - kMargin - 75, 86 + extra, 75, 25};
    field_.set(initial);
  }

  host::PromptResult run() {
    SDL_StartTextInput();
    blink_at_ = SDL_GetTicks() + kBlinkMs;
    loop();
    return result_;
  }
  // What the field holds now.
  const std::string& field_text() const { return field_.text; }

 private:
  Uint32 next_tick() override {
    const Sint32 left = static_cast<Sint32>(blink_at_ - SDL_GetTicks());
    return left > 0 ? static_cast<Uint32>(left) : 1;
  }
  void timed() override {
    if (static_cast<Sint32>(blink_at_ - SDL_GetTicks()) > 0) return;
    caret_on_ = !caret_on_;
    blink_at_ = SDL_GetTicks() + kBlinkMs;
    draw();
  }

  // Whether the event closes the dialog (the answer is in result_).
  bool handle(const SDL_Event& e) override {
    switch (e.type) {
      case SDL_WINDOWEVENT:
        // The dialog's close box; what is left of an earlier dialog's window
        // (a prompt straight after another) is nothing to this one.
        if (e.window.windowID != id_ ||
            e.window.event != SDL_WINDOWEVENT_CLOSE) {
          return false;
        }
        return cancel();
      // While the dialog is open every key is its own, whichever window
      // the keyboard's focus is on just then.
      case SDL_KEYDOWN:
        text_ok_ = press_acts(e.key);
        if (!text_ok_) return false;
        return key(e.key.keysym);
      case SDL_CONTROLLERBUTTONDOWN:
        if (!button_acts(e.cbutton)) return false;
        return button(e.cbutton.button);
      case SDL_TEXTINPUT:
        if (focus_ != Focus::kField || !text_ok_) return false;
        field_.insert(e.text.text, false);
        typed();
        return false;
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.windowID != id_ || e.button.button != SDL_BUTTON_LEFT) {
          return false;
        }
        press(e.button.x, e.button.y);
        return false;
      case SDL_MOUSEBUTTONUP:
        if (e.button.windowID != id_ || e.button.button != SDL_BUTTON_LEFT) {
          return false;
        }
        return release(e.button.x, e.button.y);
      default:
        return false;
    }
  }

  bool ok() {
    result_ = host::PromptResult{true, field_.text};
    return true;
  }
  // Cancel gives back the text the prompt started with.
  bool cancel() {
    result_ = host::PromptResult{false, initial_};
    return true;
  }
  bool activate(Focus f) { return f == Focus::kCancel ? cancel() : ok(); }

  bool key(const SDL_Keysym& k) {
    const bool ctrl = (k.mod & KMOD_CTRL) != 0;
    const bool shift = (k.mod & KMOD_SHIFT) != 0;
    switch (k.sym) {
      case SDLK_RETURN:
      case SDLK_KP_ENTER:
      case SDLK_RETURN2:
        // Return takes the focused button, else the default one (OK).
        return activate(focus_ == Focus::kCancel ? Focus::kCancel : Focus::kOk);
      case SDLK_ESCAPE:
        return cancel();
      case SDLK_SPACE:
        if (focus_ != Focus::kField) return activate(focus_);
        return false;
      case SDLK_TAB:
        // Tab is the bomb key, maybe still pressed as the game ended: it
        // moves nothing, and the field keeps the focus (Return is OK,
        // Escape Cancel).
        return false;
      default:
        break;
    }
    if (focus_ != Focus::kField) return false;
    switch (k.sym) {
      case SDLK_BACKSPACE:
        field_.backspace();
        break;
      case SDLK_DELETE:
        field_.del();
        break;
      case SDLK_LEFT:
        field_.caret = field_.prev(field_.caret);
        break;
      case SDLK_RIGHT:
        field_.caret = field_.next(field_.caret);
        break;
      case SDLK_HOME:
        field_.caret = 0;
        break;
      case SDLK_END:
        field_.caret = field_.text.size();
        break;
      case SDLK_v:
        if (!ctrl) return false;
        paste();
        break;
      case SDLK_INSERT:
        if (!shift) return false;
        paste();
        break;
      default:
        return false;
    }
    typed();
    return false;
  }

  // The name from a controller: the d-pad's up and down change the letter
  // under the caret, left and right move the caret, south is OK and east
  // Cancel.
  bool button(Uint8 b) {
    switch (b) {
      case SDL_CONTROLLER_BUTTON_A:
        return ok();
      case SDL_CONTROLLER_BUTTON_B:
        return cancel();
      case SDL_CONTROLLER_BUTTON_DPAD_UP:
        field_.step_letter(1);
        break;
      case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
        field_.step_letter(-1);
        break;
      case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
        field_.caret = field_.prev(field_.caret);
        break;
      case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
        field_.caret = field_.next(field_.caret);
        break;
      default:
        return false;
    }
    focus_ = Focus::kField;
    typed();
    return false;
  }

  void paste() {
    if (!SDL_HasClipboardText()) return;
    char* clip = SDL_GetClipboardText();
    if (clip == nullptr) return;
    field_.insert(clip, true);
    SDL_free(clip);
  }

  // After an edit the caret shows at once and stays in view.
  void typed() {
    caret_on_ = true;
    blink_at_ = SDL_GetTicks() + kBlinkMs;
    draw();
  }

  void press(int x, int y) {
    if (inside(ok_rect_, x, y)) {
      pressed_ = Focus::kOk;
      focus_ = Focus::kOk;
      has_press_ = true;
    } else if (inside(cancel_rect_, x, y)) {
      pressed_ = Focus::kCancel;
      focus_ = Focus::kCancel;
      has_press_ = true;
    } else if (inside(field_rect_, x, y)) {
      focus_ = Focus::kField;
      field_.caret = caret_near(x);
    }
    typed();
  }

  bool release(int x, int y) {
    if (!has_press_) return false;
    has_press_ = false;
    const SDL_Rect& r = pressed_ == Focus::kOk ? ok_rect_ : cancel_rect_;
    draw();
    if (inside(r, x, y)) return activate(pressed_);
    return false;
  }

  int text_left() const { return field_rect_.x + 5; }
  int text_room() const { return field_rect_.w - 10; }

  // The character boundary nearest to window column x.
  std::size_t caret_near(int x) const {
    const int target = x - text_left() + scroll_;
    std::size_t best = 0;
    int best_gap = target < 0 ? -target : target;
    for (std::size_t at = field_.next(0); at <= field_.text.size();
         at = field_.next(at)) {
      int w = sdl::text_width(font_, field_.text.substr(0, at));
      int gap = w > target ? w - target : target - w;
      if (gap < best_gap) {
        best_gap = gap;
        best = at;
      }
      if (at == field_.text.size()) break;
    }
    return best;
  }

  void paint(SDL_Surface* s) override {
    using sdl::Look;
    sdl::fill(s, 0, 0, kWidth, height_, Look::kFace);
    const SDL_Rect all{0, 0, kWidth, height_};
    sdl::draw_text(s, font_, prompt_, kMargin, 14, Look::kText, all);
    sdl::draw_text(s, font_, detail_, kMargin, 14 + kDetailHeight, Look::kText,
                   all);

    sdl::sunken_frame(s, field_rect_.x, field_rect_.y, field_rect_.w,
                      field_rect_.h);
    sdl::fill(s, field_rect_.x + 2, field_rect_.y + 2, field_rect_.w - 4,
              field_rect_.h - 4, Look::kField);
    const int line_h = font_ != nullptr ? sdl::line_height(font_) : 14;
    const int ty = field_rect_.y + (field_rect_.h - line_h) / 2;
    // Keep the caret inside the visible part of the field.
    const int caret_px =
        sdl::text_width(font_, field_.text.substr(0, field_.caret));
    if (caret_px - scroll_ < 0) scroll_ = caret_px;
    if (caret_px - scroll_ > text_room() - 1) {
      scroll_ = caret_px - text_room() + 1;
    }
    const SDL_Rect inner{field_rect_.x + 3, field_rect_.y + 2,
                         field_rect_.w - 6, field_rect_.h - 4};
    sdl::draw_text(s, font_, field_.text, text_left() - scroll_, ty,
                   Look::kText, inner);
    if (focus_ == Focus::kField && caret_on_) {
      sdl::fill(s, text_left() - scroll_ + caret_px, ty, 1, line_h,
                Look::kText);
    }

    const bool ok_default = focus_ != Focus::kCancel;
    sdl::push_button(s, ok_rect_, "OK", font_, Look::kText, true,
                     focus_ == Focus::kOk, ok_default,
                     has_press_ && pressed_ == Focus::kOk, false);
    sdl::push_button(s, cancel_rect_, "Cancel", font_, Look::kText, true,
                     focus_ == Focus::kCancel, !ok_default,
                     has_press_ && pressed_ == Focus::kCancel, false);
    // With a controller in use, its buttons beside OK and Cancel.
    if (main_.input.controller_in_use) {
      const SDL_Rect left{0, 0, ok_rect_.x - 4, height_};
      sdl::draw_text(s, font_, "D-pad: the name", kMargin, ok_rect_.y,
                     Look::kText, left);
      sdl::draw_text(s, font_, "A OK, B Cancel", kMargin, ok_rect_.y + line_h,
                     Look::kText, left);
    }
  }

  std::string prompt_;
  std::string detail_;
  std::string initial_;
  SDL_Rect field_rect_{}, ok_rect_{}, cancel_rect_{};
  LineField field_;
  Focus focus_ = Focus::kField;
  Focus pressed_ = Focus::kOk;
  bool has_press_ = false;
  bool caret_on_ = true;
  Uint32 blink_at_ = 0;
  int scroll_ = 0;
  bool text_ok_ = true;
  host::PromptResult result_;
};

}  // namespace

host::PromptResult SdlHost::input_box(const std::string& caption,
                                      const std::string& prompt,
                                      const std::string& initial,
                                      const std::string& detail) {
  Impl& m = *impl_;
  host::PromptResult answer{false, initial};
  {
    Dialog dialog(m, caption, prompt, initial, detail);
    try {
      if (dialog.usable()) answer = dialog.run();
    } catch (const platform::EQuitDuringPrompt&) {
      throw;
    } catch (const platform::EQuitRequested&) {
      throw platform::EQuitDuringPrompt(dialog.field_text());
    }
  }
  m.back_from_dialog();
  return answer;
}

}  // namespace sdl
