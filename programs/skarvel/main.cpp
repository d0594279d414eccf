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

#include "app/data_hash.h"
#include "app/launch.h"
#include "app/startup.h"
#include "app/version.h"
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

  try {
    sdl::SdlHost window(cl.window);
    std::unique_ptr<host::RecordingHost> recorder;
    std::unique_ptr<host::ReplayHost> replay;
    host::Host* host = &window;
    if (!cl.record_file.empty()) {
      // The recording names the version and the data it is played on.
      recorder = std::make_unique<host::RecordingHost>(
          window, cl.record_file, std::cerr, app::kVersion,
          app::data_hash(".").value_or(""));
      host = recorder.get();
    } else if (!cl.replay_file.empty()) {
      replay = std::make_unique<host::ReplayHost>(window, std::move(script));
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
    return host->run();
  } catch (const platform::EQuitRequested&) {
    // The window was closed, maybe in the middle of a game.
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Skarvel 2002: %s\n", e.what());
    return 1;
  }
}
