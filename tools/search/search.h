// The search for a way through the whole mission: the real game on headless
// hosts, stepped frame by frame from snapshots. A beam of ways is kept; every
// few frames each way is tried with each steering choice its pace allows
// while fire and bomb are pressed and released on a fixed beat, ways that
// crash, run dry or miss the base are dropped, and the best by fuel and
// score are kept, spread over the heights of the cave so that a narrowing
// does not catch them all.
//
// The pace is a person's: fire and bomb pressed at most once every
// `fire_period` frames, and the set of steering keys held for at least
// `steer_hold` frames before it changes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "game/form1.h"
#include "host/headless_host.h"
#include "tools/search/snapshot.h"
#include "tools/sim/sim.h"

namespace search {

// How the ship is steered for one stretch of frames.
enum class Steer { kHold, kUp, kDown, kForward, kBack };

struct Options {
  std::string data_dir = "data";   // the game runs inside it
  int beam = 48;                   // ways kept after every stretch
  int per_band = 3;                // at most this many in one band of height
  int band = 10;                   // pixels of height per band
  int segment = 8;                 // frames between two steering choices
  int fire_period = 20;            // fire and bomb held the first half of it
  int steer_hold = 16;             // frames a steering is held at least
  bool sideways = false;           // also try Shift and Space
  int threads = 0;                 // 0: one per hardware thread
  std::int64_t frame_cap = 16000;  // no way by this frame: give up
  std::ostream* log = nullptr;     // progress lines, when set
};

struct Found {
  bool ok = false;
  // The script, frames from 1; without a completion, that of the best way
  // up to where the search gave up.
  std::vector<sim::KeyHold> keys;
  std::int64_t completion_frame = 0;  // the frame the mission completed in
  std::int32_t score = 0, lives = 0;  // right after the completion
  std::int64_t frames_played = 0;     // over every way tried
  int restarts = 0;                   // times the beam died and went back
  std::string failure;                // why there is no way, when !ok
  // The furthest place where the whole beam died, when it ever did.
  std::int64_t furthest_frame = 0;
  std::int32_t furthest_scroll = 0, furthest_stage = 0;
};

// The keys held in frame `frame` (from 1) when steering `steer` on the fire
// and bomb beat of `fire_period` frames.
std::set<int> keys_for(Steer steer, std::int64_t frame, int fire_period);

// Whether the ship is certain to crash in the coming frame with these keys
// held: one of its probes already sees something, or the move it is about
// to make does. The search skips such ways without playing the frame.
bool crash_ahead(const game::TForm1& form, const std::set<int>& keys);

// Runs the game inside a directory (it opens its files by bare name) and
// goes back to the old one at the end of the scope.
class InDirectory {
 public:
  explicit InDirectory(const std::string& dir);  // throws when it cannot
  ~InDirectory();
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  std::filesystem::path old_;
};

// The state of a fresh game with the data in the current directory, taken
// just before its first frame.
GameSnapshot fresh_game();

// Where a plain run of the game on a headless host with this key script,
// from start-up with the data in the current directory, stands after
// `frames` frames.
struct ReplayEnd {
  std::int64_t missions = 0;
  std::int32_t stage = 0, score = 0, lives = 0;
  std::int64_t frames = 0;
};
ReplayEnd replay(const std::vector<sim::KeyHold>& keys, std::int64_t frames);

Found find_mission(const Options& options);

// The key script in the simulator's format, with `header` lines as comments
// first.
std::string script_text(const std::vector<sim::KeyHold>& keys,
                        const std::vector<std::string>& header);

// The pace a key script keeps, measured over its changes up to frame
// `last_frame`: the fewest frames from one press of Return to the next, the
// same for Tab, and the fewest frames one set of steering keys (A, Z,
// Space, Shift) was held before it changed (the set still held in
// `last_frame` has not ended and is not counted). 0 where there are fewer
// than two presses or changes.
struct Pace {
  std::int64_t fire_every = 0, bomb_every = 0, steer_hold = 0;
};
Pace measure_pace(const std::vector<sim::KeyHold>& keys,
                  std::int64_t last_frame);

// The header line that states the pace a script was found at, and its
// reading back from a script's text (nothing when no such line is there).
std::string pace_line(const Options& o);
std::optional<Pace> stated_pace(const std::string& script);

// FNV-1a (64 bits) of a file's bytes as 16 hex digits; empty when unreadable.
std::string file_fingerprint(const std::string& path);

}  // namespace search
