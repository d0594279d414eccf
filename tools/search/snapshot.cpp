#include "tools/search/snapshot.h"

#include <algorithm>

namespace search {

namespace {

constexpr std::size_t kPixels =
    static_cast<std::size_t>(plat::TCanvas::kWidth) * plat::TCanvas::kHeight;

}  // namespace

GameSnapshot GameSnapshot::capture(const game::TForm1& form,
                                   const plat::HeadlessHost& host) {
  GameSnapshot s;
  capture_into(s, form, host);
  return s;
}

void GameSnapshot::capture_into(GameSnapshot& s, const game::TForm1& f,
                                const plat::HeadlessHost& h) {
  s.score = f.score;
  s.lives = f.lives;
  s.stage = f.stage;
  s.crashed = f.crashed;
  s.scroll_pos = f.scroll_pos;
  s.fire_held = f.fire_held;
  s.bomb_held = f.bomb_held;
  s.ship_x = f.ship_x;
  s.ship_y = f.ship_y;
  s.shots_out = f.shots_out;
  s.bombs_out = f.bombs_out;
  s.fuel = f.fuel;
  s.mission_done = f.mission_done;
  s.controls_on = f.controls_on;
  s.player_name = f.player_name;
  s.ground = f.ground;
  s.roof = f.roof;
  s.obj_code = f.obj_code;
  s.obj_height = f.obj_height;
  s.stage_start = f.stage_start;
  s.hi_score = f.hi_score;
  s.hi_name = f.hi_name;
  s.shot_x = f.shot_x;
  s.shot_y = f.shot_y;
  s.shot_on = f.shot_on;
  s.bomb_x = f.bomb_x;
  s.bomb_y = f.bomb_y;
  s.bomb_on = f.bomb_on;
  s.enemy_on = f.enemy_on;
  s.enemy_x = f.enemy_x;
  s.enemy_y = f.enemy_y;
  s.rand_seed = f.rand_seed;
  s.frames = f.frames;
  s.missions = f.missions;
  s.random_calls = f.random_calls;

  s.start_visible = f.start.Visible;
  s.start_enabled = f.start.Enabled;
  s.image_width = f.Image1.Width;
  s.image_height = f.Image1.Height;
  s.pixels.resize(kPixels);
  std::copy_n(f.Canvas.data(), kPixels, s.pixels.data());
  s.brush = f.Canvas.Brush;
  s.pen = f.Canvas.Pen;
  s.font = f.Canvas.Font;

  s.clock = h.clock;
  s.clock_step = h.clock_step;
  s.frame = h.frame;
  s.flushes = h.flushes;
  s.presents = h.presents;
  s.sleeps_ms = h.sleeps_ms;
  s.prompts = h.prompts;
  s.sound_playing = h.sound_playing;
}

void GameSnapshot::restore(game::TForm1& f, plat::HeadlessHost& h) const {
  f.score = score;
  f.lives = lives;
  f.stage = stage;
  f.crashed = crashed;
  f.scroll_pos = scroll_pos;
  f.fire_held = fire_held;
  f.bomb_held = bomb_held;
  f.ship_x = ship_x;
  f.ship_y = ship_y;
  f.shots_out = shots_out;
  f.bombs_out = bombs_out;
  f.fuel = fuel;
  f.mission_done = mission_done;
  f.controls_on = controls_on;
  f.player_name = player_name;
  f.ground = ground;
  f.roof = roof;
  f.obj_code = obj_code;
  f.obj_height = obj_height;
  f.stage_start = stage_start;
  f.hi_score = hi_score;
  f.hi_name = hi_name;
  f.shot_x = shot_x;
  f.shot_y = shot_y;
  f.shot_on = shot_on;
  f.bomb_x = bomb_x;
  f.bomb_y = bomb_y;
  f.bomb_on = bomb_on;
  f.enemy_on = enemy_on;
  f.enemy_x = enemy_x;
  f.enemy_y = enemy_y;
  f.rand_seed = rand_seed;
  f.frames = frames;
  f.missions = missions;
  f.random_calls = random_calls;

  f.start.Visible = start_visible;
  f.start.Enabled = start_enabled;
  f.Image1.Width = image_width;
  f.Image1.Height = image_height;
  std::copy_n(pixels.data(), std::min(pixels.size(), kPixels), f.Canvas.data());
  f.Canvas.Brush = brush;
  f.Canvas.Pen = pen;
  f.Canvas.Font = font;

  h.clock = clock;
  h.clock_step = clock_step;
  h.frame = frame;
  h.flushes = flushes;
  h.presents = presents;
  h.sleeps_ms = sleeps_ms;
  h.prompts = prompts;
  h.sound_playing = sound_playing;
  h.sounds.clear();
}

}  // namespace search
