// Everything that happens before the main window is created: the command
// line, the settings file, the data folder, and which files the run keeps
// or records.
#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/command_line.h"
#include "app/data_folder.h"
#include "app/kept_scores.h"
#include "app/settings.h"
#include "host/recording_host.h"

namespace app {

// What the start-up reads from the process around it.
struct Environment {
  // The value of an environment variable; empty when it is not set.
  std::function<std::string(const char*)> getenv;
  std::filesystem::path working;            // the working folder at start
  std::filesystem::path executable_folder;  // empty when unknown
  // The keys as the keyboard's layout prints them, for --help; empty: the
  // names of the keys by their place.
  std::function<host::KeyNames()> key_names;
};

// The environment of this process.
Environment process_environment(const std::string& argv0);

struct Launch {
  // The command line over the settings: its window options are the ones to
  // use; the record and replay files are absolute.
  CommandLine command_line;
  Settings settings;
  DataFolder data;
  // Where the hall of fame is kept; empty when the scores are not kept.
  std::filesystem::path kept_scores;
  // The settings file, which the options screen writes; empty when neither
  // XDG_CONFIG_HOME nor HOME is set.
  std::filesystem::path settings_file;
  // No settings file yet: the title says that the game flashes.
  bool first_start = false;
};

// Reads the command line and the settings file (its warnings go to `err`),
// chooses the data folder and changes into it. Returns the exit code when
// the program ends here: 0 after --help or --version, 2 for a bad command
// line, a --data folder that cannot be entered or a recording that would
// write over a file the game uses (or over anything but a regular file),
// 1 for a SKARVEL_DATA
// folder that cannot be entered. Nothing when the game goes on.
std::optional<int> prepare_launch(const std::vector<std::string>& args,
                                  const Environment& env, Launch& launch,
                                  std::ostream& out, std::ostream& err);

// Why the game will not record to `file`, or empty when it may: a file
// that exists and is not a regular file (a folder, a FIFO, a device), or
// one of `in_use` (each with what it is: "the data file scape.txt in use",
// ...), however named.
std::string why_not_record_to(
    const std::filesystem::path& file,
    const std::vector<std::pair<std::filesystem::path, std::string>>& in_use);

// With kept scores: reads the kept table into the form and has every place
// earned written as its prompt opens (`keeper` is the host the form was
// made on) and every new entry as it is named. Both must outlive the form's
// use of them.
void keep_scores(KeptScores& kept, KeptPlaceHost& keeper, game::TForm1& form);

// Marks in the recording where each game that the player starts begins and
// ends.
void mark_games(game::TForm1& form, host::RecordingHost& recorder);

// Starts the recorded games one after another, as Return on `start` would,
// and stops where the recording was cut short. True when it stopped there,
// in the middle of a game: the window then keeps that game's picture, and
// says why it stands still (kRecordingStopsHere).
bool play_recorded_games(game::TForm1& form, host::ReplayHost& replay);

// Said over the picture of a replay that stopped where its recording did.
inline constexpr const char* kRecordingStopsHere =
    "The recording stops here: its game was not played to the end";

// Said over the picture of a replay whose recording holds no answer for a
// prompt of the table: the name was filled in for it, never asked of the
// one watching.
inline constexpr const char* kRecordingHasNoName =
    "The recording has no name for the table: none is asked";
inline constexpr const char* kRecordingHasNoNameBoards =
    "The recording has no name for the table: the board's is shown";

// Said over the picture of a replay whose recording was not finished (cut
// short by a kill or a full disk), from the frame its keys end in.
inline constexpr const char* kRecordingUnfinished =
    "The recording was not finished: its keys end here and are held on";

}  // namespace app
