// The start-up linked on its own: the main window made on the headless host
// with its title picture and its files, and the command line read.
#include <cstdio>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/startup.h"
#include "app/title_picture.h"
#include "host/headless_host.h"

int main() {
  app::CommandLine command_line;
  std::string error;
  const bool parsed =
      app::parse_command_line({"--scale", "2", "--mute"}, command_line, error);
  host::HeadlessHost h;
  const auto form = app::create_main_window(h);
  // The title picture stands on the surface where Image1 shows it, and the
  // files were read.
  const platform::TBitmap& picture = app::title_picture();
  int shown = 0, lit = 0;
  for (int y = 0; y < app::kTitleShownHeight; y += 7) {
    for (int x = 0; x < app::kTitleShownWidth; x += 7) {
      const platform::TColor c = picture.Pixel(x, y);
      shown += form->Canvas.GetPixel(32 + x, 16 + y) == c;
      lit += c != platform::clBlack;
    }
  }
  const int samples =
      ((app::kTitleShownHeight + 6) / 7) * ((app::kTitleShownWidth + 6) / 7);
  const bool ok = parsed && command_line.window.scale == 2 &&
                  command_line.window.mute && shown == samples && lit > 100 &&
                  h.errors.empty() && form->sprites != nullptr;
  if (!ok) std::fprintf(stderr, "link_app: the start-up failed\n");
  return ok ? 0 : 1;
}
