// The game's variables, listed once. Each list hands every variable of its
// kind to the macro X, in the order of declaration, its name first (so
// that one macro X(name, ...) can walk any list). The main window declares
// its state from these lists (form1.h), and whatever copies or shows the
// whole state walks the same lists: the search's snapshot, the simulator's
// record, the tests. A new variable is one more line here.
//
// The types named here are those of form1.h; the lists expand only where
// they are used, after it.
#pragma once

// The loaded assets, kept for the whole run. X(name, type).
#define GAME_SOUNDS(X)                                       \
  X(fire_sound, std::unique_ptr<platform::TMemoryStream>)    \
  X(bomb_sound, std::unique_ptr<platform::TMemoryStream>)    \
  X(hit_sound, std::unique_ptr<platform::TMemoryStream>)     \
  X(hit_obj_sound, std::unique_ptr<platform::TMemoryStream>) \
  X(dead_sound, std::unique_ptr<platform::TMemoryStream>)    \
  X(rocket_sound, std::unique_ptr<platform::TMemoryStream>)
#define GAME_PICTURES(X)                         \
  X(sprites, std::unique_ptr<platform::TBitmap>) \
  X(digits, std::unique_ptr<platform::TBitmap>)

// Single numbers and the name typed last; all zero (empty) at start.
// X(name, type). The random generator's seed comes last: 0 at start, never
// reseeded.
#define GAME_SCALARS(X)         \
  X(score, std::int32_t)        \
  X(lives, std::int32_t)        \
  X(stage, std::int32_t)        \
  X(crashed, std::int32_t)      \
  X(scroll_pos, std::int32_t)   \
  X(fire_held, std::int32_t)    \
  X(bomb_held, std::int32_t)    \
  X(ship_x, std::int32_t)       \
  X(ship_y, std::int32_t)       \
  X(shots_out, std::int32_t)    \
  X(bombs_out, std::int32_t)    \
  X(fuel, std::int32_t)         \
  X(mission_done, std::int32_t) \
  X(controls_on, std::int32_t)  \
  X(player_name, std::string)   \
  X(rand_seed, std::uint32_t)

// The landscape, rows 1..20001 (LandscapeRows). X(name).
#define GAME_LANDSCAPE(X) \
  X(ground)               \
  X(roof)                 \
  X(obj_code)             \
  X(obj_height)

// Arrays indexed from 1 (Slots). X(name, element type, count).
#define GAME_SLOTS(X)             \
  X(stage_start, std::int32_t, 6) \
  X(hi_score, std::int32_t, 8)    \
  X(hi_name, std::string, 8)      \
  X(shot_x, std::int32_t, 5)      \
  X(shot_y, std::int32_t, 5)      \
  X(shot_on, std::int32_t, 5)     \
  X(bomb_x, std::int32_t, 3)      \
  X(bomb_y, std::int32_t, 3)      \
  X(bomb_on, std::int32_t, 3)     \
  X(enemy_on, std::int32_t, 6)    \
  X(enemy_x, std::int32_t, 6)     \
  X(enemy_y, std::int32_t, 6)

// Counters for the simulator and the tools, apart from the game's own
// state: no game rule reads them. X(name, type).
#define TOOL_COUNTERS(X)                                                      \
  X(frames, std::int64_t)       /* passes of the frame loop since start-up */ \
  X(missions, std::int64_t)     /* missions completed since start-up */       \
  X(random_calls, std::int64_t) /* draws of Random since start-up */

// The whole state the game plays on, which a copy of a running game carries:
// the scalars, the landscape and the slots, not the assets.
#define GAME_STATE(X) \
  GAME_SCALARS(X)     \
  GAME_LANDSCAPE(X)   \
  GAME_SLOTS(X)

// Member declarations, all zero (empty) at start: GAME_MEMBER for the
// single ones (GAME_SCALARS(GAME_MEMBER), TOOL_COUNTERS(GAME_MEMBER), the
// assets), GAME_STATE_MEMBERS for the whole of GAME_STATE, as the form and
// every copy of its state hold it.
#define GAME_MEMBER(name, type) type name{};
#define GAME_MEMBER_ROWS(name) ::game::LandscapeRows name;
#define GAME_MEMBER_SLOTS(name, type, count) ::game::Slots<type, count> name{};
#define GAME_STATE_MEMBERS         \
  GAME_SCALARS(GAME_MEMBER)        \
  GAME_LANDSCAPE(GAME_MEMBER_ROWS) \
  GAME_SLOTS(GAME_MEMBER_SLOTS)
