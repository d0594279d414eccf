// Input of the real window: the six keys read by their place on the
// keyboard, game controllers, their names as the layout prints them, and the
// table's grace.
#include "sdl/input.h"

#include <algorithm>

#include "host/options_screen.h"

namespace sdl {

namespace {

// How far the left stick must lean to steer: half way.
constexpr Sint16 kStick = 16384;
// After a game, Return starts the next one only after this long, so that a
// player still firing as the game ends does not start another at once.
constexpr std::uint64_t kTableGraceUs = 1000000;

}  // namespace

bool pause_key(const SDL_Keysym& k) {
  return k.sym == SDLK_p || k.scancode == SDL_SCANCODE_PAUSE ||
         k.scancode == SDL_SCANCODE_ESCAPE;
}

bool return_key(const SDL_Keysym& k) {
  return k.sym == SDLK_RETURN || k.sym == SDLK_KP_ENTER ||
         k.sym == SDLK_RETURN2;
}

namespace {

// The keys of action `a`: those the options bind, else the game's keys by
// position, where A, Z, ... lie on an English keyboard, whatever the layout
// prints on them.
std::vector<SDL_Scancode> bound_keys(const host::WindowOptions& options,
                                     int a) {
  static const std::vector<SDL_Scancode> kKeys[host::kActions] = {
      {SDL_SCANCODE_A},
      {SDL_SCANCODE_Z},
      {SDL_SCANCODE_SPACE},
      {SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RSHIFT},
      {SDL_SCANCODE_RETURN, SDL_SCANCODE_KP_ENTER, SDL_SCANCODE_RETURN2},
      {SDL_SCANCODE_TAB},
  };
  std::vector<SDL_Scancode> keys;
  for (const std::string& name : options.keys[a]) {
    const SDL_Scancode sc = SDL_GetScancodeFromName(name.c_str());
    if (sc != SDL_SCANCODE_UNKNOWN) keys.push_back(sc);
  }
  if (keys.empty()) keys = kKeys[a];
  return keys;
}

// What the key at this place prints on the present layout.
std::string layout_name(SDL_Scancode sc) {
  const SDL_Keycode k = SDL_GetKeyFromScancode(sc);
  const char* name = k != SDLK_UNKNOWN ? SDL_GetKeyName(k) : nullptr;
  if (name == nullptr || *name == '\0') name = SDL_GetScancodeName(sc);
  return name != nullptr ? name : "";
}

// The names of some keys in a few words: "Left Shift" and "Right Shift" are
// "Shift", the keypad's Enter goes without saying beside Return.
std::string names_of(const std::vector<SDL_Scancode>& keys) {
  std::vector<std::string> names;
  for (SDL_Scancode sc : keys) {
    const std::string n = layout_name(sc);
    if (!n.empty() && std::find(names.begin(), names.end(), n) == names.end()) {
      names.push_back(n);
    }
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i].rfind("Left ", 0) != 0) continue;
    const std::string both = names[i].substr(5);
    auto right = std::find(names.begin(), names.end(), "Right " + both);
    if (right == names.end()) continue;
    names.erase(right);
    names[i] = both;
  }
  if (std::find(names.begin(), names.end(), "Return") != names.end()) {
    names.erase(std::remove(names.begin(), names.end(), "Keypad Enter"),
                names.end());
  }
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

}  // namespace

host::KeyNames key_names_of(const host::WindowOptions& options) {
  host::KeyNames names;
  for (int a = 0; a < host::kActions; ++a) {
    const std::string n = names_of(bound_keys(options, a));
    if (!n.empty()) names.action[a] = n;
  }
  const std::string quieter = layout_name(SDL_SCANCODE_MINUS);
  const std::string louder = layout_name(SDL_SCANCODE_EQUALS);
  if (!quieter.empty()) names.quieter = quieter;
  if (!louder.empty()) names.louder = louder;
  for (int a = 0; a < host::kActions; ++a) {
    const auto action = static_cast<host::Action>(a);
    const std::vector<std::string>& bound = options.buttons[a].empty()
                                                ? host::default_buttons(action)
                                                : options.buttons[a];
    std::string labels;
    for (const std::string& b : bound) {
      labels += (labels.empty() ? "" : ", ") + host::button_label(b);
    }
    names.button[a] = labels;
  }
  return names;
}

host::KeyNames SdlKeyNames(const host::WindowOptions& options) {
  // The layout comes with the display; without one, the names by place.
  const bool open = SDL_WasInit(SDL_INIT_VIDEO) != 0;
  // No display named: nothing to ask, and no display library complaining
  // that it found none.
  const char* driver = SDL_getenv("SDL_VIDEODRIVER");
  const bool display = SDL_getenv("DISPLAY") != nullptr ||
                       SDL_getenv("WAYLAND_DISPLAY") != nullptr ||
                       (driver != nullptr && *driver != '\0');
  const bool opened =
      !open && display && SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  host::KeyNames names = key_names_of(options);
  if (opened) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  if (!open && SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
  return names;
}

Input::~Input() {
  for (SDL_GameController* c : controllers) SDL_GameControllerClose(c);
}

void Input::bind(const host::WindowOptions& options) {
  static const std::vector<SDL_GameControllerButton> kButtons[host::kActions] =
      {
          {SDL_CONTROLLER_BUTTON_DPAD_UP},
          {SDL_CONTROLLER_BUTTON_DPAD_DOWN},
          {SDL_CONTROLLER_BUTTON_DPAD_LEFT},
          {SDL_CONTROLLER_BUTTON_DPAD_RIGHT},
          {SDL_CONTROLLER_BUTTON_A},
          {SDL_CONTROLLER_BUTTON_B, SDL_CONTROLLER_BUTTON_X},
      };
  for (int a = 0; a < host::kActions; ++a) {
    keys[a] = bound_keys(options, a);
    buttons[a].clear();
    for (const std::string& name : options.buttons[a]) {
      const SDL_GameControllerButton b =
          SDL_GameControllerGetButtonFromString(name.c_str());
      if (b != SDL_CONTROLLER_BUTTON_INVALID) buttons[a].push_back(b);
    }
    if (buttons[a].empty()) buttons[a] = kButtons[a];
  }
}

bool Input::action_down(host::Action a) const {
  const int i = static_cast<int>(a);
  const Uint8* state = SDL_GetKeyboardState(nullptr);
  for (SDL_Scancode sc : keys[i]) {
    if (state[sc] != 0) return true;
  }
  for (SDL_GameController* c : controllers) {
    for (SDL_GameControllerButton b : buttons[i]) {
      if (SDL_GameControllerGetButton(c, b) != 0) return true;
    }
    const Sint16 x = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
    const Sint16 y = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY);
    if ((a == host::Action::kUp && y <= -kStick) ||
        (a == host::Action::kDown && y >= kStick) ||
        (a == host::Action::kBack && x <= -kStick) ||
        (a == host::Action::kForwards && x >= kStick)) {
      return true;
    }
  }
  return false;
}

void Input::controller_added(int device_index) {
  if (!SDL_IsGameController(device_index)) return;
  const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(device_index);
  for (SDL_GameController* c : controllers) {
    if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c)) == id) return;
  }
  if (SDL_GameController* c = SDL_GameControllerOpen(device_index)) {
    controllers.push_back(c);
  }
}

void Input::controller_removed(SDL_JoystickID id) {
  for (auto it = controllers.begin(); it != controllers.end(); ++it) {
    if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(*it)) == id) {
      SDL_GameControllerClose(*it);
      controllers.erase(it);
      return;
    }
  }
}

bool Input::bound(SDL_GameControllerButton b) const {
  for (const auto& list : buttons) {
    for (SDL_GameControllerButton x : list) {
      if (x == b) return true;
    }
  }
  return false;
}

bool Input::start_pauses(const SDL_ControllerButtonEvent& b) const {
  if (b.button != SDL_CONTROLLER_BUTTON_START) return false;
  // Start bound to one of the game's actions plays, and pauses nothing.
  for (const auto& bound : buttons) {
    for (SDL_GameControllerButton x : bound) {
      if (x == SDL_CONTROLLER_BUTTON_START) return false;
    }
  }
  return true;
}

void Input::game_started(std::uint64_t now_us) {
  after_game_ = true;
  table_at_us_ = now_us;
  start_pressed = false;
}

bool Input::return_allowed(std::uint64_t now_us) const {
  return !after_game_ || now_us - table_at_us_ >= kTableGraceUs;
}

}  // namespace sdl
