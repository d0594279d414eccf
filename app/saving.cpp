/*
 * Chooses folders and names for pictures and recordings, and writes each as a new file.
 * save_picture and save_recording both go through save_new_file, where an empty path means failure
 * and `why` holds the reason; they turn either result into a line for the window. Folder choice
 * runs from the platform's own folder through the XDG variables to the home folder, and an XDG or
 * HOME value that is not absolute counts as unset. The time is passed in by the caller, so names
 * depend on the arguments and the local time zone alone.
 */
#include "app/saving.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "app/file_ops.h"
#include "platform/file_reader.h"
#include "platform/file_system.h"
#include "platform/png.h"

namespace app {

namespace fs = std::filesystem;

namespace {

fs::path home_of(const Getenv& getenv) {
  const std::string home = getenv("HOME");
  return home.empty() || home[0] != '/' ? fs::path() : fs::path(home);
}

// XDG_PICTURES_DIR="$HOME/Pictures" in user-dirs.dirs: the folder, or empty.
fs::path user_dirs_pictures(const Getenv& getenv, const fs::path& home) {
  std::string config = getenv("XDG_CONFIG_HOME");
  fs::path dirs = !config.empty() && config[0] == '/'
                      ? fs::path(config) / "user-dirs.dirs"
                      : home / ".config" / "user-dirs.dirs";
  std::string text, why;
  // A file that is missing, unreadable or over 64 KiB is no error here: the empty result sends
  // pictures_folder on to its next choice.
  if (platform::read_regular_file(platform::utf8_path(dirs), 64 * 1024, text,
                                  why) != platform::FileRead::kRead) {
    return {};
  }
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const std::string key = "XDG_PICTURES_DIR=\"";
    // The key must start the line, so commented or indented entries are passed over. The first
    // line that matches decides, even if its value turns out unusable.
    if (line.compare(0, key.size(), key) != 0) continue;
    const std::size_t end = line.find('"', key.size());
    if (end == std::string::npos) return {};
    std::string value = line.substr(key.size(), end - key.size());
    // With home /home/player, "$HOME/Pictures" loses its first five characters and becomes
    // /home/player/Pictures. No other variable is expanded, so a value starting with one fails the
    // test for a leading slash below.
    if (value.compare(0, 5, "$HOME") == 0) {
      value = platform::utf8_path(home) + value.substr(5);
    }
    if (value.empty() || value[0] != '/') return {};
    return value;
  }
  return {};
}

// The text takes 17 characters and a terminator, well within the buffer. It is exact to the
// second, so two saves in one second get the same stamp and save_new_file has to number the later
// one.
std::string stamp(std::time_t when) {
  const std::tm local = platform::local_time(when);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d-%H%M%S", &local);
  return buf;
}

// A path as the player knows it, the home folder as "~".
std::string shown_path(const fs::path& p, const Getenv& getenv) {
  const std::string home = platform::utf8_path(home_of(getenv));
  const std::string s = platform::utf8_path(p);
  // The slash is part of the comparison, so that with home /home/player a path under /home/player2
  // is not shortened. /home/player/Pictures/a.png becomes ~/Pictures/a.png.
  if (!home.empty() && s.compare(0, home.size() + 1, home + "/") == 0) {
    // Appended, not "~" + ...: g++ 12 warns wrongly of an overlap there.
    std::string shown = "~";
    shown += s.substr(home.size());
    return shown;
  }
  return s;
}

}  // namespace

fs::path pictures_folder(const Getenv& getenv) {
  // Windows' own Pictures folder.
  if (fs::path shown = platform::user_pictures_folder(); !shown.empty()) {
    return shown;
  }
  const std::string set = getenv("XDG_PICTURES_DIR");
  if (!set.empty() && set[0] == '/') return set;
  const fs::path home = home_of(getenv);
  if (home.empty()) return {};
  if (fs::path named = user_dirs_pictures(getenv, home); !named.empty()) {
    return named;
  }
  std::error_code ec;
  // An error while looking counts as no folder, and the home folder is used.
  if (fs::is_directory(home / "Pictures", ec)) return home / "Pictures";
  return home;
}

fs::path recordings_folder(const Getenv& getenv) {
  // Windows keeps them with the game's other files of the player's.
  const fs::path roaming = platform::app_data_folder();
  if (!roaming.empty()) return roaming / "Skarvel" / "recordings";
  const std::string data = getenv("XDG_DATA_HOME");
  if (!data.empty() && data[0] == '/') {
    return fs::path(data) / "skarvel" / "recordings";
  }
  const fs::path home = home_of(getenv);
  if (home.empty()) return {};
  return home / ".local" / "share" / "skarvel" / "recordings";
}

std::string picture_name(std::time_t when) {
  return "skarvel-" + stamp(when) + ".png";
}

std::string recording_name(std::time_t when, std::int64_t score) {
  return "skarvel-" + stamp(when) + "-score-" + std::to_string(score) + ".keys";
}

fs::path save_new_file(const fs::path& folder, const std::string& name,
                       const std::string& bytes, std::string& why) {
  if (folder.empty()) {
    why = "there is no home folder (HOME is not set)";
    return {};
  }
  std::error_code ec;
  // A failure here is not tested: the write below then fails and gives the reason.
  fs::create_directories(folder, ec);
  const fs::path base(name);
  // Tries 99 names at most: a.png first, then a-2.png up to a-99.png.
  for (int n = 1; n < 100; ++n) {
    const fs::path path =
        folder / (n == 1 ? name
                         : base.stem().string() + "-" + std::to_string(n) +
                               base.extension().string());
    // Taken: the next name. The file is made whole under a name of its own
    // and then renamed into place; one made meanwhile by another save is
    // not written over, as the link below fails where the name is taken.
    if (fs::exists(fs::symlink_status(path, ec))) continue;
    // The temporary file lies in the target folder because a hard link cannot cross file systems.
    const fs::path temp = folder / ("." + name + ".part");
    if (!write_atomically(system_file_ops(), temp, bytes, why)) {
      why = "cannot write in " + platform::utf8_path(folder) + ": " + why;
      return {};
    }
    // Linking fails with EEXIST if the name was taken since the check above, where a rename could
    // replace the other file. Once linked, the contents have two names, and removing the temporary
    // one leaves the final one whole.
    if (platform::link_file(platform::utf8_path(temp),
                            platform::utf8_path(path)) == 0) {
      platform::remove_file(platform::utf8_path(temp));
      return path;
    }
    // errno is copied first because removing the file may change it. On EEXIST the loop goes on
    // and writes the bytes afresh for the next number; another error would not be cured by a new
    // name, so it ends the save.
    const int err = errno;
    platform::remove_file(platform::utf8_path(temp));
    if (err != EEXIST) {
      why = "cannot write " + platform::utf8_path(path) + ": " +
            std::strerror(err);
      return {};
    }
  }
  why = "too many files of that name in " + platform::utf8_path(folder);
  return {};
}

std::string save_picture(const std::uint32_t* pixels, int width, int height,
                         const Getenv& getenv, std::time_t when) {
  const std::vector<std::uint8_t> png =
      platform::encode_png(pixels, width, height, width);
  std::string why;
  const fs::path saved =
      save_new_file(pictures_folder(getenv), picture_name(when),
                    std::string(png.begin(), png.end()), why);
  if (saved.empty()) return "The picture was not saved: " + why;
  return "Picture saved: " + shown_path(saved, getenv);
}

std::string save_recording(const std::string& text, std::int64_t score,
                           const Getenv& getenv, std::time_t when) {
  std::string why;
  const fs::path saved = save_new_file(recordings_folder(getenv),
                                       recording_name(when, score), text, why);
  if (saved.empty()) return "The recording was not saved: " + why;
  return "Recording saved: " + shown_path(saved, getenv);
}

}  // namespace app
