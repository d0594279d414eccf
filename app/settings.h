// The player's settings file, $XDG_CONFIG_HOME/skarvel/skarvel.conf
// (~/.config/skarvel/skarvel.conf when the variable is not set). The game
// reads it at start and writes back what the player chooses on the options
// screen (save_settings), every other line as it was. Lines "name = value"; '#'
// starts a comment. The settings there are may be are those of setting_table():
// each with its name, what it takes, where its value goes and its default.
//
// A line that is not understood gives one warning naming the line, and the
// setting keeps its default.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "host/window_options.h"

namespace app {

struct Settings {
  host::WindowOptions window;
  // The hall of fame is kept unless the settings say no.
  bool keep_scores = true;
  // Whether there was a settings file to read (the first start has none).
  bool found = false;
};

// What a setting takes.
enum class SettingKind {
  kYesNo,    // yes or no (true or false, on or off, 1 or 0 too)
  kScale,    // auto, fit or a whole number from 1 to kMaxScale
  kPercent,  // a whole number from 0 to 100
  kKeys,     // keyboard keys by their place, separated by commas
  kButtons,  // controller buttons, separated by commas
};

// Where a setting's value goes in the settings: a flag (kYesNo), a number
// (kPercent), the window's scale and fit together (kScale), or an action's
// keys or buttons (kKeys, kButtons).
using SettingPlace =
    std::variant<bool*, int*, host::WindowOptions*, std::vector<std::string>*>;

// One setting a file may hold.
struct SettingInfo {
  const char* name;  // as the file writes it, in lower case
  SettingKind kind;
  SettingPlace (*place)(Settings&);
  const char* default_value;  // as the file writes it
};

// Every setting, in the order the example file and --help list them. The
// parser, --help's list and the check of the example file all read it.
const std::vector<SettingInfo>& setting_table();

// Gives the setting `name` (one of setting_table()'s) the value `value` as
// the settings file would; empty, or why it cannot be in the file's words
// ("scale takes auto, fit or ..."), and `s` is left as it was. The command
// line reads the options that are also settings through it.
std::string apply_setting(const std::string& name, const std::string& value,
                          Settings& s);

// What a kind of setting takes, in words ("yes or no").
std::string setting_values(SettingKind kind);

// The list of settings --help prints: a line each with its name, what it
// takes and its default.
std::string settings_help();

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

// A setting's value in `s` as the file writes it ("yes", "fit", "Up, W").
std::string setting_text(const SettingInfo& setting, const Settings& s);

// The settings text `old_text` with each setting of `changed` (by name) as
// `s` has it: the last line that gives it rewritten in place, its comment
// kept; one not given yet added at the end. Every other line (comments,
// blank lines, lines the game does not understand) stays as it was.
std::string updated_settings_text(const std::string& old_text,
                                  const Settings& s,
                                  const std::vector<std::string>& changed);

// Writes the settings of `changed` as `s` has them into the file at `path`
// (updated_settings_text over what the file holds now, so that what the
// player wrote there meanwhile stays), through a new file renamed over the
// old one, so that a crash never leaves half a file; a link is followed to
// the file it names, its folders made where missing. A file that cannot be
// read, or one bigger than kMaxSettingsFile, is left as it is. False with
// `why` when nothing was written.
bool save_settings(const std::filesystem::path& path, const Settings& s,
                   const std::vector<std::string>& changed, std::string& why);

// The keyboard key names the settings accept (SDL's names for key
// positions, matched without regard to case), and the controller buttons.
bool known_key_name(const std::string& name, std::string& canonical);
bool known_button_name(const std::string& name, std::string& canonical);

}  // namespace app
