// A copy of everything a running game is made of between two frames: the
// game variables, the landscape arrays with their objects, the slots, the
// random generator, the drawing surface with its brush, pen and font, and
// the host's clock and frame count. Restoring it into another form on
// another headless host lets that pair play on exactly as the original
// would, which is what lets the search try several ways from one moment.
//
// The platform references of a form (its host, its assets, its controls'
// handlers) are not part of it: a snapshot is restored into a form that has
// loaded the same assets. The host's record of sounds is not kept either;
// restoring clears it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/form1.h"
#include "host/headless_host.h"

namespace search {

struct GameSnapshot {
  // The game's variables and the tools' counters, as the form has them.
  GAME_STATE_MEMBERS
  TOOL_COUNTERS(GAME_MEMBER)

  // The window: the start button, the title picture's size, the surface.
  bool start_visible = true, start_enabled = true;
  int image_width = 0, image_height = 0;
  std::vector<platform::TColor> pixels;
  platform::TCanvas::TBrush brush;
  platform::TCanvas::TPen pen;
  platform::TCanvas::TFont font;

  // The host.
  std::uint32_t clock = 0, clock_step = 1;
  std::int64_t frame = 0, flushes = 0, presents = 0, sleeps_ms = 0;
  int prompts = 0;
  bool sound_playing = false;

  static GameSnapshot capture(const game::TForm1& form,
                              const host::HeadlessHost& host);
  // Fills `into` from `form` and `host`, reusing its buffers.
  static void capture_into(GameSnapshot& into, const game::TForm1& form,
                           const host::HeadlessHost& host);
  void restore(game::TForm1& form, host::HeadlessHost& host) const;
};

}  // namespace search
