// The hash that names the game's data: a recording carries it (its `data`
// line), so that a replay on other pictures, sounds or landscape stops
// before it plays instead of playing a different game.
//
// It is the SHA-256 of the nine data files in the order the game reads them
// at start-up, each as its bare name, a line feed, its length in bytes in
// decimal, a line feed and then its bytes.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "host/key_script.h"

namespace app {

// The hash of the data files in `folder`; nothing, with `unreadable` set to
// the first file's name, when one of them cannot be read.
std::optional<std::string> data_hash(const std::filesystem::path& folder,
                                     std::string* unreadable = nullptr);

// Why `script` must not be replayed on the data in `folder`: it names other
// data (both hashes are in the message), or the data cannot be read to tell.
// Empty when it may play: it names this data, or names none.
std::string recording_data_problem(const host::KeyScript& script,
                                   const std::filesystem::path& folder);

}  // namespace app
