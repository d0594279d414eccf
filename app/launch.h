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
};

// Reads the command line and the settings file (its warnings go to `err`),
// chooses the data folder and changes into it. Returns the exit code when
// the program ends here: 0 after --help or --version, 2 for a bad command
// line or a --data folder that cannot be entered, 1 for a SKARVEL_DATA
// folder that cannot be entered. Nothing when the game goes on.
std::optional<int> prepare_launch(const std::vector<std::string>& args,
                                  const Environment& env, Launch& launch,
                                  std::ostream& out, std::ostream& err);

// With kept scores: reads the kept table into the form and has every new
// entry written. Without: nothing. The returned object must outlive the
// form's use of it.
std::unique_ptr<KeptScores> keep_scores(const Launch& launch,
                                        game::TForm1& form, std::ostream& err);

// Marks in the recording where each game that the player starts begins and
// ends.
void mark_games(game::TForm1& form, host::RecordingHost& recorder);

// Starts the recorded games one after another, as Return on `start` would,
// and stops where the recording was cut short.
void play_recorded_games(game::TForm1& form, host::ReplayHost& replay);

}  // namespace app
