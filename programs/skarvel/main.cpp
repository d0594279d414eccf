// The game: reads the command line and the settings, finds its data, opens
// the main window with its title picture and runs the window's message loop
// until the window is closed. A recorded game is written or played back
// through a host that wraps the window.
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/data_hash.h"
#include "app/launch.h"
#include "app/saving.h"
#include "app/settings.h"
#include "app/startup.h"
#include "app/title_picture.h"
#include "app/version.h"
#include "host/key_script.h"
#include "host/recording_host.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "sdl/host.h"
#include "sdl/windows.h"

namespace {

// Reads the recording to replay; false after saying why.
bool read_recording(const std::string& path, host::KeyScript& script) {
  std::string why;
  switch (host::read_key_script(path, script, why)) {
    case host::ScriptRead::kCannotRead:
      std::cerr << "skarvel: cannot read the recording " << path << ": " << why
                << "\n";
      return false;
    case host::ScriptRead::kNotScript:
      std::cerr << "skarvel: " << path << " is not a recorded game: " << why
                << "\n";
      return false;
    case host::ScriptRead::kRead:
      break;
  }
  // A file cut before anything of a game was written (a full disk, say)
  // would play a game nobody played.
  const std::string nothing = host::nothing_to_replay(script);
  if (!nothing.empty()) {
    std::cerr << "skarvel: " << path
              << " holds no recorded game to replay: " << nothing << "\n";
    return false;
  }
  const std::string unfinished = host::unfinished_recording(script);
  if (!unfinished.empty())
    std::cerr << "skarvel: " << path << ": " << unfinished << "\n";
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  sdl::ProgramWords words;
  const std::vector<std::string> args = platform::program_arguments(argc, argv);
  app::Launch launch;
  app::Environment env = app::process_environment(argc > 0 ? argv[0] : "");
  env.key_names = [] { return sdl::SdlKeyNames(host::WindowOptions{}); };
  if (auto done =
          app::prepare_launch(args, env, launch, std::cout, std::cerr)) {
    return *done;
  }
  const app::CommandLine& cl = launch.command_line;
  host::KeyScript script;
  if (!cl.replay_file.empty() && !read_recording(cl.replay_file, script)) {
    return 1;
  }
  // A recording made on other data would play another game: it stops here,
  // before the window opens.
  if (!cl.replay_file.empty()) {
    const std::string problem = app::recording_data_problem(script, ".");
    if (!problem.empty()) {
      std::cerr << "skarvel: " << cl.replay_file << ": " << problem
                << "; it is not replayed\n";
      return 1;
    }
  }

  // The window outlives the game's own objects: they are gone, and what
  // they write is written, before the program ends.
  std::optional<sdl::SdlHost> window;
  int status = 0;
  try {
    window.emplace(cl.window);
    words.window_opened();
    // The window draws its first picture as it shows, when the message loop
    // runs; nothing is drawn into it while it is hidden.
    window->hold_pictures_until_shown();
    std::unique_ptr<host::RecordingHost> recorder;
    std::unique_ptr<host::ReplayHost> replay;
    std::unique_ptr<app::KeptScores> kept;
    std::unique_ptr<app::KeptPlaceHost> keeper;
    host::Host* host = &*window;
    if (!cl.replay_file.empty()) {
      const bool unfinished = !host::unfinished_recording(script).empty();
      replay = std::make_unique<host::ReplayHost>(*window, std::move(script));
      replay->on_unanswered = [&window] {
        window->set_status_line(app::kRecordingHasNoName);
      };
      if (unfinished) {
        replay->on_keys_ended = [&window] {
          window->set_status_line(app::kRecordingUnfinished);
        };
      }
      host = replay.get();
    } else {
      // The recording names the version and the data it is played on. To
      // a file with --record; else in memory, for the player to save after
      // a game.
      const std::string hash = app::data_hash(".").value_or("");
      recorder =
          cl.record_file.empty()
              ? std::make_unique<host::RecordingHost>(*window, std::cerr,
                                                      app::kVersion, hash)
              : std::make_unique<host::RecordingHost>(
                    *window, cl.record_file, std::cerr, app::kVersion, hash);
      recorder->on_failure = [&window](const std::string& line) {
        window->set_status_line(line);
      };
      host = recorder.get();
    }
    if (!launch.kept_scores.empty()) {
      kept = std::make_unique<app::KeptScores>(launch.kept_scores, std::cerr);
      keeper = std::make_unique<app::KeptPlaceHost>(*host, *kept);
      host = keeper.get();
      // A table that could not be kept is said on the table's screen until
      // the next game begins.
      kept->on_failure = [&window](const std::string& line) {
        window->set_status_line(line);
      };
      keeper->on_frame = [&window] { window->set_status_line(""); };
    }

    // The options screen's choices are kept in the settings file, only the
    // lines of what was chosen changed.
    window->on_options_changed =
        [&launch](const host::WindowOptions& o,
                  const std::vector<std::string>& changed) -> std::string {
      app::Settings s = launch.settings;
      s.window = o;
      std::string why;
      if (app::save_settings(launch.settings_file, s, changed, why)) return "";
      std::cerr << "skarvel: the options are not kept: " << why << "\n";
      return "The options are not kept: " + why;
    };
    window->key_name_known = [](const std::string& name) {
      std::string canonical;
      return app::known_key_name(name, canonical);
    };
    window->on_screenshot = [&env](const std::uint32_t* pixels, int w, int h) {
      return app::save_picture(pixels, w, h, env.getenv, std::time(nullptr));
    };

    // The display gone under the game ends the program at once: the
    // recording gets its end line first.
    window->on_display_lost = [&recorder] {
      if (recorder) recorder->finish();
    };

    auto form = app::create_main_window(*host);
    // The title picture is on the surface now, and a round shrinks it
    // away; its decoded copy is not needed again.
    app::release_title_picture();
    if (kept) app::keep_scores(*kept, *keeper, *form);
    if (recorder) app::mark_games(*form, *recorder);
    if (recorder && cl.record_file.empty()) {
      game::TForm1* played = form.get();
      window->on_save_recording = [&recorder, &env, played]() -> std::string {
        if (recorder->games() == 0) return "No game has been played yet";
        // The score as the game shows it, in points.
        return app::save_recording(recorder->text(),
                                   std::int64_t{played->score} * 10, env.getenv,
                                   std::time(nullptr));
      };
    }
    window->show_title_overlay();
    // The first start says, on the title, that the game flashes.
    if (launch.first_start && !replay) window->show_flashing_notice();
    if (replay) {
      // The recorded games start by themselves once the window shows.
      // One that stops where its recording did, in the middle of a game,
      // says so over the picture that stays: no table, no button.
      form->OnShow = [&form, &replay, &window] {
        if (app::play_recorded_games(*form, *replay)) {
          window->set_status_line(app::kRecordingStopsHere);
        }
      };
    }
    status = host->run();
  } catch (const platform::EQuitRequested&) {
    // The window was closed, maybe in the middle of a game.
    status = 0;
  } catch (const std::exception& e) {
    std::cerr << "Skarvel 2002: " << e.what() << "\n";
    status = 1;
  }
  if (window) sdl::end_program(status);
  return status;
}
