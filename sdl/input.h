// The window's input: the keys and controller buttons bound to each of the
// game's actions, the controllers plugged in, the start button held down by
// the mouse, and the table's grace (a Return just after a game starts no
// other). No window and no events here: the host hands it what it sees.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/window_options.h"

namespace sdl {

// Return or Enter, whatever the modifiers.
bool return_key(const SDL_Keysym& k);
// P, Pause or Escape: the pause's keys.
bool pause_key(const SDL_Keysym& k);

// The key names of SdlKeyNames, SDL's video already open.
host::KeyNames key_names_of(const host::WindowOptions& options);

struct Input {
  Input() = default;
  ~Input();
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  // The keys and buttons of each action as the options bind them (the
  // game's own where they bind none).
  void bind(const host::WindowOptions& options);
  // Whether any key or button of `a`, or the left stick, holds it down.
  bool action_down(host::Action a) const;
  void controller_added(int device_index);
  void controller_removed(SDL_JoystickID id);
  // Whether a controller's button is Start as the pause's button.
  bool start_pauses(const SDL_ControllerButtonEvent& b) const;

  // A game began from the title or the table at `now_us`: the table that
  // follows it takes no Return in its first second.
  void game_started(std::uint64_t now_us);
  // Whether Return (or Start) may start a game at `now_us`.
  bool return_allowed(std::uint64_t now_us) const;

  std::vector<SDL_Scancode> keys[host::kActions];
  std::vector<SDL_GameControllerButton> buttons[host::kActions];
  std::vector<SDL_GameController*> controllers;
  // A left press that began inside `start` (it clicks when released there).
  bool start_pressed = false;
  // The player's last input was a controller's (a button or the stick),
  // not a key: "Paused" and the prompt name its buttons.
  bool controller_in_use = false;
  // Whether a controller button is bound to one of the game's actions.
  bool bound(SDL_GameControllerButton b) const;

 private:
  // When the table appeared after a game.
  bool after_game_ = false;
  std::uint64_t table_at_us_ = 0;
};

}  // namespace sdl
