/*
 * Finds the data folder, makes it the working folder and reports the files missing from it.
 * executable_folder supplies one of the candidates for choose_data_folder, and enter_data_folder
 * takes the result. The candidates are examined with error codes, so one that cannot be read
 * counts as not holding the files instead of throwing. Relative paths depend on the working
 * folder, so choosing has to come before entering.
 */
#include "app/data_folder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <system_error>

#include "game/data_files.h"
#include "platform/file_system.h"

// Set by the build from the install folders; the usual layout otherwise.
#ifndef SKARVEL_DATA_FROM_BIN
#define SKARVEL_DATA_FROM_BIN "../share/skarvel"
#endif

namespace app {

namespace fs = std::filesystem;

fs::path installed_data_relative() { return fs::path(SKARVEL_DATA_FROM_BIN); }

namespace {

bool holds_any(const fs::path& folder) {
  std::error_code ec;
  for (const char* name : game::kDataFiles) {
    if (fs::is_regular_file(folder / name, ec)) return true;
  }
  return false;
}

bool holds_all(const fs::path& folder) {
  std::error_code ec;
  for (const char* name : game::kDataFiles) {
    if (!fs::is_regular_file(folder / name, ec)) return false;
  }
  return true;
}

}  // namespace

DataFolder choose_data_folder(const std::string& from_command_line,
                              const std::string& from_environment,
                              const fs::path& working,
                              const fs::path& executable_folder) {
  // A folder named outright is taken without a look inside, so a mistake in it is reported by
  // enter_data_folder and not hidden by falling back to another folder.
  if (!from_command_line.empty()) {
    return {platform::path_from_utf8(from_command_line), "--data"};
  }
  if (!from_environment.empty()) {
    return {platform::path_from_utf8(from_environment), "SKARVEL_DATA"};
  }
  if (holds_any(working)) return {working, "the working folder"};
  // The source tree's root, where the game is built and tried.
  if (holds_all(working / "data")) {
    return {working / "data", "data/ in the working folder"};
  }
  if (!executable_folder.empty()) {
    // Worked out on the text alone: /opt/game/bin with ../share/skarvel gives
    // /opt/game/share/skarvel.
    const fs::path installed =
        (executable_folder / installed_data_relative()).lexically_normal();
    if (holds_any(installed)) return {installed, "the installed data folder"};
  }
  return {working, "the working folder, as no data folder was found"};
}

std::vector<std::string> missing_data_files(const fs::path& folder) {
  std::vector<std::string> missing;
  for (const char* name : game::kDataFiles) {
    std::error_code ec;
    const fs::path file = folder / name;
    // On some systems fopen opens a folder for reading, so a folder under a data file's name is
    // ruled out first. Opening the file also finds one without read permission.
    std::FILE* f = fs::is_directory(file, ec)
                       ? nullptr
                       : platform::open_stream(platform::utf8_path(file), "rb");
    if (f == nullptr) {
      missing.push_back(name);
    } else {
      std::fclose(f);
    }
  }
  return missing;
}

fs::path executable_folder(const std::string& argv0) {
  std::error_code ec;
  fs::path self = platform::running_program();
  // A bare argv0 was looked up through PATH and does not tell the folder. A relative one is
  // resolved against the working folder, so this has to run before that changes.
  if (self.empty() && argv0.find('/') != std::string::npos) {
    self = fs::canonical(platform::path_from_utf8(argv0), ec);
  }
  if (ec || self.empty()) return {};
  return self.parent_path();
}

bool enter_data_folder(const DataFolder& folder, std::ostream& err) {
  std::error_code ec;
  // Made absolute before the change of folder; afterwards a relative "data" would be resolved
  // inside itself.
  fs::path shown = fs::absolute(folder.path, ec);
  if (ec) shown = folder.path;
  fs::current_path(folder.path, ec);
  if (ec) {
    err << "skarvel: cannot use the data folder '"
        << platform::utf8_path(folder.path) << "' (" << folder.how
        << "): " << ec.message() << "\n";
    return false;
  }
  // "." is the chosen folder by now. Missing files are reported but do not make the result false.
  const std::vector<std::string> missing = missing_data_files(".");
  if (!missing.empty()) {
    err << "skarvel: the data folder "
        << platform::utf8_path(shown.lexically_normal()) << " (" << folder.how
        << ") lacks";
    for (std::size_t k = 0; k < missing.size(); ++k) {
      err << (k == 0 ? " " : ", ") << missing[k];
    }
    err << "\n";
  }
  return true;
}

}  // namespace app
