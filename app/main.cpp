// The game: opens the main window with its title picture and runs the
// window's message loop until the window is closed.
#include <cstdio>
#include <exception>

#include "app/startup.h"
#include "platform/errors.h"
#include "platform/sdl_host.h"

int main() {
  try {
    plat::SdlHost host;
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
