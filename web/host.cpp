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
#include "host/options_screen.h"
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
// The options screen's keys: the page's own listener takes the game's keys;
// this one notes O, the keys held by their place for keys chosen on the
// screen, and every key while the screen is open.
EM_JS(void, page_options_listen, (), {
  if (Module.skarvelKeys) return;
  var m = Module;
  m.skarvelKeys = []; m.skarvelHeld = new Set();
  m.skarvelWanted = false; m.skarvelScreen = false;
  window.addEventListener('keydown', function (e) {
    m.skarvelHeld.add(e.code);
    if (e.repeat || SkarvelPage.dialogOpen()) return;
    if (m.skarvelScreen) {
      e.preventDefault();
      m.skarvelKeys.push(e.code);
    } else if ((e.key === 'o' || e.key === 'O') && !e.ctrlKey && !e.altKey &&
               !e.metaKey) {
      m.skarvelWanted = true;
    }
  }, true);
  window.addEventListener('keyup', function (e) { m.skarvelHeld.delete(e.code); }, true);
  window.addEventListener('blur', function () { m.skarvelHeld.clear(); });
});
EM_JS(int, page_options_wanted, (), {
  var w = Module.skarvelWanted; Module.skarvelWanted = false;
  return SkarvelPage.padOptions() || w ? 1 : 0;
});
EM_JS(void, page_options_screen, (int open), {
  Module.skarvelScreen = open != 0; Module.skarvelKeys = [];
  SkarvelPage.optionsScreen(open != 0);
});
// What the controller did on the options screen: a button's name ("a",
// "dpup") or the stick's lean ("stick:up"); empty when nothing.
EM_JS(int, page_pad_input, (char* out, int size), {
  return stringToUTF8(SkarvelPage.padInput(), out, size);
});
// The picture's size (a whole factor, 0 for the largest that fits, or
// filling the room) and the controller's buttons of the six actions (their
// names a line each, an empty line for the window's own).
EM_JS(void, page_size, (int scale, int fit), {
  SkarvelPage.setSize(scale, fit != 0);
});
EM_JS(void, page_buttons, (const char* names), {
  SkarvelPage.setButtons(UTF8ToString(names));
});
EM_JS(int, page_options_key, (char* out, int size), {
  var code = Module.skarvelKeys.length ? Module.skarvelKeys.shift() : "";
  return stringToUTF8(code, out, size);
});
EM_JS(int, page_held, (const char* code), {
  return Module.skarvelHeld.has(UTF8ToString(code)) ? 1 : 0;
});
EM_JS(int, page_options_read, (const char* key, char* out, int size), {
  try {
    var v = window.localStorage.getItem(UTF8ToString(key));
    return v === null ? -1 : stringToUTF8(v, out, size);
  } catch (e) { return -1; }
});
EM_JS(int, page_options_write, (const char* key, const char* value), {
  try {
    window.localStorage.setItem(UTF8ToString(key), UTF8ToString(value));
    return 1;
  } catch (e) { return 0; }
});
// The page's own volume and sound, which its keys (-, + and M) set: the
// options screen sets them the same way, by those keys.
EM_JS(int, page_volume, (), { return window.skarvel.volume; });
EM_JS(int, page_muted, (), { return window.skarvel.muted ? 1 : 0; });
EM_JS(void, page_sound_to, (int volume, int muted), {
  function press(code, key) {
    window.dispatchEvent(new KeyboardEvent('keydown', { code: code, key: key }));
    window.dispatchEvent(new KeyboardEvent('keyup', { code: code, key: key }));
  }
  for (var i = 0; i < 10 && window.skarvel.volume > volume; i++) press('Minus', '-');
  for (var i = 0; i < 10 && window.skarvel.volume < volume; i++) press('Equal', '=');
  if ((window.skarvel.muted ? 1 : 0) !== muted) press('KeyM', 'm');
});
EM_JS(void, page_fullscreen, (int on), {
  try {
    if (on && !document.fullscreenElement) {
      document.documentElement.requestFullscreen().catch(function () {});
    } else if (!on && document.fullscreenElement) {
      document.exitFullscreen().catch(function () {});
    }
  } catch (e) {}
});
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

// The game's keys by their place, each action's (KeyboardEvent.code).
const std::vector<std::string>& own_codes(int action) {
  static const std::vector<std::string> codes[host::kActions] = {
      {"KeyA"},
      {"KeyZ"},
      {"Space"},
      {"ShiftLeft", "ShiftRight"},
      {"Enter", "NumpadEnter"},
      {"Tab"},
  };
  return codes[action];
}

int action_of(int vk) {
  switch (vk) {
    case host::VK_A:
      return 0;
    case host::VK_Z:
      return 1;
    case host::VK_SPACE:
      return 2;
    case host::VK_SHIFT:
      return 3;
    case host::VK_RETURN:
      return 4;
    case host::VK_TAB:
      return 5;
    default:
      return -1;
  }
}

// A key chosen on the options screen by its name on the keyboard: what the
// layout prints there, else its place's name shortened ("ArrowUp": "Up").
std::string code_name(const std::string& code) {
  const std::string printed = key_name(code.c_str(), "");
  if (!printed.empty() && printed != " ") return printed;
  for (const char* prefix : {"Key", "Digit", "Arrow"}) {
    if (code.rfind(prefix, 0) == 0 && code.size() > std::strlen(prefix)) {
      return code.substr(std::strlen(prefix));
    }
  }
  return code;
}

// The keys of the page itself, never bound to an action.
bool page_own_key(const std::string& code) {
  return code == "KeyP" || code == "Pause" || code == "KeyO" ||
         code == "KeyM" || code == "F11" || code == "F12" || code == "Minus" ||
         code == "Equal" || code == "Escape";
}

// Where the page keeps the options between visits.
constexpr const char* kStoredOptions = "skarvel.options";

// The controller buttons the page knows, by the window's names for them.
bool known_button(const std::string& name) {
  static const char* const kNames[] = {"a",
                                       "b",
                                       "x",
                                       "y",
                                       "leftshoulder",
                                       "rightshoulder",
                                       "lefttrigger",
                                       "righttrigger",
                                       "back",
                                       "start",
                                       "leftstick",
                                       "rightstick",
                                       "dpup",
                                       "dpdown",
                                       "dpleft",
                                       "dpright",
                                       "guide"};
  for (const char* n : kNames) {
    if (name == n) return true;
  }
  return false;
}

// What the controller does on the options screen when no button is
// awaited: the d-pad and the stick move, south sets, east, Back and Start
// close, as in the window.
bool pad_screen_input(const std::string& c, host::OptionsInput& in) {
  if (c == "dpup" || c == "stick:up") {
    in = host::OptionsInput::kUp;
  } else if (c == "dpdown" || c == "stick:down") {
    in = host::OptionsInput::kDown;
  } else if (c == "dpleft" || c == "stick:left") {
    in = host::OptionsInput::kLeft;
  } else if (c == "dpright" || c == "stick:right") {
    in = host::OptionsInput::kRight;
  } else if (c == "a") {
    in = host::OptionsInput::kChoose;
  } else if (c == "b" || c == "back" || c == "start") {
    in = host::OptionsInput::kClose;
  } else {
    return false;
  }
  return true;
}

}  // namespace

WebHost::WebHost() {
  page_font(kDialogPoints);
  page_options_listen();
  // The options chosen on an earlier visit: "name=value" lines.
  std::vector<char> text(4096);
  const int n = page_options_read(kStoredOptions, text.data(),
                                  static_cast<int>(text.size()));
  if (n > 0)
    read_options(std::string(text.data(), static_cast<std::size_t>(n)));
  // The page reads the picture's size itself, before the module is up.
  page_buttons(button_lines().c_str());
}

std::string WebHost::button_lines() const {
  std::string names;
  for (int a = 0; a < host::kActions; ++a) {
    if (a > 0) names += '\n';
    if (!options_.buttons[a].empty()) names += options_.buttons[a].front();
  }
  return names;
}

void WebHost::read_options(const std::string& text) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string name = line.substr(0, eq), value = line.substr(eq + 1);
    if (name == "volume") {
      const int v = std::atoi(value.c_str());
      if (v >= 0 && v <= 100) options_.volume = v / 10 * 10;
    } else if (name == "mute") {
      options_.mute = value == "yes";
    } else if (name == "reduce_flashing") {
      options_.reduce_flashing = value == "yes";
    } else if (name == "scale") {
      // "auto", "fit" or a whole factor, as the page's script reads it.
      const bool digits = !value.empty() && value.size() <= 2 &&
                          std::all_of(value.begin(), value.end(), [](char c) {
                            return c >= '0' && c <= '9';
                          });
      const int f = digits ? std::atoi(value.c_str()) : 0;
      options_.fit = value == "fit";
      options_.scale = f >= 1 && f <= host::kMaxScale ? f : 0;
    } else if (name.rfind("button_", 0) == 0) {
      for (int a = 0; a < host::kActions; ++a) {
        if (name.substr(7) == host::action_name(static_cast<host::Action>(a)) &&
            known_button(value)) {
          options_.buttons[a] = {value};
        }
      }
    } else if (name.rfind("key_", 0) == 0) {
      for (int a = 0; a < host::kActions; ++a) {
        if (name.substr(4) != host::action_name(static_cast<host::Action>(a)) ||
            value.empty() || value.size() > 40) {
          continue;
        }
        options_.keys[a] = {value};
      }
    }
  }
}

void WebHost::keep_options() {
  std::string text =
      "volume=" + std::to_string(options_.volume) + "\n" +
      "mute=" + (options_.mute ? "yes" : "no") + "\n" +
      "reduce_flashing=" + (options_.reduce_flashing ? "yes" : "no") + "\n" +
      "scale=" +
      (options_.fit         ? std::string("fit")
       : options_.scale > 0 ? std::to_string(options_.scale)
                            : std::string("auto")) +
      "\n";
  for (int a = 0; a < host::kActions; ++a) {
    const std::string action = host::action_name(static_cast<host::Action>(a));
    if (!options_.keys[a].empty()) {
      text += "key_" + action + "=" + options_.keys[a].front() + "\n";
    }
    if (!options_.buttons[a].empty()) {
      text += "button_" + action + "=" + options_.buttons[a].front() + "\n";
    }
  }
  if (page_options_write(kStoredOptions, text.c_str()) == 0) {
    show_notice_ = "The options are not kept in this browser";
  }
}

void WebHost::refresh_key_names() {
  for (int a = 0; a < host::kActions; ++a) {
    key_names_.action[a] = options_.keys[a].empty()
                               ? host::KeyNames{}.action[a]
                               : code_name(options_.keys[a].front());
  }
  if (options_.keys[0].empty()) key_names_.action[0] = key_name("KeyA", "A");
  if (options_.keys[1].empty()) key_names_.action[1] = key_name("KeyZ", "Z");
  key_names_.quieter = key_name("Minus", "-");
  key_names_.louder = key_name("Equal", "=");
  for (int a = 0; a < host::kActions; ++a) {
    const std::vector<std::string>& b =
        options_.buttons[a].empty()
            ? host::default_buttons(static_cast<host::Action>(a))
            : options_.buttons[a];
    std::string names;
    for (const std::string& n : b) {
      names += (names.empty() ? "" : ", ") + host::button_label(n);
    }
    key_names_.button[a] = names;
  }
  // The page has no recording key of the window's.
  key_names_.save_recording.clear();
}

void WebHost::options_screen() {
  options_.volume = page_volume();
  options_.mute = page_muted() != 0;
  host::OptionsScreen screen(options_);
  screen.options().fullscreen = false;
  refresh_key_names();
  screen_ = &screen;
  page_options_screen(1);
  present();
  auto apply = [&] {
    const bool full = screen.options().fullscreen;
    options_ = screen.options();
    options_.fullscreen = false;
    page_fullscreen(full ? 1 : 0);
    page_sound_to(options_.volume, options_.mute ? 1 : 0);
    page_size(options_.scale, options_.fit ? 1 : 0);
    page_buttons(button_lines().c_str());
    refresh_key_names();
    if (!screen.take_changed().empty()) keep_options();
  };
  while (!screen.closed()) {
    char pad[40];
    const int pn = page_pad_input(pad, sizeof pad);
    if (pn > 0) {
      const std::string c(pad, static_cast<std::size_t>(pn));
      host::OptionsInput in{};
      if (screen.capture() == host::OptionsCapture::kButton) {
        // The next button is the action's; Back keeps the one it has.
        if (c == "back") {
          screen.cancel_capture();
        } else if (c.rfind("stick:", 0) != 0 && screen.take_button(c)) {
          apply();
        }
      } else if (pad_screen_input(c, in) && screen.press(in)) {
        apply();
      }
      present();
      continue;
    }
    char code[40];
    const int n = page_options_key(code, sizeof code);
    if (n <= 0) {
      yield(kIdlePollMs);
      present_if_due();
      continue;
    }
    const std::string c(code, static_cast<std::size_t>(n));
    if (screen.capture() == host::OptionsCapture::kKey) {
      if (c == "Escape") {
        screen.cancel_capture();
      } else if (page_own_key(c)) {
        screen.say(code_name(c) + " is the page's own key; press another");
      } else if (screen.take_key(c)) {
        apply();
      }
    } else {
      host::OptionsInput in{};
      bool known = true;
      if (c == "ArrowUp") {
        in = host::OptionsInput::kUp;
      } else if (c == "ArrowDown") {
        in = host::OptionsInput::kDown;
      } else if (c == "ArrowLeft") {
        in = host::OptionsInput::kLeft;
      } else if (c == "ArrowRight") {
        in = host::OptionsInput::kRight;
      } else if (c == "Enter" || c == "NumpadEnter" || c == "Space") {
        in = host::OptionsInput::kChoose;
      } else if (c == "Escape" || c == "KeyO") {
        in = host::OptionsInput::kClose;
      } else {
        known = false;
      }
      if (known && screen.press(in)) apply();
    }
    present();
  }
  screen_ = nullptr;
  page_options_screen(0);
  // What was pressed on the screen is nobody else's: no Return, no pause.
  page_flush_keys();
  page_take_pause();
  present();
}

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

bool WebHost::key_down(int vk) {
  const int a = action_of(vk);
  if (a < 0 || options_.keys[a].empty()) return page_key_down(vk) != 0;
  // A key chosen on the options screen: it, and no longer the game's own
  // (the on-screen buttons of a touch screen still count).
  for (const std::string& code : options_.keys[a]) {
    if (page_held(code.c_str()) != 0) return true;
  }
  for (const std::string& code : own_codes(a)) {
    if (page_held(code.c_str()) != 0) return false;
  }
  return page_key_down(vk) != 0;
}

void WebHost::flush_keys() { page_flush_keys(); }

std::uint32_t WebHost::time_ms() {
  return static_cast<std::uint32_t>(
      static_cast<std::uint64_t>(std::floor(page_now())) & 0xFFFFFFFFu);
}

// The browser has its turn in the frame's sleep: it takes the page's events
// and paints what the last frame showed.
void WebHost::sleep_ms(std::uint32_t ms) { yield(ms); }

void WebHost::frame_end() {
  // O in play: the options screen, as a pause.
  if (page_options_wanted() != 0) {
    options_screen();
    return;
  }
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
  // With reduced flashing the picture changes at most about three times a
  // second while the game draws without sleeping (the crash's flash).
  constexpr double kFlashGapMs = 350;
  if (form_ != nullptr && form_->Canvas.HasDrawnRows() &&
      (!options_.reduce_flashing ||
       page_now() - last_present_ >= kFlashGapMs)) {
    present();
  } else if (!options_.reduce_flashing) {
    present_if_due();
  }
  yield(1);
}

void WebHost::pause() {
  // The keys as this keyboard prints them, listed under "Paused".
  refresh_key_names();
  paused_ = true;
  page_paused(1);
  present();
  while (page_pause_over() == 0) {
    yield(kIdlePollMs);
    // O in the pause: the options, and the pause holds on after them.
    if (page_options_wanted() != 0) {
      paused_ = false;
      options_screen();
      paused_ = true;
      present();
    }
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
  int notice_bytes = page_notice(notice, sizeof notice);
  if (notice_bytes <= 0 && !show_notice_.empty()) {
    notice_bytes =
        static_cast<int>(std::min(show_notice_.size(), sizeof notice - 1));
    std::memcpy(notice, show_notice_.data(),
                static_cast<std::size_t>(notice_bytes));
    show_notice_.clear();
  }
  showed_plain_ = !paused_ && notice_bytes <= 0 && status_line_.empty() &&
                  screen_ == nullptr;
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
  if (screen_ != nullptr) host::draw_options(over, *screen_, key_names_);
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
  // The volume and the sound kept from an earlier visit.
  if (options_.volume != page_volume() ||
      options_.mute != (page_muted() != 0)) {
    page_sound_to(options_.volume, options_.mute ? 1 : 0);
  }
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
    // O on the title or the table: the options screen.
    if (page_options_wanted() != 0) {
      options_screen();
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
