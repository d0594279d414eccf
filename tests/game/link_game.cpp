// The game linked on its own: the main window made on the headless host,
// its files read, a round set up and a frame played.
#include <cstdio>

#include "game/form1.h"
#include "game/stages.h"
#include "host/headless_host.h"

int main() {
  host::HeadlessHost h;
  game::TForm1 form(h);
  form.FormCreate();
  form.lives = 3;
  form.stage = 1;
  form.stage_start = game::kStageStarts;
  form.initialiseClick();
  const std::int32_t before = form.scroll_pos;
  const bool going = form.frame();
  const bool ok = going && form.frames == 1 && h.frame_ends == 1 &&
                  form.scroll_pos == before + 1 && form.sprites != nullptr;
  if (!ok) std::fprintf(stderr, "link_game: the frame did not play\n");
  return ok ? 0 : 1;
}
