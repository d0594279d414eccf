// Which folder the game reads its data files from. The game opens every file
// by its bare name, so the program changes into the chosen folder before
// the window is created.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace app {

// Where the installed data lies, relative to the folder of the executable.
std::filesystem::path installed_data_relative();

struct DataFolder {
  std::filesystem::path path;
  // How it was chosen: "--data", "SKARVEL_DATA", "the working folder",
  // "data/ in the working folder", "the installed data folder", or "the
  // working folder, as no data folder was found".
  std::string how;
};

// Chooses the folder, in this order: `from_command_line` if not empty; else
// `from_environment` if not empty; else `working` if it holds any of the
// nine files; else `working`/data if it holds all nine; else the installed
// folder next to `executable_folder`, if it holds any; else `working`.
DataFolder choose_data_folder(const std::string& from_command_line,
                              const std::string& from_environment,
                              const std::filesystem::path& working,
                              const std::filesystem::path& executable_folder);

// The data files that are not there (or cannot be opened) in `folder`.
std::vector<std::string> missing_data_files(
    const std::filesystem::path& folder);

// The folder of the running program (from /proc/self/exe, else from argv0
// when it names a path); empty when unknown.
std::filesystem::path executable_folder(const std::string& argv0);

// Chooses the folder and changes into it. When something is missing there,
// says on `err` which folder is used and which files are missing; the
// game's own error box follows at start-up. False (with the reason on
// `err`) when the folder cannot be entered at all.
bool enter_data_folder(const DataFolder& folder, std::ostream& err);

}  // namespace app
