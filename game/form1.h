// The main window of the game: its controls, the whole game state and the
// handlers that play it. Every handler reads and writes the state directly;
// each area of the game lives in its own file (landscape.cpp, round.cpp,
// frame_loop.cpp, objects.cpp, enemies.cpp, ship.cpp, shots.cpp, crash.cpp,
// score.cpp, hall_of_fame.cpp), the start-up in app/.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "game/colours.h"
#include "game/state.h"
#include "host/forms.h"
#include "host/host.h"
#include "platform/canvas.h"
#include "platform/memory_stream.h"

namespace game {

// Object codes: tens digit the kind, units digit the state.
enum : std::int32_t {
  OBJ_NONE = 0,
  OBJ_TARGET = 10,
  OBJ_WRECK = 12,
  OBJ_FUEL = 20,
  OBJ_ROCKET = 30,
  OBJ_ROCKET_UP = 31,
  OBJ_ROCKET_GONE = 32,
  OBJ_FLOATER_UP = 40,
  OBJ_FLOATER_DOWN = 41,
  OBJ_FLOATER_GONE = 42,
  OBJ_BASE = 50,
};

constexpr int kRows = 20001;      // landscape rows 1..20001
constexpr int kFileRows = 15001;  // rows read from "scape.txt"

// One landscape array, indexed by row number from 1. The floaters look five
// rows behind themselves, which at the very start of stage 1 means rows below
// 1: those rows read as 0. Any other row outside 1..20001 also reads as 0 and
// a write there goes nowhere.
class LandscapeRows {
 public:
  LandscapeRows() { cells_.fill(0); }
  std::int32_t& operator[](std::int64_t row) {
    if (row < 1 || row > kRows) {
      scratch_ = 0;
      return scratch_;
    }
    return cells_[static_cast<std::size_t>(row - 1)];
  }
  std::int32_t operator[](std::int64_t row) const {
    if (row < 1 || row > kRows) return 0;
    return cells_[static_cast<std::size_t>(row - 1)];
  }

 private:
  std::array<std::int32_t, kRows> cells_;
  std::int32_t scratch_ = 0;
};

// Slot arrays are indexed from 1, as the game counts its slots; element 0 is
// unused.
template <typename T, int N>
using Slots = std::array<T, N + 1>;

class TForm1 : public host::TForm {
 public:
  // The window made from its description (form1_dfm.cpp) and attached to
  // `host`. The title picture is the program's (a picture built into it),
  // which Image1 shows at its natural size, cut to kImage1Width x
  // kImage1Height; without one (the tools, the tests) Image1 shows nothing.
  explicit TForm1(host::Host& host, const platform::TBitmap* title = nullptr);

  static constexpr int kImage1Width = 545;
  static constexpr int kImage1Height = 449;

  // ---- Controls, in the order of their declaration (form1_dfm.cpp).
  host::TButton initialise, main_loop, move_ship, crash, change_score, start;
  host::TImage Image1;

  // ---- Handlers. The game runs the five hidden procedures by invoking
  // their buttons' Click (initialise.Click() and so on), which calls the
  // handler wired to it in the window's description at once.
  void FormCreate();         // form_create.cpp
  void startClick();         // round.cpp
  void initialiseClick();    // round.cpp
  void main_loopClick();     // frame_loop.cpp (ends with the hall of fame)
  bool frame();              // frame_loop.cpp: one pass of the loop
  void move_shipClick();     // ship.cpp
  void crashClick();         // crash.cpp
  void change_scoreClick();  // score.cpp

  // ---- Procedures of the window's module.
  void load_landscape();       // landscape.cpp
  void left_edge_rim();        // frame_loop.cpp
  void column_terrain(int i);  // frame_loop.cpp
  // The steps of one frame, in their order (frame_loop.cpp).
  void stage_changes();
  void stage_fill(std::int32_t x, std::int32_t y);
  void stage_six_end(std::uint32_t frame_start);
  void column_pass();
  void housekeeping();
  bool crash_exit();
  void object_step(int i);      // objects.cpp
  void hit_tests(int i);        // objects.cpp
  void enemy_step();            // enemies.cpp
  void key_latches();           // shots.cpp
  void launches_and_flights();  // shots.cpp
  void hall_of_fame();          // hall_of_fame.cpp

  // Called right after a new entry has gone into the hall of fame; empty:
  // nothing. The start-up uses it to keep the table between runs.
  std::function<void()> on_hall_of_fame_changed;

  // ---- Helpers (form1.cpp).
  void play_sound(const platform::TMemoryStream* image);
  void stop_sound();
  void flush_keys();
  bool key_down(int vk);
  std::int32_t Random(std::int32_t n);
  // Copies a picture of the sprite sheet; nothing when the sheet failed to
  // load at start-up.
  void copy_sprite(const platform::TRect& dest, const platform::TRect& source);

  // ---- Game state, in the order of declaration (state.h lists it).
  GAME_SOUNDS(GAME_MEMBER)
  GAME_PICTURES(GAME_MEMBER)
  GAME_STATE_MEMBERS

  // ---- Counters for the simulator and the tools; no game rule reads them.
  TOOL_COUNTERS(GAME_MEMBER)
};

}  // namespace game
