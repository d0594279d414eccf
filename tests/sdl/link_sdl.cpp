// The window linked on its own: a form shown in a window on SDL's dummy
// video driver, its key query, and the keys' names.
#include <cstdio>
#include <cstdlib>

#include "host/forms.h"
#include "sdl/host.h"

int main() {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  int presented = 0;
  {
    sdl::SdlHost h;
    host::TForm form(h);
    form.Caption = "Linked";
    h.attach(&form);
    h.on_presented = [&](const std::uint32_t*, int, int) { ++presented; };
    form.Repaint();
    h.frame_end();
    if (h.key_down(host::VK_RETURN)) presented = -1000;
    h.attach(nullptr);
  }
  const host::KeyNames names = sdl::SdlKeyNames({});
  const bool ok = presented == 2 && !names.action[0].empty();
  if (!ok)
    std::fprintf(stderr, "link_sdl: the window failed (%d)\n", presented);
  return ok ? 0 : 1;
}
