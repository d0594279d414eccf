/*
 * Reduces the data files to one hex text and compares it with the one a recording carries.
 * data_hash reads each file whole and feeds it to a single SHA-256; recording_data_problem turns a
 * difference or an unreadable file into a message.
 */
#include "app/data_hash.h"

#include <cstdio>

#include "game/data_files.h"
#include "platform/file_system.h"
#include "platform/sha256.h"

namespace app {

namespace {

// The whole file; false when it cannot be opened or read (a folder opens but
// does not read).
bool read_whole(const std::filesystem::path& path, std::string& out) {
  std::FILE* f = platform::open_stream(platform::utf8_path(path), "rb");
  if (f == nullptr) return false;
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  // fread gives 0 at the end and on an error alike, so ferror decides, and it has to be asked
  // before the stream is closed.
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  return !failed;
}

}  // namespace

std::optional<std::string> data_hash(const std::filesystem::path& folder,
                                     std::string* unreadable) {
  platform::Sha256 hash;
  for (const char* name : game::kDataFiles) {
    std::string bytes;
    if (!read_whole(folder / name, bytes)) {
      if (unreadable != nullptr) *unreadable = name;
      return std::nullopt;
    }
    // Name and length mark where each file begins. Without them, bytes moved from the end of one
    // file to the start of the next would give the same hash.
    hash.update(std::string(name) + "\n" + std::to_string(bytes.size()) + "\n");
    hash.update(bytes);
  }
  return hash.finish_hex();
}

std::string recording_data_problem(const host::KeyScript& script,
                                   const std::filesystem::path& folder) {
  if (script.data_hash.empty()) return "";
  std::string unreadable;
  const std::optional<std::string> here = data_hash(folder, &unreadable);
  if (!here) {
    return "the recording was made on the data " + script.data_hash +
           ", and the data file " + unreadable +
           " here cannot be read to compare";
  }
  if (*here == script.data_hash) return "";
  return "the recording was made on other data (data " + script.data_hash +
         ", this data is " + *here + ")";
}

}  // namespace app
