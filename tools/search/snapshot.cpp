/*
 * Moves the whole state of a game between a live form with its headless host and a GameSnapshot.
 * capture_into and restore mirror each other: the macro lists carry the game's variables, and the
 * window, surface and host fields are copied by hand, so a field added to one of them needs its
 * line in the other.
 */
#include "tools/search/snapshot.h"

#include <algorithm>

namespace search {

namespace {

constexpr std::size_t kPixels =
    static_cast<std::size_t>(platform::TCanvas::kWidth) *
    platform::TCanvas::kHeight;

}  // namespace

GameSnapshot GameSnapshot::capture(const game::TForm1& form,
                                   const host::HeadlessHost& host) {
  GameSnapshot s;
  capture_into(s, form, host);
  return s;
}

void GameSnapshot::capture_into(GameSnapshot& s, const game::TForm1& f,
                                const host::HeadlessHost& h) {
// The list is expanded once per variable; whatever else an entry carries besides the name falls
// into the ignored `...`.
#define SNAPSHOT_TAKE(name, ...) s.name = f.name;
  GAME_STATE(SNAPSHOT_TAKE)
  TOOL_COUNTERS(SNAPSHOT_TAKE)
#undef SNAPSHOT_TAKE

  s.start_visible = f.start.Visible;
  s.start_enabled = f.start.Enabled;
  s.image_width = f.Image1.Width;
  s.image_height = f.Image1.Height;
  // A snapshot filled before already has this size, so nothing is allocated again.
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

void GameSnapshot::restore(game::TForm1& f, host::HeadlessHost& h) const {
#define SNAPSHOT_PUT(name, ...) f.name = name;
  GAME_STATE(SNAPSHOT_PUT)
  TOOL_COUNTERS(SNAPSHOT_PUT)
#undef SNAPSHOT_PUT

  f.start.Visible = start_visible;
  f.start.Enabled = start_enabled;
  f.Image1.Width = image_width;
  f.Image1.Height = image_height;
  // The smaller size bounds the copy: a snapshot never filled has no pixels and leaves the surface
  // as it is.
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
