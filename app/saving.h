// What the window saves for the player on request: the game's picture as a
// PNG file in the XDG pictures folder (F12), and the recording of the games
// played in the XDG data folder, named by the date and the score (after a
// game). Each file is written whole under a new name, never over another.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>

namespace app {

using Getenv = std::function<std::string(const char*)>;

// The pictures folder: $XDG_PICTURES_DIR, else the one user-dirs.dirs in
// the settings folder names ("$HOME/Pictures"), else ~/Pictures where it
// exists, else the home folder; empty without a home.
std::filesystem::path pictures_folder(const Getenv& getenv);
// Where saved recordings go: $XDG_DATA_HOME/skarvel/recordings
// (~/.local/share/skarvel/recordings); empty without a home.
std::filesystem::path recordings_folder(const Getenv& getenv);

// The names: "skarvel-2027-01-03-185500.png" and
// "skarvel-2027-01-03-185500-score-1230.keys", local time.
std::string picture_name(std::time_t when);
std::string recording_name(std::time_t when, std::int64_t score);

// Writes `bytes` as a new file `name` in `folder` (made where missing),
// "-2", "-3", ... before the extension where the name is taken. The path
// written, or empty with `why`.
std::filesystem::path save_new_file(const std::filesystem::path& folder,
                                    const std::string& name,
                                    const std::string& bytes, std::string& why);

// F12: the picture saved; what the window says ("Picture saved: PATH").
std::string save_picture(const std::uint32_t* pixels, int width, int height,
                         const Getenv& getenv, std::time_t when);
// The recording key: `text` saved; what the window says.
std::string save_recording(const std::string& text, std::int64_t score,
                           const Getenv& getenv, std::time_t when);

}  // namespace app
