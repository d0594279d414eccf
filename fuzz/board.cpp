// A recording as the board takes it from a submission, on arbitrary bytes:
// each step of the board's path is a function of the board's own, and each
// has its checks here, one after the other, so that a further step (say, a
// form of the recording the board keeps) adds one more.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "app/data_hash.h"
#include "fuzz/targets.h"
#include "tools/board/recording.h"
#include "tools/board/replay.h"

namespace fuzz {

namespace {

// The board's replay limits, small enough that an input costs at most some
// tens of milliseconds: one finished game at most (a dive into the ground,
// three times, is the shortest, 966 frames), at most two games started in
// a recording, on the committed data and its hash.
::board::ReplayLimits limits() {
  ::board::ReplayLimits l;
  l.max_frames = 1000;
  l.cpu_seconds = 5;
  l.max_games = 2;
  const std::optional<std::string> hash = app::data_hash(".");
  check(hash.has_value(), "the committed data reads");
  l.data_hash = *hash;
  return l;
}

bool is_clean(const std::string& name) {
  if (::board::characters(name) > ::board::kNameCharacters) return false;
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F) return false;
  }
  return ::board::clean_name(name) == name;
}

// What the board says and keeps of one replayed recording.
void check_replayed(const ::board::Replayed& r,
                    const ::board::ReplayLimits& limits) {
  check(r.ok == r.error.empty(), "refused exactly when it says why");
  check(!r.ok || !r.games.empty(), "a taken recording has a game");
  check(r.games.size() <= static_cast<std::size_t>(limits.max_games),
        "at most the games the board takes");
  check(r.frames <= limits.max_frames + 1, "no more frames than the bound");
  check(!::board::clean_name(r.error).empty() || r.ok,
        "the refusal said in printable words");
  for (const ::board::PlayedGame& g : r.games) {
    const ::board::Entry& e = g.entry;
    check(g.identity == ::board::game_identity(g.canonical),
          "a game known by its canonical form");
    host::KeyScript kept;
    std::string why;
    check(
        host::parse_key_script(g.recording, kept, why) && kept.games == e.game,
        "the kept recording reads, with the games up to this one");
    check(is_clean(e.name), "a clean name kept");
    check(e.score >= 0 && e.score % 10 == 0, "a score the game gives");
    check(e.frames > 0 && e.frames <= r.frames, "a game's frames");
    check(e.stage >= 1 && e.stage <= 6, "a stage of the game");
  }
}

}  // namespace

void board(const std::uint8_t* data, std::size_t size) {
  // The board reads the data files from the folder it serves in.
  static const ::board::ReplayLimits kLimits = [] {
    std::filesystem::current_path(SKARVEL_DATA_DIR);
    return limits();
  }();
  std::filesystem::current_path(SKARVEL_DATA_DIR);
  const std::string body(reinterpret_cast<const char*>(data), size);
  // Its player names as the board keeps them.
  check(is_clean(::board::clean_name(body)), "a name cleaned is clean");
  // The recording read, held to the limits and replayed.
  check_replayed(::board::replay_recording(body, kLimits), kLimits);
}

}  // namespace fuzz
