/*
 * Turns the argument list into a CommandLine and answers --help and --version. handle_command_line
 * parses the whole line first, so a bad line is reported even when it also holds --help. Options
 * that are also settings go through a table to apply_setting; the others are handled in the
 * parsing loop itself. The window in `into` is changed option by option, so values from the
 * settings file have to be in it before parsing, and after a failed parse it may hold part of the
 * line.
 */
#include "app/command_line.h"

#include <algorithm>
#include <ostream>
#include <set>
#include <utility>

#include "app/arguments.h"
#include "app/settings.h"
#include "app/version.h"
#include "host/key_script.h"

namespace app {

const char* const kUsage =
    "usage: skarvel [--data DIR] [--fullscreen | --windowed] "
    "[--scale N | --fit]\n"
    "               [--mute] [--reduce-flashing] [--record FILE] "
    "[--replay FILE]\n"
    "               [--help] [--version]";

std::string help_text(const host::KeyNames& keys) {
  std::string s = kUsage;
  s += "\n\n"
       "Options:\n"
       "  --data DIR         read the game's data files from DIR\n"
       "  --fullscreen       start in full screen\n"
       "  --windowed         start in a window (over the settings file)\n"
       "  --scale N          show the picture N times its size (1 to " +
       std::to_string(kMaxScale) +
       ")\n"
       "  --fit              scale the picture to fill the window, sharply\n"
       "  --mute             no sound\n"
       "  --reduce-flashing  show the red flashing of a crash less often\n"
       "  --record FILE      write the game as played to FILE\n"
       "  --replay FILE      play a recorded game back\n"
       "  --help             show this help and stop\n"
       "  --version          show the version and stop\n"
       "\n"
       "Keys (as your keyboard prints them):\n";
  // The indices into keys.action have a fixed meaning: 0 to 3 are the directions, 4 fires and 5
  // bombs. Whoever fills KeyNames has to keep to it, or the help names the wrong keys.
  const std::pair<std::string, std::string> rows[] = {
      {keys.action[4],
       "start a game; in play, fire (the shot leaves on "
       "release)"},
      {keys.action[0], "up"},
      {keys.action[1], "down"},
      {keys.action[2], "back"},
      {keys.action[3], "forwards"},
      {keys.action[5], "bomb (dropped on release)"},
      {"F11, Alt+Return", "full screen on and off"},
      {"P, Pause, Escape", "pause and go on"},
      {"M", "sound off and on"},
      {keys.quieter + ", " + keys.louder, "volume down and up"},
      {keys.options, "the options screen (size, sound, flashing, keys)"},
      {"F12", "save the game's picture"},
      {keys.save_recording.empty() ? std::string("S") : keys.save_recording,
       "after a game: save its recording"},
  };
  // Columns by characters: a layout may print a key as a letter beyond
  // ASCII.
  auto chars = [](const std::string& t) {
    // Counts the bytes that do not continue a UTF-8 character; those that do have the form
    // 10xxxxxx. A two-byte letter such as C3 96 has one of each, so it counts as one column.
    return static_cast<std::size_t>(std::count_if(
        t.begin(), t.end(),
        [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
  };
  // The widest key sets the column, and each row is padded to it plus two spaces. With "P, Pause,
  // Escape" (16) as the widest, "M" gets 16 - 1 + 2 = 17 spaces. The width is never below a row's
  // own, so the unsigned subtraction cannot wrap.
  std::size_t width = 0;
  for (const auto& [key, what] : rows) width = std::max(width, chars(key));
  for (const auto& [key, what] : rows) {
    s += "  " + key + std::string(width - chars(key) + 2, ' ') + what + "\n";
  }
  s += "The six keys of the game and the volume keys count by their place on\n"
       "the keyboard.\n"
       "A game controller steers with the left stick or the pad, fires with\n"
       "the bottom button and bombs with the right and left ones; Start\n"
       "starts a game, and pauses and goes on in play. In the name prompt the\n"
       "pad's up and down change the letter, left and right move along, the\n"
       "bottom button is OK and the right one Cancel.\n"
       "\n"
       "Settings are read from $XDG_CONFIG_HOME/skarvel/skarvel.conf\n"
       "(~/.config/skarvel/skarvel.conf); the command line wins over them.\n"
       "One \"name = value\" a line, several keys or buttons separated by\n"
       "commas:\n";
  s += settings_help();
  return s;
}

std::string version_text() {
  return std::string(kProgramName) + " " + kVersion + "\n";
}

namespace {

// The options that are also settings, read as the settings file reads them:
// the setting each sets and the value it gives it (null: the option's own
// value, as the file would write it).
struct SettingOption {
  const char* option;
  const char* setting;
  const char* value;
};
constexpr SettingOption kSettingOptions[] = {
    {"--fullscreen", "fullscreen", "yes"},
    {"--windowed", "fullscreen", "no"},
    {"--scale", "scale", nullptr},
    {"--fit", "scale", "fit"},
    {"--mute", "mute", "yes"},
    {"--reduce-flashing", "reduce_flashing", "yes"},
};

// Pairs of options of which one excludes the other.
constexpr std::pair<const char*, const char*> kExclusive[] = {
    {"--fullscreen", "--windowed"},
    {"--scale", "--fit"},
    {"--record", "--replay"},
};

}  // namespace

bool parse_command_line(const std::vector<std::string>& args, CommandLine& into,
                        std::string& error) {
  std::set<std::string> given;
  ArgumentReader reader(args);
  while (reader.next()) {
    // A reference into the reader: value() leaves the name alone, so it holds until the loop moves
    // on.
    const std::string& opt = reader.option();
    const SettingOption* setting = nullptr;
    for (const SettingOption& s : kSettingOptions) {
      if (opt == s.option) setting = &s;
    }
    // No name is in both lists, so at most one of `setting` and `path` is set. With neither,
    // --help and --version alone get past the checks below.
    std::string* path = opt == "--data"     ? &into.data_dir
                        : opt == "--record" ? &into.record_file
                        : opt == "--replay" ? &into.replay_file
                                            : nullptr;
    std::optional<std::string> value;
    // The other options must not call value(), which would swallow the next argument: in "--mute
    // --fit" the --fit would be lost.
    if (path != nullptr || (setting != nullptr && setting->value == nullptr)) {
      value = reader.value();
      // Both "--data=" and a "--data" at the end of the line stop here.
      if (!value || value->empty()) {
        error = opt + " needs a value";
        return false;
      }
      if (path != nullptr) *path = *value;
    } else if (reader.has_inline_value() ||
               (setting == nullptr && opt != "--help" && opt != "--version")) {
      // "--mute=yes" also ends here, quoted whole, as an option without a value is refused in the
      // inline form. "-x" is called an unknown option, "x" an unexpected argument.
      error = opt.rfind("-", 0) == 0 || reader.has_inline_value()
                  ? "unknown option '" + reader.argument() + "'"
                  : "unexpected argument '" + opt + "'";
      return false;
    }
    if (setting != nullptr) {
      // The window passes through a scratch Settings, so the one setting is applied on top of what
      // was chosen so far, and a refused value leaves into.window as it was.
      Settings s;
      s.window = into.window;
      const std::string why =
          apply_setting(setting->setting,
                        setting->value != nullptr ? setting->value : *value, s);
      if (!why.empty()) {
        // The message has to begin with the setting's name, which is cut off and replaced by the
        // option as typed: "scale ..." becomes "--fit ..." for --fit. A message shorter than the
        // name would make substr throw.
        error = opt + why.substr(std::string(setting->setting).size());
        return false;
      }
      into.window = s.window;
    }
    into.help = into.help || opt == "--help";
    into.version = into.version || opt == "--version";
    given.insert(opt);
  }
  // Checked after the loop, so the order on the line does not matter. The same option given twice
  // is no conflict; the later value stands.
  for (const auto& [a, b] : kExclusive) {
    if (given.count(a) != 0 && given.count(b) != 0) {
      error = std::string(a) + " and " + b + " exclude each other";
      return false;
    }
  }
  return true;
}

std::optional<int> handle_command_line(
    const std::vector<std::string>& args, CommandLine& into, std::ostream& out,
    std::ostream& err, const std::function<host::KeyNames()>& key_names) {
  std::string error;
  if (!parse_command_line(args, into, error)) {
    err << "skarvel: " << error << "\n" << kUsage << "\n";
    return 2;
  }
  if (into.help) {
    // The key names are asked for here alone, when they are needed, and an empty function gives
    // the default ones. --help wins over --version.
    out << help_text(key_names ? key_names() : host::KeyNames{});
    return 0;
  }
  if (into.version) {
    out << version_text();
    return 0;
  }
  return std::nullopt;
}

}  // namespace app
