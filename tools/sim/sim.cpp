/*
 * Turns a command line into one scripted run of the game on a headless host and reports how it
 * ended as JSON, a bitmap and an exit code. parse_args fills Options and reads the key file at
 * once; run builds the host from them, enters the data directory, creates the form and presses
 * Return for each game. The frame limit arrives as an exception that run catches, so state_json
 * can still read the form as it stood. Order matters for paths: the key file is read before the
 * directory changes and the outputs are written after it is put back, so both are relative to the
 * starting directory.
 */
#include "tools/sim/sim.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <type_traits>

#include "app/arguments.h"
#include "app/data_hash.h"
#include "app/startup.h"
#include "host/host.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/numbers.h"
#include "platform/utf8.h"
#include "tools/sim/json.h"

namespace sim {

const char* const kUsage =
    "usage: skarvel-sim [--data DIR] [--keys FILE] [--frames N] [--games N] "
    "[--name TEXT | --cancel] [--clock-step MS] [--state FILE] "
    "[--screenshot FILE] [--rows A:B] [--force]";

namespace {

// The result is false every time, so that parse_args can print the problem and fail in a single
// return statement; run uses it for the printing alone.
bool bad_argument(std::ostream& err, const std::string& problem) {
  err << "skarvel-sim: " << problem << "\n" << kUsage << "\n";
  return false;
}

// Puts the process back into the directory it was in.
class DirectoryGuard {
 public:
  DirectoryGuard() : old_(std::filesystem::current_path()) {}
  ~DirectoryGuard() {
    // The error code overload keeps a failed change from throwing out of a destructor, which would
    // end the program if another exception were already unwinding.
    std::error_code ec;
    std::filesystem::current_path(old_, ec);
  }
  DirectoryGuard(const DirectoryGuard&) = delete;
  DirectoryGuard& operator=(const DirectoryGuard&) = delete;

 private:
  std::filesystem::path old_;
};

// A slot array (element 0 unused) as a JSON array of elements 1..N.
template <typename T, std::size_t M>
std::string json_array(const std::array<T, M>& slots) {
  std::string s = "[";
  // Starting at 1 skips the unused element: four elements holding 0, 7, 8, 9 come out as [7, 8,
  // 9], and an array of one element as [].
  for (std::size_t k = 1; k < M; ++k) {
    if (k > 1) s += ", ";
    if constexpr (std::is_same_v<T, std::string>) {
      s += json_string(slots[k]);
    } else {
      s += std::to_string(slots[k]);
    }
  }
  return s + "]";
}

// The quotes are part of the returned text, so state_json can append it as a finished JSON value.
// The null test has to come first, since Empty() is called through the pointer.
const char* status(const platform::TBitmap* b) {
  if (b == nullptr) return "\"missing\"";
  return b->Empty() ? "\"empty\"" : "\"loaded\"";
}

const char* status(const platform::TMemoryStream* s) {
  if (s == nullptr) return "\"missing\"";
  return s->Empty() ? "\"empty\"" : "\"loaded\"";
}

}  // namespace

bool parse_keys(const std::string& text, std::vector<KeyHold>& out,
                std::string& error) {
  return host::parse_key_script(text, out, error);
}

// Takes the options from left to right, so the later of two equal options wins. On failure the
// problem has been printed and opts may already hold the values read before it.
bool parse_args(const std::vector<std::string>& args, Options& opts,
                std::ostream& err) {
  bool named = false;
  // These record what the command line set itself. The script's own values are applied only after
  // the loop, so --games 2 wins whether it stands before or after --keys.
  bool games_given = false, frames_given = false;
  int script_games = 0;
  std::optional<std::int64_t> script_end;
  app::ArgumentReader reader(args);
  while (reader.next()) {
    const std::string& opt = reader.option();
    // With an inline value these two fall through to the list below, which does not hold them, and
    // are refused as unknown.
    if ((opt == "--cancel" || opt == "--force") && !reader.has_inline_value()) {
      (opt == "--cancel" ? opts.cancel : opts.force) = true;
      continue;
    }
    static const char* const kWithValue[] = {
        "--data",       "--keys",  "--frames",     "--games", "--name",
        "--clock-step", "--state", "--screenshot", "--rows"};
    bool known = false;
    for (const char* name : kWithValue) known = known || opt == name;
    if (!known) {
      return bad_argument(err, "unknown argument '" + reader.argument() + "'");
    }
    const std::optional<std::string> given = reader.value();
    if (!given) return bad_argument(err, opt + " needs a value");
    const std::string& value = *given;
    auto malformed = [&] {
      return bad_argument(err, "malformed value '" + value + "' for " + opt);
    };

    if (opt == "--data") {
      if (value.empty()) return malformed();
      opts.data_dir = value;
    } else if (opt == "--keys") {
      std::string why;
      host::KeyScript script;
      switch (host::read_key_script(value, script, why)) {
        case host::ScriptRead::kCannotRead:
          return bad_argument(
              err, "cannot read the key file '" + value + "': " + why);
        case host::ScriptRead::kNotScript:
          return bad_argument(err, "key file '" + value + "', " + why);
        case host::ScriptRead::kRead:
          break;
      }
      // A key file replaces the keys and prompts gathered so far instead of adding to them.
      opts.keys.clear();
      opts.prompts.clear();
      opts.script_keys =
          std::make_shared<const host::KeyTape>(std::move(script.holds));
      opts.script_prompts =
          std::make_shared<const host::PromptTape>(std::move(script.prompts));
      script_games = script.games;
      script_end = script.end_frame;
      if (const std::string unfinished = host::unfinished_recording(script);
          !unfinished.empty()) {
        err << "skarvel-sim: " << value << ": " << unfinished << "\n";
      }
      // Kept for run, which compares it with the data only once it stands in the data directory.
      opts.data_hash = script.data_hash;
    } else if (opt == "--frames") {
      auto n = platform::parse_count(value, INT64_C(1) << 53);
      if (!n) return malformed();
      opts.frames = *n;
      frames_given = true;
    } else if (opt == "--games") {
      auto n = platform::parse_count(value, INT32_MAX);
      if (!n) return malformed();
      opts.games = static_cast<int>(*n);
      games_given = true;
    } else if (opt == "--name") {
      named = true;
      opts.name = value;
    } else if (opt == "--clock-step") {
      // A clock that never moves would hang the game's timed pauses.
      auto n = platform::parse_count(value, UINT32_MAX);
      if (!n || *n == 0) return malformed();
      opts.clock_step = static_cast<std::uint32_t>(*n);
    } else if (opt == "--state") {
      if (value.empty()) return malformed();
      opts.state_file = value;
    } else if (opt == "--screenshot") {
      if (value.empty()) return malformed();
      opts.screenshot_file = value;
    } else if (opt == "--rows") {
      auto colon = value.find(':');
      if (colon == std::string::npos) return malformed();
      auto a = platform::parse_count(value.substr(0, colon), game::kRows);
      auto b = platform::parse_count(value.substr(colon + 1), game::kRows);
      // 5:9 is accepted, while 9:5 and 0:4 are malformed. state_json indexes the landscape arrays
      // with these numbers without a check of its own, so the bounds have to hold here.
      if (!a || !b || *a < 1 || *a > *b) return malformed();
      opts.rows = std::make_pair(static_cast<int>(*a), static_cast<int>(*b));
    }
  }
  if (named && opts.cancel) {
    return bad_argument(err, "--name and --cancel exclude each other");
  }
  // A recording says how many games it holds and where it was stopped.
  if (!games_given && script_games > 0) opts.games = script_games;
  if (!frames_given && script_end) {
    // An end frame of 500 gives a limit of 499 frames. The clamp matters for an end frame of 0:
    // run takes a negative number as no limit at all.
    opts.frames = std::max<std::int64_t>(0, *script_end - 1);
  }
  return true;
}

// The cut is counted in characters but made in bytes, so a multi-byte character is not split and
// the result may have more bytes than the field has characters.
std::string prompt_field_text(const std::string& typed) {
  return typed.substr(
      0, platform::utf8_prefix_bytes(typed, host::kNameFieldLength));
}

std::string state_json(const game::TForm1& f, const host::HeadlessHost& host,
                       std::optional<std::pair<int, int>> rows,
                       int games_started) {
  // A list of pairs rather than a map, so the members are written in the order they are added
  // here. The values are already JSON text; only the names get their quotes at the end.
  std::vector<std::pair<const char*, std::string>> m;
  auto num = [&](const char* name, auto value) {
    m.emplace_back(name, std::to_string(value));
  };
  auto flag = [&](const char* name, bool value) {
    m.emplace_back(name, value ? "true" : "false");
  };
  auto scalar = [&](const char* name, const auto& value) {
    if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::string>) {
      m.emplace_back(name, json_string(value));
    } else {
      num(name, value);
    }
  };
// The member list drives the output: a scalar added to GAME_SCALARS appears in the state under its
// own name without a change here.
#define SIM_SCALAR(name, ...) scalar(#name, f.name);
  GAME_SCALARS(SIM_SCALAR)
#undef SIM_SCALAR
  // The tools' counters stand where the record has always had them: the
  // draws beside the seed, the frames and missions after the slots.
  num("random_calls", f.random_calls);

  std::string assets = "{";
  const char* separator = "";
  // The separator is empty for the first asset and a comma afterwards. Being captured by
  // reference, it carries over from the pictures to the sounds, which share one object.
  auto asset = [&](const char* name, const auto& held) {
    assets += separator;
    assets += "\"";
    assets += name;
    assets += "\": ";
    assets += status(held.get());
    separator = ", ";
  };
#define SIM_ASSET(name, ...) asset(#name, f.name);
  GAME_PICTURES(SIM_ASSET)
  GAME_SOUNDS(SIM_ASSET)
#undef SIM_ASSET
  m.emplace_back("assets", assets + "}");

#define SIM_SLOTS(name, ...) m.emplace_back(#name, json_array(f.name));
  GAME_SLOTS(SIM_SLOTS)
#undef SIM_SLOTS

  num("frames", f.frames);
  num("missions", f.missions);
  num("games", games_started);
  flag("start_visible", f.start.Visible);
  flag("start_enabled", f.start.Enabled);

  std::string errors = "[";
  for (std::size_t k = 0; k < host.errors.size(); ++k) {
    if (k > 0) errors += ", ";
    errors += json_string(host.errors[k]);
  }
  m.emplace_back("errors", errors + "]");

  std::string played = "[";
  for (std::size_t k = 0; k < host.sounds.size(); ++k) {
    if (k > 0) played += ",\n  ";
    played += "{\"frame\": " + std::to_string(host.sounds[k].frame) +
              ", \"name\": " + json_string(host.sounds[k].name) + "}";
  }
  m.emplace_back("sounds", played + "]");
  num("prompts", host.prompts);

  if (rows) {
    std::string list = "[";
    for (int r = rows->first; r <= rows->second; ++r) {
      if (r > rows->first) list += ",\n  ";
      list += "{\"row\": " + std::to_string(r);
#define SIM_ROW(name) list += ", \"" #name "\": " + std::to_string(f.name[r]);
      GAME_LANDSCAPE(SIM_ROW)
#undef SIM_ROW
      list += "}";
    }
    m.emplace_back("rows", list + "]");
  }

  std::string s = "{\n";
  for (std::size_t k = 0; k < m.size(); ++k) {
    s += k == 0 ? "" : ",\n";
    s += "\"";
    s += m[k].first;
    s += "\": ";
    s += m[k].second;
  }
  return s + "\n}\n";
}

// Exit code 2 means the run was refused before the form was made, with no state written. An error
// during the game sets 1 but still goes on to the state and screenshot.
Result run(const Options& opts, std::ostream& out, std::ostream& err) {
  Result r;
  r.host = std::make_unique<host::HeadlessHost>();
  // The host lives on the heap, so this reference and the form's own stay valid when the Result is
  // moved. The name does not hide the namespace, because lookup before :: ignores variables.
  host::HeadlessHost& host = *r.host;
  host.clock_step = opts.clock_step;
  host.frame_limit = opts.frames < 0 ? -1 : opts.frames;
  host.default_answer =
      opts.cancel ? host::PromptResult{false, ""}
                  : host::PromptResult{true, prompt_field_text(opts.name)};
  for (const KeyHold& h : opts.keys) host.hold_from(h);
  if (opts.script_keys != nullptr) host.play(opts.script_keys);
  host.scripted_answers = opts.script_prompts;
  host.prompt_answers.assign(opts.prompts.begin(), opts.prompts.end());

  {
    // Built before the directory changes, so it remembers the starting one; the early returns and
    // the exceptions below all go back through it.
    DirectoryGuard back_home;
    if (!opts.data_dir.empty()) {
      std::error_code ec;
      std::filesystem::current_path(platform::path_from_utf8(opts.data_dir),
                                    ec);
      if (ec) {
        bad_argument(err, "cannot change into the data directory '" +
                              opts.data_dir + "': " + ec.message());
        r.exit_code = 2;
        return r;
      }
    }
    if (!opts.force) {
      host::KeyScript named;
      // Only the hash is filled in, as the check concerns the data alone. The path is the current
      // directory because the change into the data directory has already happened.
      named.data_hash = opts.data_hash;
      const std::string problem = app::recording_data_problem(named, ".");
      if (!problem.empty()) {
        err << "skarvel-sim: " << problem
            << "; it is not played (--force plays it anyway)\n";
        r.exit_code = 2;
        return r;
      }
    }

    if (opts.on_frame) {
      host.on_frame = [&r, &opts] { opts.on_frame(*r.form, *r.host); };
    }
    try {
      r.form = app::create_main_window(host);
      for (int g = 0; g < opts.games; ++g) {
        // A game that could not start leaves `start` hidden: the run ends.
        if (!app::press_return(*r.form)) break;
        // Counted after press_return comes back with true, so a game cut off by an exception is
        // not included.
        ++r.games_started;
        if (opts.on_game_end) opts.on_game_end(*r.form, host, g + 1);
      }
    } catch (const platform::EStopRun&) {
      // Reaching the frame limit is a normal end: the exit code stays 0.
      r.budget_used = true;
    } catch (const platform::EQuitRequested&) {
      // The headless host never closes; nothing to do.
    } catch (const std::exception& e) {
      err << "skarvel-sim: the game stopped with an error: " << e.what()
          << "\n";
      r.exit_code = 1;
    }
    // The callback refers to this function's r and to the caller's opts, while the host leaves
    // with the Result. Left in place, it could be called after both are gone.
    host.on_frame = nullptr;
  }

  // An exception thrown during creation leaves the form null, and everything below dereferences
  // it.
  if (!r.form) {
    err << "skarvel-sim: the main window could not be created\n";
    r.exit_code = 1;
    return r;
  }
  r.state = state_json(*r.form, host, opts.rows, r.games_started);

  if (!opts.state_file.empty()) {
    bool written;
    if (opts.state_file == "-") {
      out << r.state;
      // Flushing before the test lets a failed write show in the stream's state instead of staying
      // in its buffer.
      out.flush();
      written = static_cast<bool>(out);
    } else {
      std::ofstream file(platform::path_from_utf8(opts.state_file),
                         std::ios::binary);
      file << r.state;
      // Closing writes out what is still buffered, so fail() afterwards covers a failed open,
      // write or close.
      file.close();
      written = !file.fail();
    }
    if (!written) {
      err << "skarvel-sim: cannot write the state to '" << opts.state_file
          << "'\n";
      r.exit_code = 1;
    }
  }
  // Tried even when the state could not be written, so one failed output does not cost the other.
  if (!opts.screenshot_file.empty() &&
      !r.form->Canvas.ToBitmap().SaveToFile(opts.screenshot_file)) {
    err << "skarvel-sim: cannot write the screenshot to '"
        << opts.screenshot_file << "'\n";
    r.exit_code = 1;
  }
  return r;
}

int main_with_args(const std::vector<std::string>& args, std::ostream& out,
                   std::ostream& err) {
  Options opts;
  if (!parse_args(args, opts, err)) return 2;
  return run(opts, out, err).exit_code;
}

}  // namespace sim
