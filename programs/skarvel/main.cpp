// The game: reads the command line and the settings, finds its data, opens
// the main window with its title picture and runs the window's message loop
// until the window is closed. A recorded game is written or played back
// through a host that wraps the window.
#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/launch.h"
#include "app/startup.h"
#include "host/key_script.h"
#include "host/recording_host.h"
#include "platform/errors.h"
#include "sdl/host.h"

namespace {

// Reads the recording to replay; false after saying why.
bool read_recording(const std::string& path, host::KeyScript& script) {
  std::string text;
  if (!host::read_key_script_file(path, text)) {
    std::cerr << "skarvel: cannot read the recording " << path << "\n";
    return false;
  }
  std::string why;
  if (!host::parse_key_script(text, script, why)) {
    std::cerr << "skarvel: " << path << " is not a recorded game: " << why
              << "\n";
    return false;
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
  host::KeyScript script;
  if (!cl.replay_file.empty() && !read_recording(cl.replay_file, script)) {
    return 1;
  }

  // The window outlives the game's own objects: they are gone, and what
  // they write is written, before the program ends.
  std::optional<sdl::SdlHost> window;
  int status = 0;
  try {
    window.emplace(cl.window);
    std::unique_ptr<host::RecordingHost> recorder;
    std::unique_ptr<host::ReplayHost> replay;
    host::Host* host = &*window;
    if (!cl.record_file.empty()) {
      recorder = std::make_unique<host::RecordingHost>(*window, cl.record_file,
                                                       std::cerr);
      host = recorder.get();
    } else if (!cl.replay_file.empty()) {
      replay = std::make_unique<host::ReplayHost>(*window, std::move(script));
      host = replay.get();
    }

    auto form = app::create_main_window(*host);
    auto kept = app::keep_scores(launch, *form, std::cerr);
    if (recorder) app::mark_games(*form, *recorder);
    if (replay) {
      // The recorded games start by themselves once the window shows.
      form->OnShow = [&form, &replay] {
        app::play_recorded_games(*form, *replay);
      };
    }
    status = host->run();
  } catch (const platform::EQuitRequested&) {
    // The window was closed, maybe in the middle of a game.
    status = 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Skarvel 2002: %s\n", e.what());
    status = 1;
  }
  if (window) sdl::end_program(status);
  return status;
}
