// The browser page: the form's surface on an HTML canvas scaled as the
// window scales it, the key query from KeyboardEvent.code, performance.now()
// as the clock, one Web Audio voice, and HTML dialogs for the prompt and the
// error box. Built with Emscripten and Asyncify: every wait of the game (the
// 8 ms sleep of a frame, the busy waits on the clock, which the game says it
// is in, the open dialogs) gives the browser its turn, so the game's code
// runs exactly as written.
//
// This header names nothing of Emscripten; the page's markup is
// web/shell.html, its script the modules in web/page/, the calls into them
// in web/host.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/window_options.h"
#include "platform/canvas.h"

namespace host {
class OptionsScreen;
}

namespace web {

class WebHost : public host::Host {
 public:
  WebHost();

  // ---- The page's frames= parameter.
  // frame_begin throws EStopRun when the frame count would exceed this;
  // negative: no limit.
  std::int64_t frame_limit = -1;
  // Frames begun since start-up.
  std::int64_t frame() const { return frame_; }

  // Lets the browser paint the picture shown so far before the start-up
  // goes on (at most a moment: where it does not paint, the start-up goes
  // on all the same).
  void let_paint();
  // Tells the page that the start-up is over.
  void ready();
  // Tells the page that the run ended here (frame limit reached); the last
  // picture stays.
  void stopped();
  // A line at the foot of the picture, over it but not on the surface
  // (empty: none).
  void set_status_line(const std::string& line);
  // Tells the page how many games of a replay are over and whether the
  // replay as a whole is.
  void games(int finished, bool replay_over);

  // ---- Host.
  void attach(host::TForm* form) override;
  bool key_down(int vk) override;
  void flush_keys() override;
  std::uint32_t time_ms() override;
  void sleep_ms(std::uint32_t ms) override;
  void stop_sound() override;
  void play_sound(const platform::TMemoryStream& wav) override;
  host::PromptResult input_box(const std::string& caption,
                               const std::string& prompt,
                               const std::string& initial,
                               const std::string& detail) override;
  void error_box(const std::string& message) override;
  void present() override;
  void frame_begin() override;
  void frame_end() override;
  void waiting() override;
  int run() override;

 private:
  // Lets the browser run its tasks, for `ms` milliseconds at least.
  void yield(std::uint32_t ms);
  // Shows the surface if a display refresh has passed since the last time.
  void present_if_due();
  // The surface with "Paused", a notice (`notice`, when not empty) and the
  // status line over it, in a copy.
  [[gnu::noinline]] const platform::TColor* compose(
      const platform::TColor* surface, const std::string& notice);
  // Holds the game at the frame's end, "Paused" over the picture, until
  // the page says to go on.
  void pause();
  // The options screen over the picture (O), until it is closed: each
  // choice at once, kept in the browser's localStorage.
  void options_screen();
  void read_options(const std::string& text);
  void keep_options();
  // The controller's buttons of the six actions for the page: a name a
  // line, an empty line for the window's own.
  std::string button_lines() const;
  // The key names "Paused" and the screen show.
  void refresh_key_names();

  host::TForm* form_ = nullptr;
  bool showed_plain_ = false;  // the last present showed the surface alone
  // The surface as the 2D canvas takes it, made at the first present on
  // it; a row is written each time before the page is handed it.
  std::unique_ptr<std::uint32_t[]> rgba_;
  // The surface with what lies over it (the pause, a notice).
  std::vector<platform::TColor> composed_;
  bool paused_ = false;
  std::string status_line_;
  host::KeyNames key_names_;
  // The player's options: volume and sound (the page's own, set through
  // its keys), reduced flashing, the picture's size (the page's script
  // sizes it), keys (by KeyboardEvent.code) and controller buttons (by the
  // window's names for them); the options screen while it is open.
  host::WindowOptions options_;
  const host::OptionsScreen* screen_ = nullptr;
  std::string show_notice_;
  std::int64_t frame_ = 0;
  double last_present_ = -1e9;
  // The frame's own account: when it began, how long it let the browser
  // run, how often, and how long it spent showing the surface.
  double frame_started_ = 0;
  double waited_ms_ = 0;
  int waits_ = 0;
  double presenting_ms_ = 0;
};

}  // namespace web
