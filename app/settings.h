// The player's settings file, $XDG_CONFIG_HOME/skarvel/skarvel.conf
// (~/.config/skarvel/skarvel.conf when the variable is not set). The game
// only reads it. Lines "key = value"; '#' starts a comment:
//
//   fullscreen = yes | no
//   scale = auto | fit | N        (N from 1 to 16)
//   mute = yes | no
//   reduce_flashing = yes | no
//   keep_scores = yes | no        (keep the hall of fame between runs)
//   key_up = A                    (keyboard keys by position, comma-separated:
//   key_down, key_back, key_forwards, key_fire, key_bomb)
//   button_up = dpup              (controller buttons, the same way:
//   button_down, button_back, button_forwards, button_fire, button_bomb)
//
// A line that is not understood gives one warning naming the line, and the
// setting keeps its default.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/window_options.h"

namespace app {

struct Settings {
  host::WindowOptions window;
  bool keep_scores = false;
};

// The settings file's path from the environment ($XDG_CONFIG_HOME, else
// $HOME/.config); empty when neither is set.
std::filesystem::path settings_path(
    const std::function<std::string(const char*)>& getenv);

// Reads the settings text; `where` names the file in the warnings, which are
// added to `warnings` one per bad line ("WHERE, line N: ...").
Settings parse_settings(const std::string& text, const std::string& where,
                        std::vector<std::string>& warnings);

// The most a settings file may hold.
constexpr std::size_t kMaxSettingsFile = 1 << 20;

// Reads the file at `path`. No file means the defaults, silently; a file
// that exists but cannot be read (a folder, a FIFO, a device) or holds more
// than kMaxSettingsFile gives one warning and the defaults. A byte-order
// mark at the start is passed over; a setting given twice warns, and the
// later line counts. Warnings quote at most 80 characters of a line, control
// bytes and escape codes as \xHH.
Settings read_settings(const std::filesystem::path& path,
                       std::vector<std::string>& warnings);

// The keyboard key names the settings accept (SDL's names for key
// positions, matched without regard to case), and the controller buttons.
bool known_key_name(const std::string& name, std::string& canonical);
bool known_button_name(const std::string& name, std::string& canonical);

}  // namespace app
