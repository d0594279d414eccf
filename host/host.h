// Everything the game needs from the outside world apart from the drawing
// surface: key state, the key queue, time, sound, the text prompt, the error
// box and presenting the surface. Five implementations: the desktop window
// (sdl/host.h), the browser page (web/host.h), the headless host of the
// tests and the simulator (host/headless_host.h), and the recording and
// replaying hosts, which wrap another one (host/recording_host.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/memory_stream.h"

namespace host {

class TForm;

// Virtual-key codes of the keys the game asks about.
enum VirtualKey : int {
  VK_TAB = 9,
  VK_RETURN = 13,
  VK_SHIFT = 16,
  VK_SPACE = 32,
  VK_A = 65,
  VK_Z = 90,
};

// The most characters the prompt's one-line field holds.
constexpr std::size_t kNameFieldLength = 255;

struct PromptResult {
  bool ok = false;   // closed with OK (Return); false for Cancel, Escape, close
  std::string text;  // the field's text, UTF-8, at most kNameFieldLength
                     // characters
};

class Host {
 public:
  virtual ~Host() = default;

  // The form whose surface and controls this host shows.
  virtual void attach(TForm* form) = 0;

  // Whether the key is down at this moment (the key query).
  virtual bool key_down(int vk) = 0;
  // Drops every pending key message without handling it.
  virtual void flush_keys() = 0;
  // The millisecond counter; wraps at 2^32.
  virtual std::uint32_t time_ms() = 0;
  virtual void sleep_ms(std::uint32_t ms) = 0;

  // Stops whatever sound plays.
  virtual void stop_sound() = 0;
  // Starts the in-memory WAV image asynchronously, cutting off the old sound.
  // Bytes that are not a playable WAV play nothing.
  virtual void play_sound(const platform::TMemoryStream& wav) = 0;

  // A modal prompt: caption, prompt line above a one-line field holding
  // `initial`, OK and Cancel. `detail` is one more line under the prompt
  // (the score being entered); a host without room for it leaves it out.
  virtual PromptResult input_box(const std::string& caption,
                                 const std::string& prompt,
                                 const std::string& initial,
                                 const std::string& detail) = 0;
  // A modal error box (stop icon, OK, the game's name as caption). The text
  // is shown as given.
  virtual void error_box(const std::string& message) = 0;

  // Shows the surface now.
  virtual void present() = 0;

  // The frame loop starts a pass (called before anything else of the frame).
  virtual void frame_begin() {}
  // A frame's drawing is done: the host shows it and takes its events (the
  // window's own keys, closing, a pause, which it may hold here). The
  // headless host ignores it.
  virtual void frame_end() {}
  // The game spins on the clock (the crash flash, the mission message) and
  // may have drawn since: the host may show the picture as it stands and
  // take its events. The headless host ignores it.
  virtual void waiting() {}

  // Runs the message loop until the window is closed; returns the exit code.
  virtual int run() = 0;
};

}  // namespace host
