// The simulator: the real game on the headless host, driven by a key script
// and a frame budget instead of a player, with the final state written out
// as JSON and the final surface as a bitmap. `skarvel-sim` is a thin command
// line over `run`; tests and tools call `run` directly and look at the form
// and host it hands back.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "game/form1.h"
#include "host/headless_host.h"
#include "host/key_script.h"

namespace sim {

using host::KeyHold;

struct Options {
  std::string data_dir;  // empty: stay in the current directory
  std::vector<KeyHold> keys;
  // A key file's lines and prompt answers, packed (played after `keys`
  // and `prompts` where both give a line of one frame).
  std::shared_ptr<const host::KeyTape> script_keys;
  std::shared_ptr<const host::PromptTape> script_prompts;
  std::int64_t frames = -1;  // frame budget over all games; negative: none
  int games = 1;             // 0: start-up alone
  // The answers of the first prompts, in order (from a recorded game).
  std::vector<host::PromptResult> prompts;
  // How the hall-of-fame prompt is answered after those: OK with `name`, or
  // Cancel.
  bool cancel = false;
  std::string name;
  std::uint32_t clock_step = 1;
  // The data the key script was recorded on (its data line; empty: any).
  // On other data the run stops before it plays, unless `force`.
  std::string data_hash;
  bool force = false;
  std::string state_file;       // empty: none; "-": the `out` stream
  std::string screenshot_file;  // empty: none
  std::optional<std::pair<int, int>> rows;  // landscape rows in the state
  // Called at the start of every frame, after the host counted it and
  // before the game's first step; may change the held keys (hold_now) or
  // stop the run by throwing platform::EStopRun.
  std::function<void(game::TForm1&, host::HeadlessHost&)> on_frame;
  // Called after each game that was played to its end (all lives lost),
  // with its number from 1, before the next one starts.
  std::function<void(const game::TForm1&, const host::HeadlessHost&, int)>
      on_game_end;
};

struct Result {
  // 0 as asked, 1 output not written, 2 bad arguments (a key script made on
  // other data among them)
  int exit_code = 0;
  // The host outlives the form that refers to it.
  std::unique_ptr<host::HeadlessHost> host;
  std::unique_ptr<game::TForm1> form;
  int games_started = 0;
  bool budget_used = false;  // the frame budget stopped the run
  std::string state;         // the final state as JSON (empty if no form)
};

// The usage line printed with every bad argument.
extern const char* const kUsage;

// Reads a key script (host/key_script.h).
bool parse_keys(const std::string& text, std::vector<KeyHold>& out,
                std::string& error);

// Reads the command line (without the program name) into `opts`, including
// the key file, which is read relative to the current directory. Returns
// false after printing the problem and the usage line to `err`.
bool parse_args(const std::vector<std::string>& args, Options& opts,
                std::ostream& err);

// Runs the simulation. With a data directory the game runs inside it and the
// current directory is restored afterwards; the state and screenshot paths
// are taken relative to the directory `run` was called in. Never throws for
// anything the game does: an error that escapes the game is reported on
// `err` and gives exit code 1.
Result run(const Options& opts, std::ostream& out, std::ostream& err);

// The state as one JSON object (see the command's documentation in
// main.cpp); `rows` adds the landscape rows A..B.
std::string state_json(const game::TForm1& form, const host::HeadlessHost& host,
                       std::optional<std::pair<int, int>> rows = std::nullopt,
                       int games_started = 0);

// The answer text as the prompt's field holds it: at most
// host::kNameFieldLength characters (a character is a valid UTF-8 sequence or
// else a single byte).
std::string prompt_field_text(const std::string& typed);

// The whole command: parse, run, exit code.
int main_with_args(const std::vector<std::string>& args, std::ostream& out,
                   std::ostream& err);

}  // namespace sim
