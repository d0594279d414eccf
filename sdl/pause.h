// The pause and what the window writes over the game's picture: "Paused"
// with the keys, a notice for a moment (the volume, the sound off or on),
// the program's own status line. None of it is ever drawn into the game's
// surface.
#pragma once

#include <cstdint>
#include <string>

#include "host/options_screen.h"
#include "host/overlay.h"
#include "platform/canvas.h"

namespace sdl {

struct Pause {
  // A pause asked for by a key or by losing the focus; taken in the frame's
  // sleep.
  void request(bool for_focus);
  // The focus came back before the pause was taken: one asked for by the
  // focus alone is dropped.
  void focus_back();

  // Shows `text` as the notice from `now_us` on, for a moment.
  void show_notice(const std::string& text, std::uint64_t now_us);
  // Whether a notice is still to be shown (one whose time is up goes).
  bool notice_shown(std::uint64_t now_us);
  // Whether a notice is up whose time has run out (the picture changes).
  bool notice_due(std::uint64_t now_us) const;

  // Whether anything lies over the picture at `now_us`.
  bool over_picture(std::uint64_t now_us);
  // Draws what lies over the picture into `over`.
  void draw(const platform::TPixelBuffer& over, std::uint64_t now_us);

  bool requested = false;
  bool for_focus = false;  // asked for by losing the focus alone
  bool paused = false;
  // The keys as the layout prints them, listed under "Paused".
  host::KeyNames key_names;
  // The program's own line at the foot of the picture (a hall of fame that
  // could not be kept), shown until it is taken away.
  std::string status_line;
  std::string notice;
  std::uint64_t notice_until_us = 0;
  // The title is shown (no game has begun yet): its key lines follow the
  // keys, and the options key is named under the start button.
  bool title = false;
  // The first start's notice on the title, that the game flashes.
  bool flashing_notice = false;
  // The table after a game: the keys that save what was played are named.
  bool table = false;
  // The options screen while it is open; null otherwise.
  const host::OptionsScreen* options = nullptr;
};

}  // namespace sdl
