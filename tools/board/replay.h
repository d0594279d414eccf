// A submitted recording replayed in the game itself, on the headless host:
// what each of its finished games gave. The board takes nothing else from a
// submission: no score, name or result of the client's own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/key_script.h"
#include "tools/board/names.h"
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

// One game of a recording played to its end.
struct PlayedGame {
  // What the replay gave (id, run_id, date and version left to the caller).
  Entry entry;
  std::string canonical;  // the game as the board knows it (recording.h)
  std::string identity;   // its hash
  // The canonical form with the prompts' answers up to this game's end:
  // what the board keeps and hands out to watch it.
  std::string recording;
  // No key was held or pressed in the game: the ship dived on its own.
  bool no_key = false;
};

// A recording read, before its replay.
struct ReadRecording {
  bool ok = false;
  std::string error;
  host::KeyScript script;
  // The hash of what its replay reads (recording.h's sent_form).
  std::string sent_hash;
};

// Reads a recording as people save it (a byte-order mark skipped); the
// error shows the bytes one cannot see as \xHH.
ReadRecording read_recording(std::string_view keys, const ReplayLimits& limits);

struct Replayed {
  bool ok = false;
  std::string error;      // why it is refused (a person reads it)
  std::string version;    // from the recording's version line
  std::string data_hash;  // from its data line, else the board's
  // One per game played to its end, in order.
  std::vector<PlayedGame> games;
  std::int64_t frames = 0;  // all frames the replay played
};

// Replays a recording in the game, reading the data files from the current
// directory, on the thread that calls it (its CPU clock counts the bound).
Replayed replay_recording(ReadRecording recording, const ReplayLimits& limits);
// The same from its text.
Replayed replay_recording(const std::string& keys, const ReplayLimits& limits);

}  // namespace board
