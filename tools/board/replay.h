// A submitted recording replayed in the game itself, on the headless host:
// what each of its finished games gave. The board takes nothing else from a
// submission: no score, name or result of the client's own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/board/store.h"

namespace board {

struct ReplayLimits {
  std::int64_t max_frames = 2000000;  // over all games of the recording
  double cpu_seconds = 10;            // of the replaying thread
  // Games in one recording: each finished one becomes an entry, so one
  // submission adds at most this many.
  int max_games = 100;
  // The board's data: a recording whose data line names other data is
  // refused ("" takes any).
  std::string data_hash;
};

struct Replayed {
  bool ok = false;
  std::string error;      // why it is refused (a person reads it)
  std::string version;    // from the recording's version line
  std::string data_hash;  // from its data line
  // One per game played to its end, in order (id, run_id, date and version
  // left to the caller).
  std::vector<Entry> entries;
  std::int64_t frames = 0;  // all frames the replay played
};

// Replays `keys` in the game, reading the data files from the current
// directory, on the thread that calls it (its CPU clock counts the bound).
Replayed replay_recording(const std::string& keys, const ReplayLimits& limits);

// A name as the board keeps it: control bytes removed, at most 255 bytes,
// never cut inside a UTF-8 sequence.
std::string clean_name(const std::string& name);

}  // namespace board
