// The options screen both hosts show over the game's picture, drawn like
// "Paused" in the built-in font into a copy of the picture and never onto
// the game's surface. It holds a copy of the window's options and changes
// it one choice at a time: the size of the picture, full screen, the
// volume, the sound, reduced flashing, and each action's key and controller
// button, set by pressing the new one. The host applies the options after
// every change, at once, and keeps the settings it names.
#pragma once

#include <string>
#include <vector>

#include "host/window_options.h"
#include "platform/font.h"

namespace host {

// The rows of the screen, top to bottom.
enum class OptionsRow {
  kSize,
  kFullscreen,
  kVolume,
  kSound,
  kReduceFlashing,
  kKeyUp,                         // kKeyUp + action: that action's key
  kButtonUp = kKeyUp + kActions,  // kButtonUp + action: its button
  kDefaults = kButtonUp + kActions,
  kDone,
};
constexpr int kOptionsRows = static_cast<int>(OptionsRow::kDone) + 1;

// What the player does on the screen: the arrows (the d-pad), Return (the
// south button) and Escape (the east button).
enum class OptionsInput { kUp, kDown, kLeft, kRight, kChoose, kClose };

// What the screen waits for after Return on a key's or a button's row.
enum class OptionsCapture { kNone, kKey, kButton };

// The controller buttons of each action when the options bind none.
const std::vector<std::string>& default_buttons(Action a);
// A controller button's name as the screens write it ("dpup": "D-pad up").
std::string button_label(const std::string& name);
// An action's name on the screens: "up", "down", "back", "forwards", ...
const char* action_name(Action a);

class OptionsScreen {
 public:
  explicit OptionsScreen(const WindowOptions& options) : options_(options) {}

  const WindowOptions& options() const { return options_; }
  // The options as the host applies them (the full screen may change
  // outside the screen, by F11).
  WindowOptions& options() { return options_; }
  int selected() const { return selected_; }
  bool closed() const { return closed_; }
  OptionsCapture capture() const { return capture_; }
  // The action whose key or button is awaited.
  Action capture_action() const { return capture_action_; }

  // Handles one input. True when the options changed (apply them now);
  // the names of the settings that changed are added to changed().
  bool press(OptionsInput input);
  // The key or button pressed while one is awaited, by its settings name
  // (an SDL key position name, a controller button name): it becomes the
  // action's only one. True when the options changed.
  bool take_key(const std::string& name);
  bool take_button(const std::string& name);
  // Stops waiting with nothing changed (Escape while a key is awaited).
  void cancel_capture();

  // A row the host has no use for: never drawn nor chosen.
  void hide(OptionsRow row);
  bool hidden(int row) const { return hidden_[static_cast<std::size_t>(row)]; }

  // A line shown at the foot of the screen until the next input ("That key
  // is the window's own").
  void say(const std::string& line) { message_ = line; }
  const std::string& message() const { return message_; }

  // The settings changed since the last call, by their names in the
  // settings file ("volume", "key_up", ...), each once.
  std::vector<std::string> take_changed();

  // The rows as drawn: the name on the left and the value on the right,
  // keys by `names` (as the keyboard prints them).
  struct Line {
    std::string name, value;
  };
  std::vector<Line> lines(const KeyNames& names) const;
  // The help line at the foot: how to move and choose, or what is awaited.
  std::string help_line(const KeyNames& names) const;

 private:
  void changed(const std::string& setting);

  WindowOptions options_;
  int selected_ = 0;
  bool closed_ = false;
  OptionsCapture capture_ = OptionsCapture::kNone;
  Action capture_action_ = Action::kUp;
  std::string message_;
  std::vector<std::string> changed_;
  std::vector<bool> hidden_ = std::vector<bool>(kOptionsRows, false);
};

// The options screen in a black box in the middle of the 640 x 512 picture.
void draw_options(const platform::TPixelBuffer& picture,
                  const OptionsScreen& screen, const KeyNames& names);

}  // namespace host
