/*
 * Turns the program's arguments into a CommandLine and prints the help, version and usage texts.
 * handle_command_line is the way in: it runs parse_command_line over a CommandLine that may
 * already hold choices from the settings file, then either prints and returns an exit code or
 * returns nothing so that the game goes on. help_text starts from the same kUsage that a bad
 * command line prints, and names kMaxScale, the limit the parser enforces.
 */
#include "app/command_line.h"

#include <algorithm>
#include <ostream>
#include <utility>

#include "app/settings.h"
#include "app/version.h"
#include "host/key_script.h"
#include "platform/numbers.h"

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
  // The meaning of each place in `action` is fixed here: 0 to 3 are up, down, back and forwards, 4
  // is fire and 5 is the bomb. Code that fills a KeyNames must keep to this, or the help names the
  // wrong keys.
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
  };
  // Columns by characters: a layout may print a key as a letter beyond
  // ASCII.
  auto chars = [](const std::string& t) {
    // In UTF-8 the bytes after a character's first have the form 10xxxxxx and are skipped. An O
    // with two dots is the bytes C3 96; 96 & C0 is 80, so it counts as one.
    return static_cast<std::size_t>(std::count_if(
        t.begin(), t.end(),
        [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
  };
  std::size_t width = 0;
  for (const auto& [key, what] : rows) width = std::max(width, chars(key));
  for (const auto& [key, what] : rows) {
    // The gap is at least two spaces. If "P, Pause, Escape" is the longest key at 16 characters,
    // the key "W" gets 16 - 1 + 2 = 17 spaces.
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

bool parse_command_line(const std::vector<std::string>& args, CommandLine& into,
                        std::string& error) {
  // These record what the arguments themselves named, which `into` cannot tell from a setting it
  // already held. Full screen from the settings file with --windowed on the command line is thus
  // an override, not a conflict.
  bool fullscreen = false, windowed = false, scale = false, fit = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string opt = args[i];
    std::optional<std::string> inline_value;
    if (opt.rfind("--", 0) == 0) {
      // Cut at the first '=' only, so "--data=a=b" gives the value "a=b".
      if (auto eq = opt.find('='); eq != std::string::npos) {
        inline_value = opt.substr(eq + 1);
        opt.erase(eq);
      }
    }

    if (opt == "--data" || opt == "--scale" || opt == "--record" ||
        opt == "--replay") {
      std::string value;
      if (inline_value) {
        value = *inline_value;
      } else if (i + 1 < args.size()) {
        // The next argument is used up whatever it looks like: after "--data", even "--mute" is
        // taken as the folder.
        value = args[++i];
      } else {
        error = opt + " needs a value";
        return false;
      }
      if (value.empty()) {
        error = opt + " needs a value";
        return false;
      }
      if (opt == "--data") {
        into.data_dir = value;
      } else if (opt == "--record") {
        into.record_file = value;
      } else if (opt == "--replay") {
        into.replay_file = value;
      } else {
        std::optional<std::int64_t> n = platform::parse_count(value, kMaxScale);
        if (!n || *n < 1) {
          error = "--scale takes a whole number from 1 to " +
                  std::to_string(kMaxScale) + ", not '" + value + "'";
          return false;
        }
        // --scale and --fit each reset the other's field, so the one given replaces both choices
        // of the settings file.
        into.window.scale = static_cast<int>(*n);
        into.window.fit = false;
        scale = true;
      }
      continue;
    }

    // Options that take a value have been dealt with above, so "--mute=1" is refused here. `opt`
    // has lost its "=1" by now, which is why the message quotes args[i].
    if (inline_value) {
      error = "unknown option '" + args[i] + "'";
      return false;
    }
    if (opt == "--fullscreen") {
      into.window.fullscreen = true;
      fullscreen = true;
    } else if (opt == "--windowed") {
      into.window.fullscreen = false;
      windowed = true;
    } else if (opt == "--fit") {
      into.window.fit = true;
      into.window.scale = 0;
      fit = true;
    } else if (opt == "--mute") {
      into.window.mute = true;
    } else if (opt == "--reduce-flashing") {
      into.window.reduce_flashing = true;
    } else if (opt == "--help") {
      into.help = true;
    } else if (opt == "--version") {
      into.version = true;
    } else if (opt.rfind("-", 0) == 0) {
      error = "unknown option '" + opt + "'";
      return false;
    } else {
      error = "unexpected argument '" + opt + "'";
      return false;
    }
  }
  // Checked after the loop, so the order of the options does not matter. By this point `into` has
  // been changed, and it stays so when false is returned.
  if (fullscreen && windowed) {
    error = "--fullscreen and --windowed exclude each other";
    return false;
  }
  if (scale && fit) {
    error = "--scale and --fit exclude each other";
    return false;
  }
  // Tested on `into` itself, so a file name that was there before parsing counts too.
  if (!into.record_file.empty() && !into.replay_file.empty()) {
    error = "--record and --replay exclude each other";
    return false;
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
  // Reached only when every argument was valid, so "--help --bogus" is still an error. With both
  // --help and --version only the help is printed.
  if (into.help) {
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
