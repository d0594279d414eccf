// The browser page's host: the calls into the page's script (web/page/, the
// object `SkarvelPage`), the waits that hand the browser its turn, and the
// built-in font's ink the page asks for.
#include "web/host.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "host/forms.h"
#include "host/overlay.h"
#include "platform/errors.h"
#include "platform/font.h"

// clang-format off
EM_JS(double, page_now, (), { return performance.now(); });
EM_JS(void, page_title, (const char* title), {
  SkarvelPage.setTitle(UTF8ToString(title));
});
EM_JS(int, page_webgl, (), { return SkarvelPage.webglNow() ? 1 : 0; });
EM_JS(int, page_take_redraw, (), { return SkarvelPage.takeRedraw() ? 1 : 0; });
EM_JS(void, page_present, (const std::uint8_t* picture, int width, int height,
                           int top, int rows), {
  SkarvelPage.present(HEAPU8.subarray(picture, picture + width * height * 4),
                      width, rows, top);
});
EM_JS(void, page_start_button, (int shown, int enabled, const char* caption,
                                int points), {
  SkarvelPage.startButton(shown != 0, enabled != 0, UTF8ToString(caption),
                          points);
});
EM_JS(int, page_key_down, (int vk), { return SkarvelPage.keyDown(vk) ? 1 : 0; });
EM_JS(void, page_flush_keys, (), { SkarvelPage.flushKeys(); });
EM_JS(int, page_next_message, (), { return SkarvelPage.nextMessage(); });
EM_JS(void, page_stop_sound, (), { SkarvelPage.stopSound(); });
EM_JS(void, page_play_sound, (const std::uint8_t* data, int bytes,
                              const char* name), {
  SkarvelPage.playSound(data, HEAPU8.subarray(data, data + bytes),
                        UTF8ToString(name));
});
EM_JS(void, page_open_prompt, (const char* caption, const char* prompt,
                               const char* initial, const char* detail), {
  SkarvelPage.openPrompt(UTF8ToString(caption), UTF8ToString(prompt),
                         UTF8ToString(initial), UTF8ToString(detail));
});
EM_JS(void, page_open_error, (const char* message), {
  SkarvelPage.openError(UTF8ToString(message));
});
EM_JS(int, page_dialog_open, (), { return SkarvelPage.dialogOpen() ? 1 : 0; });
EM_JS(int, page_prompt_ok, (), { return SkarvelPage.promptOk() ? 1 : 0; });
EM_JS(char*, page_prompt_text, (), {
  var text = SkarvelPage.promptText();
  var size = lengthBytesUTF8(text) + 1;
  var out = _malloc(size);
  stringToUTF8(text, out, size);
  return out;
});
EM_JS(void, page_frame_done, (double frame, double work_ms, double present_ms,
                              int waits), {
  SkarvelPage.frameDone(frame, work_ms, present_ms, waits);
});
EM_JS(void, page_stopped, (double frame), { SkarvelPage.stopped(frame); });
EM_JS(void, page_games, (int finished, int replay_over), {
  SkarvelPage.games(finished, replay_over != 0);
});
EM_JS(void, page_ready, (), { SkarvelPage.ready(); });
EM_JS(int, page_painted, (), { return SkarvelPage.painted() ? 1 : 0; });
// The page draws its button's caption and its dialogs' words in the
// built-in font as the game does: it asks the module for a text's ink.
EM_JS(void, page_font, (int dialog_points), {
  SkarvelPage.font(function (text, points) {
    var size = lengthBytesUTF8(text) + 1;
    stringToUTF8(text, _web_text_room(size), size);
    var at = _web_text_mask(points) >> 2;
    var width = HEAP32[at], height = HEAP32[at + 1], ink = HEAP32[at + 2];
    return { width: width, height: height, ink: HEAPU8.slice(ink, ink + width * height) };
  }, dialog_points);
});
EM_JS(int, page_take_pause, (), { return SkarvelPage.takePause() ? 1 : 0; });
EM_JS(int, page_pause_over, (), { return SkarvelPage.pauseOver() ? 1 : 0; });
EM_JS(void, page_paused, (int paused), { SkarvelPage.paused(paused != 0); });
EM_JS(int, page_key_name, (const char* code, char* out, int size), {
  return stringToUTF8(SkarvelPage.keyName(UTF8ToString(code)), out, size);
});
EM_JS(int, page_notice, (char* out, int size), {
  return stringToUTF8(SkarvelPage.notice(), out, size);
});
EM_JS(void, page_table_shown, (), { SkarvelPage.tableShown(); });
// clang-format on

namespace web {

namespace {

// A display refresh: the surface is shown at most this often while the game
// runs without waiting.
constexpr double kRefreshMs = 16;
// The page's own loop looks for a key or a click this often.
constexpr std::uint32_t kIdlePollMs = 20;
// The first picture is given this long at most to be painted.
constexpr double kFirstPaintMs = 100;
// An open dialog is looked at this often.
constexpr std::uint32_t kDialogPollMs = 20;

// After a game, Return starts the next one only after this long, so that a
// player still firing as the game ends does not start another at once.
constexpr double kTableGraceMs = 1000;
// The dialogs' text is drawn at the size the window's dialogs use.
constexpr int kDialogPoints = 9;

enum Message { kNone = 0, kReturn = 1, kStartClick = 2 };

// What the page's layout prints on the key at this place ("Q" for KeyA on a
// French keyboard), or `fallback` when the browser does not say.
std::string key_name(const char* code, const char* fallback) {
  char name[32];
  const int n = page_key_name(code, name, sizeof name);
  return n > 0 ? std::string(name, static_cast<std::size_t>(n)) : fallback;
}

}  // namespace

WebHost::WebHost() { page_font(kDialogPoints); }

void WebHost::let_paint() {
  present();
  const double began = page_now();
  while (page_painted() == 0 && page_now() - began < kFirstPaintMs) yield(1);
}

void WebHost::ready() {
  present();
  page_ready();
}

void WebHost::stopped() {
  present();
  page_stopped(static_cast<double>(frame_));
}

void WebHost::set_status_line(const std::string& line) {
  if (status_line_ == line) return;
  status_line_ = line;
  present();
}

void WebHost::games(int finished, bool replay_over) {
  page_games(finished, replay_over ? 1 : 0);
}

void WebHost::attach(host::TForm* form) {
  form_ = form;
  if (form == nullptr) return;
  page_title(form->Caption.c_str());
}

bool WebHost::key_down(int vk) { return page_key_down(vk) != 0; }

void WebHost::flush_keys() { page_flush_keys(); }

std::uint32_t WebHost::time_ms() {
  return static_cast<std::uint32_t>(
      static_cast<std::uint64_t>(std::floor(page_now())) & 0xFFFFFFFFu);
}

// The browser has its turn in the frame's sleep: it takes the page's events
// and paints what the last frame showed.
void WebHost::sleep_ms(std::uint32_t ms) { yield(ms); }

void WebHost::frame_end() {
  if (page_take_pause() != 0) {
    pause();
    return;
  }
  present_if_due();
}

void WebHost::waiting() {
  // What the game drew while it waits (a flash's fill) is shown as it
  // lands; then the browser has a millisecond, which paints it, takes the
  // page's events and moves the clock on (on virtual time too).
  if (form_ != nullptr && form_->Canvas.HasDrawnRows()) {
    present();
  } else {
    present_if_due();
  }
  yield(1);
}

void WebHost::pause() {
  // The keys as this keyboard prints them, listed under "Paused".
  key_names_.action[0] = key_name("KeyA", "A");
  key_names_.action[1] = key_name("KeyZ", "Z");
  key_names_.quieter = key_name("Minus", "-");
  key_names_.louder = key_name("Equal", "=");
  paused_ = true;
  page_paused(1);
  present();
  while (page_pause_over() == 0) {
    yield(kIdlePollMs);
    present_if_due();
  }
  paused_ = false;
  page_paused(0);
  present();
}

void WebHost::stop_sound() { page_stop_sound(); }

// The page decodes the whole image with the browser's own reader; the
// image's address names its decoded form there, which is kept for the next
// time.
void WebHost::play_sound(const platform::TMemoryStream& wav) {
  if (wav.bytes.empty()) return;
  page_play_sound(wav.bytes.data(), static_cast<int>(wav.bytes.size()),
                  wav.FileName.c_str());
}

host::PromptResult WebHost::input_box(const std::string& caption,
                                      const std::string& prompt,
                                      const std::string& initial,
                                      const std::string& detail) {
  present();
  page_open_prompt(caption.c_str(), prompt.c_str(), initial.c_str(),
                   detail.c_str());
  while (page_dialog_open() != 0) emscripten_sleep(kDialogPollMs);
  host::PromptResult result;
  result.ok = page_prompt_ok() != 0;
  char* text = page_prompt_text();
  result.text = text;
  std::free(text);
  return result;
}

void WebHost::error_box(const std::string& message) {
  present();
  page_open_error(message.c_str());
  // Keys pressed while it is open are the dialog's, never the game's.
  while (page_dialog_open() != 0) emscripten_sleep(kDialogPollMs);
}

void WebHost::present() {
  if (form_ == nullptr) return;
  const double began = page_now();
  const platform::TColor* p = std::as_const(form_->Canvas).data();
  // Only the rows drawn since the last present go to the page, where it
  // showed the surface alone then and does now, and still has its picture.
  const platform::TCanvas::TRowMarks drawn = form_->Canvas.TakeDrawnRows();
  const bool whole = !showed_plain_ || page_take_redraw() != 0;
  // The 2D canvas takes another order of bytes; WebGL takes the surface's.
  const bool webgl = page_webgl() != 0;
  if (!webgl && !rgba_) {
    // Left unset: only rows converted just before go to the page.
    rgba_.reset(new std::uint32_t[platform::TCanvas::kWidth *
                                  platform::TCanvas::kHeight]);
  }
  // "Paused" and a notice (the sound off or on) lie over the picture, drawn
  // into a copy: the game's surface stays as the game drew it.
  char notice[64];
  const int notice_bytes = page_notice(notice, sizeof notice);
  showed_plain_ = !paused_ && notice_bytes <= 0 && status_line_.empty();
  if (!showed_plain_) {
    p = compose(p, std::string(notice, static_cast<std::size_t>(
                                           std::max(notice_bytes, 0))));
  }
  constexpr int kW = platform::TCanvas::kWidth;
  constexpr int kH = platform::TCanvas::kHeight;
  auto marked = [&](int y) {
    return whole || !showed_plain_ || ((drawn[y >> 6] >> (y & 63)) & 1) != 0;
  };
  // Runs of drawn rows, a gap of a few rows bridged: each run is one call
  // into the page.
  constexpr int kGap = 8;
  int y = 0;
  while (y < kH) {
    if (!marked(y)) {
      ++y;
      continue;
    }
    const int top = y;
    int end = y + 1;  // past the run's last drawn row
    for (int k = end; k < kH && k < end + kGap; ++k) {
      if (marked(k)) end = k + 1;
    }
    const int rows = end - top;
    if (webgl) {
      // The surface's own bytes; the page's shader puts the colours in
      // order.
      page_present(reinterpret_cast<const std::uint8_t*>(p), kW, kH, top, rows);
    } else {
      // Red, green, blue and alpha for the 2D canvas, two pixels at a time
      // (a row is an even number of them).
      static_assert(kW % 2 == 0);
      const platform::TColor* from = p + static_cast<std::size_t>(top) * kW;
      std::uint32_t* out = rgba_.get() + static_cast<std::size_t>(top) * kW;
      constexpr std::uint64_t kLow = 0x000000FF000000FFu;
      constexpr std::uint64_t kGreen = 0x0000FF000000FF00u;
      constexpr std::uint64_t kAlpha = 0xFF000000FF000000u;
      for (int i = 0; i < rows * kW; i += 2) {
        std::uint64_t c;
        std::memcpy(&c, from + i, sizeof c);
        c = ((c >> 16) & kLow) | (c & kGreen) | ((c & kLow) << 16) | kAlpha;
        std::memcpy(out + i, &c, sizeof c);
      }
      page_present(reinterpret_cast<const std::uint8_t*>(rgba_.get()), kW, kH,
                   top, rows);
    }
    y = end;
  }
  // The only control ever shown is `start`; the page draws it over the
  // picture.
  const host::TButton* shown = nullptr;
  for (const host::TControl* c : form_->Controls) {
    auto* b = dynamic_cast<const host::TButton*>(c);
    if (b != nullptr && b->Visible) {
      shown = b;
      break;
    }
  }
  page_start_button(shown != nullptr ? 1 : 0,
                    shown != nullptr && shown->Enabled ? 1 : 0,
                    shown != nullptr ? shown->Caption.c_str() : "",
                    shown != nullptr ? shown->FontSize : 8);
  last_present_ = page_now();
  presenting_ms_ += last_present_ - began;
}

// Kept out of `present`, which the first picture needs compiled, and this
// only once something lies over the picture.
const platform::TColor* WebHost::compose(const platform::TColor* surface,
                                         const std::string& notice) {
  composed_.assign(surface, surface + platform::TCanvas::kWidth *
                                          platform::TCanvas::kHeight);
  const platform::TPixelBuffer over{composed_.data(), platform::TCanvas::kWidth,
                                    platform::TCanvas::kHeight,
                                    platform::TCanvas::kWidth};
  if (paused_) host::draw_paused(over, key_names_);
  if (!notice.empty()) host::draw_notice(over, notice);
  if (!status_line_.empty()) host::draw_status_line(over, status_line_);
  return composed_.data();
}

void WebHost::present_if_due() {
  if (page_now() - last_present_ >= kRefreshMs) present();
}

void WebHost::yield(std::uint32_t ms) {
  const double began = page_now();
  emscripten_sleep(ms);
  waited_ms_ += page_now() - began;
  ++waits_;
}

void WebHost::frame_begin() {
  // What the last frame took from its start to this one, without the time
  // the browser had (its sleep, and any other wait), and how much of it went
  // into showing the surface.
  const double now = page_now();
  if (frame_ > 0) {
    page_frame_done(static_cast<double>(frame_),
                    now - frame_started_ - waited_ms_, presenting_ms_, waits_);
  }
  waited_ms_ = 0;
  presenting_ms_ = 0;
  waits_ = 0;
  if (frame_limit >= 0 && frame_ + 1 > frame_limit) throw platform::EStopRun();
  ++frame_;
  frame_started_ = now;
}

int WebHost::run() {
  if (form_ == nullptr) return 0;
  present();
  auto* form = form_;
  bool after_game = false;
  double table_at = 0;
  for (;;) {
    const int message = page_next_message();
    // A Return in the first second after the table appears starts no game
    // (a click does): the player may still be firing.
    if (message == kReturn && after_game &&
        page_now() - table_at < kTableGraceMs) {
      continue;
    }
    if (message == kReturn || message == kStartClick) {
      // Return works the focused button, a click the button under it: on
      // this window both are `start`, the only control that is ever shown.
      host::TButton* target = form->FocusedButton();
      // A pause asked for before the game does not carry into it.
      page_take_pause();
      if (target != nullptr) form->DispatchClick(*target);
      after_game = true;
      table_at = page_now();
      page_table_shown();
      present();
      continue;
    }
    present_if_due();
    yield(kIdlePollMs);
  }
}

}  // namespace web

// The page's text: a UTF-8 text written by the page into room the module
// keeps, and its ink in the built-in font as TextOut draws it, in the face
// TextOut takes for the size: width, line height and the address of the
// ink (width x height bytes, 1 where inked), all valid until the next call.
namespace {
std::vector<char> text_room;
std::vector<std::uint8_t> text_ink;
std::int32_t text_answer[3];
}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE char* web_text_room(int bytes) {
  text_room.assign(static_cast<std::size_t>(std::max(bytes, 1)), '\0');
  return text_room.data();
}

EMSCRIPTEN_KEEPALIVE const std::int32_t* web_text_mask(int points) {
  const std::string_view text(text_room.data());
  const platform::TFontFace* face = platform::BuiltinFace(points);
  const int height = face != nullptr ? face->LineHeight() : 0;
  const int width = face != nullptr && !text.empty()
                        ? static_cast<int>(std::min<std::int64_t>(
                              platform::TextWidth(*face, text), 1 << 16))
                        : 0;
  std::vector<platform::TColor> pixels(static_cast<std::size_t>(width) *
                                       static_cast<std::size_t>(height));
  if (width > 0) {
    const platform::TPixelBuffer buffer{pixels.data(), width, height, width};
    platform::DrawText(buffer, *face, 0, 0, text, 0xFFFFFF,
                       platform::TRect{0, 0, width, height});
  }
  text_ink.resize(pixels.size());
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    text_ink[i] = pixels[i] != 0 ? 1 : 0;
  }
  text_answer[0] = width;
  text_answer[1] = height;
  text_answer[2] = static_cast<std::int32_t>(
      reinterpret_cast<std::uintptr_t>(text_ink.data()));
  return text_answer;
}

}  // extern "C"
