/*
 * Works out from the command line, environment and settings what a run will use, then ties kept
 * scores, recording or replay to the form. prepare_launch comes first: it either gives an exit
 * code or leaves a filled Launch with the process inside the data folder. A record or replay file
 * rules out kept scores, so launch.kept_scores stays empty then. keep_scores and mark_games
 * install handlers that hold references to their arguments, so these must live as long as the form
 * can call them.
 */
#include "app/launch.h"

#include <cstdlib>
#include <ostream>

#include "app/startup.h"
#include "game/data_files.h"
#include "platform/errors.h"
#include "platform/file_system.h"

namespace app {

namespace fs = std::filesystem;

Environment process_environment(const std::string& argv0) {
  Environment env;
  env.getenv = [](const char* name) {
    return platform::environment_variable(name);
  };
  std::error_code ec;
  // With an error code given, a working folder that cannot be read leaves this path empty instead
  // of throwing.
  env.working = fs::current_path(ec);
  env.executable_folder = executable_folder(argv0);
  return env;
}

std::string why_not_record_to(
    const fs::path& file,
    const std::vector<std::pair<fs::path, std::string>>& in_use) {
  const platform::FileStatus target =
      platform::path_status(platform::utf8_path(file));
  const bool there = target.kind != platform::FileKind::kMissing;
  if (there && target.kind != platform::FileKind::kRegular) {
    return target.kind == platform::FileKind::kFolder
               ? "it is a folder"
               : "it is not a regular file";
  }
  std::error_code ec;
  // Resolved names are compared as well as the files themselves, because a file in use may not
  // exist yet: a settings file still to be written can be matched by name alone. weakly_canonical
  // accepts a path whose last parts are missing. An error here drops just the comparison of names;
  // same_file still counts.
  const fs::path named = fs::weakly_canonical(file, ec);
  for (const auto& [path, what] : in_use) {
    if (path.empty()) continue;
    const bool same_file =
        there && platform::same_file(
                     platform::path_status(platform::utf8_path(path)), target);
    std::error_code ec2;
    const fs::path p = fs::weakly_canonical(path, ec2);
    if (same_file || (!ec && !ec2 && p == named)) return "it is " + what;
  }
  return {};
}

std::optional<int> prepare_launch(const std::vector<std::string>& args,
                                  const Environment& env, Launch& launch,
                                  std::ostream& out, std::ostream& err) {
  // First the command line alone: --help, --version and a mistake need no
  // settings.
  {
    CommandLine alone;
    if (auto done = handle_command_line(args, alone, out, err, env.key_names))
      return done;
  }
  std::vector<std::string> warnings;
  launch.settings_file = settings_path(env.getenv);
  launch.settings = read_settings(launch.settings_file, warnings);
  launch.first_start = !launch.settings.found && !launch.settings_file.empty();

  for (const std::string& w : warnings) err << "skarvel: " << w << "\n";

  // The settings' window options go in before the parse, so that those on the command line win
  // over them.
  launch.command_line = CommandLine{};
  launch.command_line.window = launch.settings.window;
  std::string error;
  parse_command_line(args, launch.command_line, error);  // checked above
  CommandLine& cl = launch.command_line;
  // The files named on the command line are where the player was.
  if (!cl.record_file.empty())
    cl.record_file = platform::utf8_path(
        env.working / platform::path_from_utf8(cl.record_file));
  // With `/`, an absolute right side replaces the left, so an absolute name passes unchanged. This
  // must happen before enter_data_folder changes the working folder, or relative names would point
  // into the data folder.
  if (!cl.replay_file.empty())
    cl.replay_file = platform::utf8_path(
        env.working / platform::path_from_utf8(cl.replay_file));

  if (launch.settings.keep_scores &&
      (!cl.record_file.empty() || !cl.replay_file.empty())) {
    // A recording plays back exactly only from the table it began with.
    std::error_code ec;
    const fs::path table = kept_scores_path(env.getenv);
    if (!table.empty() && fs::exists(table, ec)) {
      err << "skarvel: a recorded or replayed game starts from the usual "
             "hall of fame; the kept one is left as it is\n";
    }
  } else if (launch.settings.keep_scores) {
    launch.kept_scores = kept_scores_path(env.getenv);
    if (launch.kept_scores.empty()) {
      err << "skarvel: neither XDG_DATA_HOME nor HOME is set; the scores "
             "are not kept\n";
    }
  }

  const fs::path& settings_file = launch.settings_file;
  launch.data = choose_data_folder(
      cl.data_dir.empty()
          ? ""
          : platform::utf8_path(env.working /
                                platform::path_from_utf8(cl.data_dir)),
      env.getenv("SKARVEL_DATA"), env.working, env.executable_folder);
  if (!enter_data_folder(launch.data, err)) {
    return launch.data.how == "--data" ? 2 : 1;
  }
  // This waits until the data folder is chosen, since the list of files in use is built from its
  // path.
  if (!cl.record_file.empty()) {
    std::vector<std::pair<fs::path, std::string>> in_use;
    for (const char* name : game::kDataFiles) {
      in_use.emplace_back(launch.data.path / name,
                          std::string("the data file ") + name + " in use");
    }
    in_use.emplace_back(settings_file, "the settings file");
    // The path is asked for again because launch.kept_scores is empty in a recording run, yet the
    // kept table must still not be overwritten.
    in_use.emplace_back(kept_scores_path(env.getenv), "the kept hall of fame");
    const std::string why =
        why_not_record_to(platform::path_from_utf8(cl.record_file), in_use);
    if (!why.empty()) {
      err << "skarvel: will not record to " << cl.record_file << ": " << why
          << "\n";
      return 2;
    }
  }
  return std::nullopt;
}

void keep_scores(KeptScores& kept, KeptPlaceHost& keeper, game::TForm1& form) {
  // Loading comes before the handler is set, so filling the table cannot set off a save through
  // it.
  kept.load(form);
  form.on_hall_of_fame_changed = [&kept, &form] { kept.save(form); };
  keeper.watch(&form);
}

void mark_games(game::TForm1& form, host::RecordingHost& recorder) {
  // The form's own click handler is moved into the wrapper, so it must already be set when
  // mark_games is called.
  auto start_game = std::move(form.start.OnClick);
  form.start.OnClick = [&recorder, start_game] {
    recorder.game_started();
    try {
      start_game();
    } catch (const platform::EQuitRequested&) {
      throw;  // the window closed in the middle: the game did not end
    } catch (...) {
      recorder.game_ended();  // ended by an error (a landscape that fails)
      throw;
    }
    recorder.game_ended();
  };
}

bool play_recorded_games(game::TForm1& form, host::ReplayHost& replay) {
  try {
    for (int g = 0; g < replay.games(); ++g) {
      if (!press_return(form)) break;
    }
  } catch (const platform::EStopRun&) {
    // The recording ends here; the window keeps its last picture.
  }
  return replay.ended();
}

}  // namespace app
