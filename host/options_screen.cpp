/*
 * Holds the state of a menu and draws it. press() moves the selection or changes an option and
 * returns true when the caller has options to apply; changed() gathers the affected setting names
 * until take_changed() hands them over. Return on a key or button row starts a capture, which
 * take_key(), take_button() or cancel_capture() ends. The same row number indexes OptionsRow,
 * hidden_ and the result of lines(), and draw_options() pairs them by it, so a new row has to go
 * in at the same place in the enum and in lines().
 */
#include "host/options_screen.h"

#include <algorithm>

#include "host/overlay.h"

namespace host {

using platform::BuiltinFace;
using platform::TColor;
using platform::TFontFace;
using platform::TPixelBuffer;

namespace {

// Names and the title are drawn in kInk, values and the help line in kDim. On the selected row
// both name and value turn kChosen, over a strip of kBar.
constexpr TColor kBox = 0x000000;
constexpr TColor kInk = 0xFFFFFF;
constexpr TColor kDim = 0xC8C8C8;
constexpr TColor kChosen = 0xFFFF00;
constexpr TColor kBar = 0x30343C;

// The settings file's names of the keys' and buttons' settings.
const char* const kActionSettings[kActions] = {"up",       "down", "back",
                                               "forwards", "fire", "bomb"};

std::string yes_no(bool b) { return b ? "Yes" : "No"; }

// Joins the labels for one row: {"b", "x"} gives "B, X", an empty list an empty string.
std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) {
    out += (out.empty() ? "" : ", ") + button_label(n);
  }
  return out;
}

// The sizes Left and Right step through: the largest whole factor that
// fits, the picture filling the window, then each whole factor.
int size_index(const WindowOptions& o) {
  // Index 0 is the largest whole size, 1 the filled window, and n + 1 the factor n, so a scale of
  // 3 is index 4. A scale above kMaxScale counts as kMaxScale, which keeps the index within the
  // range press() wraps over.
  if (o.fit) return 1;
  return o.scale <= 0 ? 0 : 1 + std::min(o.scale, kMaxScale);
}

// The inverse of size_index(): index 4 sets a scale of 3. Indexes 0 and 1 both set the scale to 0,
// and only `fit` tells them apart.
void set_size_index(WindowOptions& o, int i) {
  o.fit = i == 1;
  o.scale = i >= 2 ? i - 1 : 0;
}

}  // namespace

const std::vector<std::string>& default_buttons(Action a) {
  // Built once and kept for the life of the program, so the returned reference stays valid. The
  // entries stand in the order of Action, whose value is the index.
  static const std::vector<std::string> kButtons[kActions] = {
      {"dpup"}, {"dpdown"}, {"dpleft"}, {"dpright"}, {"a"}, {"b", "x"},
  };
  return kButtons[static_cast<int>(a)];
}

std::string button_label(const std::string& name) {
  static const char* const kLabels[][2] = {
      {"a", "A"},
      {"b", "B"},
      {"x", "X"},
      {"y", "Y"},
      {"back", "Back"},
      {"guide", "Guide"},
      {"start", "Start"},
      {"leftstick", "Left stick"},
      {"rightstick", "Right stick"},
      {"leftshoulder", "Left shoulder"},
      {"rightshoulder", "Right shoulder"},
      {"lefttrigger", "Left trigger"},  // the page's: a button there
      {"righttrigger", "Right trigger"},
      {"dpup", "D-pad up"},
      {"dpdown", "D-pad down"},
      {"dpleft", "D-pad left"},
      {"dpright", "D-pad right"},
  };
  for (const auto& l : kLabels) {
    if (name == l[0]) return l[1];
  }
  // A name without a label is shown as it stands, so a binding to some other button is still
  // visible.
  return name;
}

const char* action_name(Action a) {
  return kActionSettings[static_cast<int>(a)];
}

void OptionsScreen::hide(OptionsRow row) {
  const int r = static_cast<int>(row);
  if (row == OptionsRow::kDone) return;  // the way out stays
  // If the selected row is the one hidden, the selection moves down to the next visible row,
  // wrapping at the end. The loop ends because kDone can't be hidden.
  hidden_[static_cast<std::size_t>(r)] = true;
  while (hidden(selected_)) selected_ = (selected_ + 1) % kOptionsRows;
}

void OptionsScreen::changed(const std::string& setting) {
  // Keeps each name once, in the order of first change: three volume steps before take_changed()
  // leave a single "volume".
  if (std::find(changed_.begin(), changed_.end(), setting) == changed_.end()) {
    changed_.push_back(setting);
  }
}

std::vector<std::string> OptionsScreen::take_changed() {
  std::vector<std::string> out;
  // The swap hands the names over and leaves changed_ empty for the next round.
  out.swap(changed_);
  return out;
}

bool OptionsScreen::press(OptionsInput input) {
  message_.clear();
  if (capture_ != OptionsCapture::kNone) {
    // Keys and buttons are being awaited: only Escape (or east) leaves.
    if (input == OptionsInput::kClose) cancel_capture();
    return false;
  }
  const auto row = static_cast<OptionsRow>(selected_);
  // Return has step 0 too, so the rows below test `choose` wherever it must act differently from
  // an arrow.
  const int step = input == OptionsInput::kLeft    ? -1
                   : input == OptionsInput::kRight ? 1
                                                   : 0;
  switch (input) {
    case OptionsInput::kUp:
      do {
        // Adding kOptionsRows - 1 steps back by one without a negative remainder, so Up from row 0
        // lands on the last row. Hidden rows are passed over.
        selected_ = (selected_ + kOptionsRows - 1) % kOptionsRows;
      } while (hidden(selected_));
      return false;
    case OptionsInput::kDown:
      do {
        selected_ = (selected_ + 1) % kOptionsRows;
      } while (hidden(selected_));
      return false;
    case OptionsInput::kClose:
      closed_ = true;
      return false;
    case OptionsInput::kLeft:
    case OptionsInput::kRight:
    case OptionsInput::kChoose:
      break;
  }
  const bool choose = input == OptionsInput::kChoose;
  switch (row) {
    case OptionsRow::kSize: {
      // The two special sizes plus the factors 1 to kMaxScale. Adding `sizes` before the remainder
      // lets Left from index 0 wrap to the largest factor; Return steps forwards like Right.
      const int sizes = 2 + kMaxScale;
      set_size_index(
          options_,
          (size_index(options_) + (choose ? 1 : step) + sizes) % sizes);
      changed("scale");
      return true;
    }
    case OptionsRow::kFullscreen:
      options_.fullscreen = !options_.fullscreen;
      changed("fullscreen");
      return true;
    case OptionsRow::kVolume: {
      const int v = options_.volume + (choose ? 10 : 10 * step);
      // Always on the tenths, as the volume keys step.
      const int stepped =
          std::clamp((v + (step < 0 ? 9 : 0)) / 10 * 10, 0, 100);
      if (stepped == options_.volume) return false;
      options_.volume = stepped;
      changed("volume");
      return true;
    }
    case OptionsRow::kSound:
      options_.mute = !options_.mute;
      changed("mute");
      return true;
    case OptionsRow::kReduceFlashing:
      options_.reduce_flashing = !options_.reduce_flashing;
      changed("reduce_flashing");
      return true;
    case OptionsRow::kDefaults:
      if (!choose) return false;
      // An empty list means the action isn't bound here, so clearing it brings the defaults back.
      // Only lists that held something are reported as changed.
      for (int a = 0; a < kActions; ++a) {
        if (!options_.keys[a].empty()) {
          options_.keys[a].clear();
          changed(std::string("key_") + kActionSettings[a]);
        }
        if (!options_.buttons[a].empty()) {
          options_.buttons[a].clear();
          changed(std::string("button_") + kActionSettings[a]);
        }
      }
      message_ = "The game's own keys and buttons again";
      return true;
    case OptionsRow::kDone:
      if (choose) closed_ = true;
      return false;
    // The key and button rows arrive here, since most of them are values between the named
    // enumerators.
    default:
      break;
  }
  if (!choose) return false;
  const int r = selected_;
  // The button rows follow the key rows, so they are tested first. Subtracting the block's first
  // row gives the action: kKeyUp + 1 becomes action 1, "down".
  if (r >= static_cast<int>(OptionsRow::kButtonUp)) {
    capture_ = OptionsCapture::kButton;
    capture_action_ =
        static_cast<Action>(r - static_cast<int>(OptionsRow::kButtonUp));
  } else {
    capture_ = OptionsCapture::kKey;
    capture_action_ =
        static_cast<Action>(r - static_cast<int>(OptionsRow::kKeyUp));
  }
  return false;
}

bool OptionsScreen::take_key(const std::string& name) {
  // An empty name leaves the capture waiting.
  if (capture_ != OptionsCapture::kKey || name.empty()) return false;
  const int a = static_cast<int>(capture_action_);
  capture_ = OptionsCapture::kNone;
  message_.clear();
  // Pressing the key that is already the only one ends the capture without a change. An action
  // with several keys loses the others, even if the pressed key was among them.
  if (options_.keys[a] == std::vector<std::string>{name}) return false;
  options_.keys[a] = {name};
  changed(std::string("key_") + kActionSettings[a]);
  return true;
}

bool OptionsScreen::take_button(const std::string& name) {
  if (capture_ != OptionsCapture::kButton || name.empty()) return false;
  const int a = static_cast<int>(capture_action_);
  capture_ = OptionsCapture::kNone;
  message_.clear();
  if (options_.buttons[a] == std::vector<std::string>{name}) return false;
  options_.buttons[a] = {name};
  changed(std::string("button_") + kActionSettings[a]);
  return true;
}

void OptionsScreen::cancel_capture() {
  capture_ = OptionsCapture::kNone;
  message_.clear();
}

std::vector<OptionsScreen::Line> OptionsScreen::lines(
    const KeyNames& names) const {
  // Hidden rows are included, because leaving one out would shift the index of every row after it.
  std::vector<Line> out;
  const WindowOptions& o = options_;
  out.push_back({"Size", o.fit         ? "Filling the window"
                         : o.scale > 0 ? std::to_string(o.scale) + " times"
                                       : "Largest whole size"});
  out.push_back({"Full screen", yes_no(o.fullscreen)});
  out.push_back({"Volume", std::to_string(o.volume) + "%"});
  out.push_back({"Sound", o.mute ? "Off" : "On"});
  out.push_back({"Reduced flashing", yes_no(o.reduce_flashing)});
  for (int a = 0; a < kActions; ++a) {
    std::string name = kActionSettings[a];
    name[0] = static_cast<char>(name[0] - 'a' + 'A');
    out.push_back({name + " key", names.action[a]});
  }
  for (int a = 0; a < kActions; ++a) {
    std::string name = kActionSettings[a];
    name[0] = static_cast<char>(name[0] - 'a' + 'A');
    const std::vector<std::string>& b =
        o.buttons[a].empty() ? default_buttons(static_cast<Action>(a))
                             : o.buttons[a];
    out.push_back({name + " button", joined(b)});
  }
  out.push_back({"Keys and buttons as the game has them", ""});
  out.push_back({"Done", ""});
  return out;
}

std::string OptionsScreen::help_line(const KeyNames& names) const {
  // A message goes before the capture prompt. press() clears the old one before it starts a
  // capture, so the prompt shows unless say() is called afterwards.
  if (!message_.empty()) return message_;
  const int a = static_cast<int>(capture_action_);
  switch (capture_) {
    case OptionsCapture::kKey:
      return std::string("Press the new key for ") + kActionSettings[a] +
             " (Escape keeps " + names.action[a] + ")";
    case OptionsCapture::kButton:
      return std::string("Press the new button for ") + kActionSettings[a] +
             " (Escape or Back keeps it)";
    case OptionsCapture::kNone:
      break;
  }
  return "Up, Down choose   Left, Right change   Return sets   Escape closes";
}

void draw_options(const TPixelBuffer& picture, const OptionsScreen& screen,
                  const KeyNames& names) {
  const TFontFace* word = BuiltinFace(15);
  const TFontFace* small = BuiltinFace(8);
  const std::string title = "Options";
  const std::vector<OptionsScreen::Line> lines = screen.lines(names);
  const std::string help = screen.help_line(names);
  // The fallback heights keep the layout usable when a font is missing.
  const int word_h = word != nullptr ? word->LineHeight() : 20;
  const int line_h = (small != nullptr ? small->LineHeight() : 11) + 3;
  int name_w = 0, value_w = 0;
  for (const auto& l : lines) {
    name_w = std::max(name_w, width_of(small, l.name));
    value_w = std::max(value_w, width_of(small, l.value));
  }
  const int gap = 24;
  int w = std::max(
      {name_w + gap + value_w, width_of(small, help), width_of(word, title)});
  const int bw = std::min(w + 32, picture.width);
  const int rows = static_cast<int>(lines.size());
  int shown = 0;
  for (int i = 0; i < rows; ++i) shown += screen.hidden(i) ? 0 : 1;
  // The heights add up in drawing order: margin, title, gap, visible rows, gap, help line, margin.
  // With the fallback heights and 10 visible rows that is 8 + 20 + 8 + 140 + 8 + 14 + 6 = 204.
  const int bh = std::min(8 + word_h + 8 + shown * line_h + 8 + line_h + 6,
                          picture.height);
  const int bx = (picture.width - bw) / 2;
  const int by = (picture.height - bh) / 2;
  fill(picture, bx, by, bw, bh, kBox);
  text_at(picture, word, title, bx + (bw - width_of(word, title)) / 2, by + 8,
          kInk);
  int y = by + 8 + word_h + 8;
  const int left = bx + 16;
  const int value_x = left + name_w + gap;
  for (int i = 0; i < rows; ++i) {
    if (screen.hidden(i)) continue;
    const bool chosen = i == screen.selected();
    // The bar is filled before the row's text, which would otherwise be covered.
    if (chosen) fill(picture, bx + 8, y - 1, bw - 16, line_h, kBar);
    const TColor ink = chosen ? kChosen : kInk;
    text_at(picture, small, lines[i].name, left, y, ink);
    // press() doesn't move the selection during a capture, so the selected row is the one being
    // set, and "..." stands in for its old value.
    const bool awaited = chosen && screen.capture() != OptionsCapture::kNone;
    text_at(picture, small, awaited ? "..." : lines[i].value, value_x, y,
            chosen ? kChosen : kDim);
    y += line_h;
  }
  y += 8;
  text_at(picture, small, help, bx + (bw - width_of(small, help)) / 2, y, kDim);
}

}  // namespace host
