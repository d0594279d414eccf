// The command line of the game:
//
//   skarvel [--data DIR] [--fullscreen | --windowed] [--scale N | --fit]
//           [--mute] [--reduce-flashing] [--record FILE] [--replay FILE]
//           [--help] [--version]
//
// Options with a value also take the form --option=VALUE.
#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "host/window_options.h"

namespace app {

struct CommandLine {
  std::string data_dir;  // --data; empty: the data folder is looked for
  // The window as asked for. Parsing changes only what the command line
  // names, so choices already in here (from the settings file) stand
  // unless overridden.
  host::WindowOptions window;
  std::string record_file;  // --record; empty: nothing is recorded
  std::string replay_file;  // --replay; empty: the player plays
  bool help = false;
  bool version = false;
};

// The largest whole-number scale --scale accepts.
inline constexpr int kMaxScale = host::kMaxScale;

// The usage line(s), without a trailing blank line.
extern const char* const kUsage;

// What --help prints: the usage, what each option does and the keys, named
// as `keys` says.
std::string help_text(const host::KeyNames& keys = {});
// What --version prints: "Skarvel 2002" and the version, one line.
std::string version_text();

// Reads the arguments (without the program's name) over `into`. False with
// `error` saying what is wrong for anything that is not a valid command
// line: an unknown option, a missing or malformed value, or two options
// that exclude each other.
bool parse_command_line(const std::vector<std::string>& args, CommandLine& into,
                        std::string& error);

// Parses and handles what ends the program at once: --help and --version
// print to `out` and give 0; a bad command line prints the problem and the
// usage to `err` and gives 2. Nothing (the game goes on) otherwise.
// `key_names`, when given, names the keys for --help as the keyboard
// prints them.
std::optional<int> handle_command_line(
    const std::vector<std::string>& args, CommandLine& into, std::ostream& out,
    std::ostream& err, const std::function<host::KeyNames()>& key_names = {});

}  // namespace app
