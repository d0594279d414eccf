// How the player wants the window: filled from the command line and the
// settings file by app/, honoured by the SDL host. Nothing here changes the
// game; every field has the plain default.
#pragma once

#include <string>
#include <vector>

namespace host {

// The six keys of the game as actions, for the key and button bindings.
enum class Action { kUp, kDown, kBack, kForwards, kFire, kBomb };
constexpr int kActions = 6;

// The largest whole-number scale of the picture.
constexpr int kMaxScale = 16;

// The keys of each action as the player's keyboard prints them (the key in
// A's place prints Q on a French layout), and the two volume keys; by
// default the names of the keys by their place.
struct KeyNames {
  std::string action[kActions] = {"A", "Z", "Space", "Shift", "Return", "Tab"};
  std::string quieter = "-";
  std::string louder = "=";
  // The window's own keys for the options screen, on the first start's
  // notice for reduced flashing, and on the table for saving the recording
  // (empty where there is none to save).
  std::string options = "O";
  std::string reduce_flashing = "F";
  std::string save_recording = "S";
  // The controller's buttons of each action, and whether a controller is
  // the player's last input: "Paused" and the prompt then name its buttons.
  std::string button[kActions] = {"D-pad up",    "D-pad down", "D-pad left",
                                  "D-pad right", "A",          "B, X"};
  bool controller = false;
};

struct WindowOptions {
  bool fullscreen = false;
  int scale = 0;     // whole-number scale; 0: the largest that fits
  bool fit = false;  // sharp scaling to fill the window, aspect kept
  bool mute = false;
  int volume = 100;  // 0 .. 100, of the sounds' own loudness
  bool reduce_flashing = false;
  // Keyboard keys by position (SDL scancode names, e.g. "A", "Space",
  // "Left Shift") and controller buttons (SDL game-controller button
  // names, e.g. "a", "dpup") for each action, indexed by Action. Empty:
  // the game's own keys and the default controller layout.
  std::vector<std::string> keys[kActions];
  std::vector<std::string> buttons[kActions];
};

}  // namespace host
