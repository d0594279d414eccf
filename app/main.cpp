// The game: reads the command line, opens the main window with its title
// picture and runs the window's message loop until the window is closed.
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/startup.h"
#include "platform/errors.h"
#include "platform/sdl_host.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  app::CommandLine command_line;
  if (auto done =
          app::handle_command_line(args, command_line, std::cout, std::cerr)) {
    return *done;
  }
  try {
    plat::SdlHost host(command_line.window);
    auto form = app::create_main_window(host);
    return host.run();
  } catch (const plat::EQuitRequested&) {
    // The window was closed, maybe in the middle of a game.
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Skarvel 2002: %s\n", e.what());
    return 1;
  }
}
