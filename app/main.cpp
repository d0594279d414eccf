// The game: reads the command line and the settings, finds its data, opens
// the main window with its title picture and runs the window's message loop
// until the window is closed. A recorded game is written or played back
// through a host that wraps the window.
#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/launch.h"
#include "app/startup.h"
#include "platform/errors.h"
#include "platform/key_script.h"
#include "platform/recording_host.h"
#include "platform/sdl_host.h"

namespace {

// Reads the recording to replay; false after saying why.
bool read_recording(const std::string& path, plat::KeyScript& script) {
  std::string why;
  switch (plat::read_key_script(path, script, why)) {
    case plat::ScriptRead::kCannotRead:
      std::cerr << "skarvel: cannot read the recording " << path << ": " << why
                << "\n";
      return false;
    case plat::ScriptRead::kNotScript:
      std::cerr << "skarvel: " << path << " is not a recorded game: " << why
                << "\n";
      return false;
    case plat::ScriptRead::kRead:
      break;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  app::Launch launch;
  if (auto done = app::prepare_launch(
          args, app::process_environment(argc > 0 ? argv[0] : ""), launch,
          std::cout, std::cerr)) {
    return *done;
  }
  const app::CommandLine& cl = launch.command_line;
  plat::KeyScript script;
  if (!cl.replay_file.empty() && !read_recording(cl.replay_file, script)) {
    return 1;
  }

  try {
    plat::SdlHost window(cl.window);
    std::unique_ptr<plat::RecordingHost> recorder;
    std::unique_ptr<plat::ReplayHost> replay;
    std::unique_ptr<app::KeptScores> kept;
    std::unique_ptr<app::KeptPlaceHost> keeper;
    plat::Host* host = &window;
    if (!launch.kept_scores.empty()) {
      kept = std::make_unique<app::KeptScores>(launch.kept_scores, std::cerr);
      keeper = std::make_unique<app::KeptPlaceHost>(window, *kept);
      host = keeper.get();
      // A table that could not be kept is said on the table's screen until
      // the next game begins.
      kept->on_failure = [&window](const std::string& line) {
        window.set_notice(line);
      };
      keeper->on_frame = [&window] { window.set_notice(""); };
    } else if (!cl.record_file.empty()) {
      recorder = std::make_unique<plat::RecordingHost>(window, cl.record_file,
                                                       std::cerr);
      host = recorder.get();
    } else if (!cl.replay_file.empty()) {
      replay = std::make_unique<plat::ReplayHost>(window, std::move(script));
      host = replay.get();
    }

    // The display gone under the game ends the program at once: the
    // recording gets its end line first.
    window.on_display_lost = [&recorder] {
      if (recorder) recorder->finish();
    };

    auto form = app::create_main_window(*host);
    if (kept) app::keep_scores(*kept, *keeper, *form);
    if (recorder) app::mark_games(*form, *recorder);
    if (replay) {
      // The recorded games start by themselves once the window shows.
      form->OnShow = [&form, &replay] {
        app::play_recorded_games(*form, *replay);
      };
    }
    return host->run();
  } catch (const plat::EQuitRequested&) {
    // The window was closed, maybe in the middle of a game.
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Skarvel 2002: %s\n", e.what());
    return 1;
  }
}
