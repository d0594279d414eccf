/*
 * Checks a recording against the board's limits, then plays it through the simulator and collects
 * the games that were finished. Reading fills in the script and its sent hash; the replay takes
 * that result over and hands the simulator two callbacks, one for each frame and one for each game
 * end. The callbacks share local baselines, because the counters they read run on from game to
 * game. A replay that breaks a bound or fails loses its finished games too, so a recording is
 * taken whole or not at all.
 */
#include "tools/board/replay.h"

#include <algorithm>
#include <ctime>
#include <memory>
#include <sstream>

#include "host/key_script.h"
#include "platform/errors.h"
#include "tools/board/recording.h"
#include "tools/sim/sim.h"

namespace board {

namespace {

// Counts CPU time of the calling thread alone, so two readings can be subtracted only when both
// come from the same thread.
double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The clock is read this often (in frames) for the CPU bound.
constexpr std::int64_t kClockEvery = 256;

// Virtual milliseconds per clock reading: the game's timed waits (the crash,
// the mission message) pass in a few readings and leave the same picture.
constexpr std::uint32_t kClockStep = 1000;

}  // namespace

ReadRecording read_recording(std::string_view keys,
                             const ReplayLimits& limits) {
  ReadRecording r;
  std::string why;
  if (!host::parse_key_script(std::string(without_bom(keys)), r.script, why)) {
    r.error = "the recording does not read: " + visible_bytes(why);
    return r;
  }
  const host::KeyScript& script = r.script;
  // A recording without a data line plays as any key script does: on the
  // board's data, whose replay gives what is ranked.
  if (!script.data_hash.empty() && !limits.data_hash.empty() &&
      script.data_hash != limits.data_hash) {
    r.error = "the recording was made on other data (data " + script.data_hash +
              ", this board plays on data " + limits.data_hash + ")";
    return r;
  }
  if (script.games > limits.max_games) {
    r.error = "the recording holds " + std::to_string(script.games) +
              " games, more than this board's " +
              std::to_string(limits.max_games);
    return r;
  }
  // Falling back to the board's data hash gives a recording without a data line the same sent hash
  // as one that names this data.
  r.sent_hash = game_identity(sent_form(
      script, script.data_hash.empty() ? limits.data_hash : script.data_hash));
  r.ok = true;
  return r;
}

Replayed replay_recording(const std::string& keys, const ReplayLimits& limits) {
  ReadRecording read = read_recording(keys, limits);
  if (!read.ok) {
    Replayed r;
    r.error = read.error;
    return r;
  }
  return replay_recording(std::move(read), limits);
}

Replayed replay_recording(ReadRecording recording, const ReplayLimits& limits) {
  Replayed r;
  host::KeyScript& script = recording.script;
  r.version = script.version;
  r.data_hash = script.data_hash.empty() ? limits.data_hash : script.data_hash;
  // The answers are unpacked before the prompts are moved into the options below, since
  // with_prompts needs them at each game end.
  const std::vector<host::PromptResult> answers = script.prompts.unpacked();
  const auto holds = std::make_shared<const host::KeyTape>(script.holds);

  sim::Options opts;
  opts.script_keys = holds;
  opts.script_prompts =
      std::make_shared<const host::PromptTape>(std::move(script.prompts));
  // A script that names no game still plays one.
  opts.games = std::max(script.games, 1);
  opts.clock_step = kClockStep;
  // A recording cut short stops before the frame it was cut in.
  std::int64_t budget = limits.max_frames;
  const bool cut = script.end_frame.has_value();
  // An end line at 500 gives a budget of 499 frames, and one at 0 gives 0 instead of -1.
  if (cut)
    budget = std::min(budget, std::max<std::int64_t>(0, *script.end_frame - 1));
  opts.frames = budget;

  const double cpu_start = thread_cpu_seconds();
  bool out_of_time = false;
  int highest_stage = 0;
  std::int64_t frames_before = 0, missions_before = 0;
  int prompts_before = 0;
  std::int64_t frame_before = 0;
  std::size_t errors_before = 0;
  opts.on_frame = [&](game::TForm1& form, host::HeadlessHost& host) {
    highest_stage = std::max<int>(highest_stage, form.stage);
    // Between two readings the replay can overrun the limit by up to 256 frames. The flag set here
    // is what later tells this stop from others.
    if (host.frame % kClockEvery == 0 &&
        thread_cpu_seconds() - cpu_start > limits.cpu_seconds) {
      out_of_time = true;
      throw platform::EStopRun();
    }
  };
  opts.on_game_end = [&](const game::TForm1& form,
                         const host::HeadlessHost& host, int game) {
    // Only a game whose lives are all lost is finished; one that a failing
    // data file stopped is not.
    if (form.lives <= 0 && host.errors.size() == errors_before) {
      Entry e;
      e.game = game;
      // Widened before the multiplication, so the product is formed in 64 bits: a score of 12345
      // becomes 123450.
      e.score = static_cast<std::int64_t>(form.score) * 10;
      // The form's name is taken only if a prompt came up during this game; otherwise the entry's
      // name is empty.
      e.name = host.prompts > prompts_before ? clean_name(form.player_name)
                                             : std::string();
      // With a running total of 3000 at the first game's end and 5000 at the second's, the second
      // game gets 2000.
      e.frames = form.frames - frames_before;
      e.stage = std::max<int>(highest_stage, form.stage);
      e.mission_completed = form.missions > missions_before;
      PlayedGame played;
      played.entry = std::move(e);
      played.canonical =
          canonical_game(*holds, r.version, r.data_hash, game, host.frame);
      played.identity = game_identity(played.canonical);
      // Prompts are counted from the start of the recording, as the canonical form replays the
      // earlier games too. With five answers and two prompts so far, the first two are kept; with
      // fewer answers than prompts, all of them are.
      const std::size_t given =
          std::min<std::size_t>(answers.size(), host.prompts);
      played.recording = with_prompts(
          played.canonical, std::vector<host::PromptResult>(
                                answers.begin(), answers.begin() + given));
      played.no_key = !key_pressed(*holds, frame_before, host.frame);
      r.games.push_back(std::move(played));
    }
    // The baselines move on even when the game was not kept, so its frames, missions and errors
    // are not charged to the next one.
    frame_before = host.frame;
    highest_stage = 0;
    frames_before = form.frames;
    missions_before = form.missions;
    prompts_before = host.prompts;
    errors_before = host.errors.size();
  };

  std::ostringstream out, err;
  sim::Result played = sim::run(opts, out, err);
  r.frames = played.host ? played.host->frame : 0;
  // Tested before the exit code, so that the error names the CPU bound whatever code the stop
  // left.
  if (out_of_time) {
    r.games.clear();
    std::ostringstream said;
    said << "the replay took more than " << limits.cpu_seconds
         << " s of CPU time";
    r.error = said.str();
    return r;
  }
  if (played.exit_code != 0) {
    r.games.clear();
    std::string said = err.str();
    while (!said.empty() && said.back() == '\n') said.pop_back();
    r.error = "the replay failed: " + said;
    return r;
  }
  // The bound, not the recording's own cut, stopped a game in the middle.
  if (played.budget_used && budget == limits.max_frames &&
      (!cut || *script.end_frame - 1 > limits.max_frames)) {
    r.games.clear();
    r.error = "the recording plays longer than this board's bound of " +
              std::to_string(limits.max_frames) + " frames";
    return r;
  }
  // A recording cut before its first game was lost also ends here.
  if (r.games.empty()) {
    r.error = "the recording holds no finished game";
    return r;
  }
  r.ok = true;
  return r;
}

}  // namespace board
