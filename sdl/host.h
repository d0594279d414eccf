// The real window: an SDL2 window that shows the form's surface scaled to
// fit, draws the visible buttons over it, answers the key query from the
// keyboard state and the game controllers, plays the game's sounds on one
// voice and offers the modal prompt and the error box. Closing the window
// throws EQuitRequested out of whichever call notices it, so a game in
// progress ends as well.
//
// What the window adds for the player lives here and never touches the
// game's surface: full screen (F11, Alt+Enter), pause (P, Pause, Escape, or
// losing the focus), mute (M), fewer flashes on request.
//
// This header names no SDL type; everything SDL lives in the window's own
// files beside it (host_impl.h and the parts it holds).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/window_options.h"

namespace sdl {

// The colours of the window's own controls (0x00RRGGBB).
struct SdlLook {
  static constexpr std::uint32_t kFace = 0xD4D0C8;        // dialog face
  static constexpr std::uint32_t kLight = 0xFFFFFF;       // outer highlight
  static constexpr std::uint32_t kMidLight = 0xE8E6E1;    // inner highlight
  static constexpr std::uint32_t kShadow = 0x808080;      // inner shadow
  static constexpr std::uint32_t kDarkShadow = 0x404040;  // outer shadow
  static constexpr std::uint32_t kText = 0x000000;
  static constexpr std::uint32_t kGreyText = 0x808080;
  static constexpr std::uint32_t kField = 0xFFFFFF;
  // The start button sits on the black game surface with white caption, so
  // it gets a darker face of its own to keep the caption readable.
  static constexpr std::uint32_t kGameFace = 0x5C6270;
  static constexpr std::uint32_t kGameLight = 0xB4BAC8;
  static constexpr std::uint32_t kGameMidLight = 0x848A98;
  static constexpr std::uint32_t kGameShadow = 0x3A3E48;
  static constexpr std::uint32_t kGameDarkShadow = 0x15171C;
};

// One voice on the default audio device. No device means silence, and a
// device that goes away or comes back later is followed. Each WAV image is
// decoded and converted to the device's format once and kept, at most 64 MiB
// of it; an image that cannot be played plays nothing, and standard error
// says so once, with the file's name and the reason.
// The form a sound device plays: its rate, channels and sample format (an
// SDL audio format value).
struct SoundFormat {
  int freq = 0;
  int channels = 0;
  std::uint16_t format = 0;
};

// What the window asks the sound device for; the device may give another
// rate or number of channels.
SoundFormat wanted_sound_format();

// The converted form of one sound is at most this big (the cap of a sound
// file, about six minutes of CD-quality stereo).
constexpr std::size_t kMostConverted = std::size_t{64} << 20;

// A sound image as a device of some format plays it.
struct ConvertedSound {
  std::size_t size = 0;  // of the image
  std::vector<std::uint8_t> samples;
  std::string why;  // why it cannot be played; empty when it can
  // only its first platform::kMostSoundSeconds (at most kMostConverted
  // bytes) are kept
  bool cut = false;
};

// Decodes a WAV image with SDL's own reader and converts it to `to`, a piece
// at a time, keeping at most platform::kMostSoundSeconds of it and never
// more than kMostConverted bytes. Needs no sound device.
ConvertedSound convert_sound(const std::vector<std::uint8_t>& wav,
                             const SoundFormat& to);

class SdlAudio {
 public:
  explicit SdlAudio(bool muted = false);
  ~SdlAudio();
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;

  // Cuts off what plays, then queues the image (unless muted). Returns
  // whether anything was queued. `name` is the file the image came from,
  // for the warning.
  bool play(const std::vector<std::uint8_t>& wav, const std::string& name = "");
  void stop();
  void set_muted(bool muted);
  bool muted() const { return muted_; }
  // 0 .. 100 of the sounds' own loudness; what plays keeps its volume.
  void set_volume(int volume);
  int volume() const { return volume_; }
  // Bytes still waiting to be played.
  std::uint32_t queued() const;
  // How many images were converted so far (each at most once per device
  // format).
  int conversions() const { return conversions_; }

  // The device with this id is gone / some output device appeared.
  void device_removed(std::uint32_t id);
  void device_added();
  std::uint32_t device() const { return device_; }
  // What a second of sound takes in the device's format (0 without one).
  std::uint32_t bytes_per_second() const;

 private:
  void open();
  void close();

  std::uint32_t device_ = 0;
  int freq_ = 0;
  int channels_ = 0;
  std::uint16_t format_ = 0;
  bool subsystem_ = false;
  bool muted_ = false;
  int volume_ = 100;
  int conversions_ = 0;
  std::vector<std::uint8_t> quiet_;  // a sound at less than full volume
  // The images as the device plays them, by where their bytes lie.
  std::map<const std::uint8_t*, ConvertedSound> converted_;
};

// Ends the program with `status`, once the game's own files are written:
// standard output and error are flushed, and the window, the sound device
// and the display are left to the system, which closes them at once. Closing
// the sound device ourselves waits for the driver to let go of what it has
// buffered: a second or two on some machines, for ever on a device that has
// stopped taking sound.
[[noreturn]] void end_program(int status);

// The keys of each action (as `options` binds them) by what the player's
// keyboard layout prints on them, with the volume keys; opens SDL's video
// for the moment when no window is open. Without a display, the names of
// the keys by their place.
host::KeyNames SdlKeyNames(const host::WindowOptions& options);

class SdlHost : public host::Host {
 public:
  // Starts SDL's video and event handling; throws std::runtime_error when
  // there is no display. Controllers and the audio device are opened once
  // the window has shown its first picture (or when a sound is wanted
  // before), so that nothing else stands before it.
  explicit SdlHost(const host::WindowOptions& options = {});
  ~SdlHost() override;
  SdlHost(const SdlHost&) = delete;
  SdlHost& operator=(const SdlHost&) = delete;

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

  // From now until the window first shows, a present draws nothing: the
  // window draws the surface as it is when it shows (run). For a program
  // whose window shows only then, this saves drawing a picture nobody sees.
  void hold_pictures_until_shown();

  // One line of the program's own (a table that could not be kept) shown
  // over the bottom of the picture in the window, never drawn into the
  // game's surface; empty: none.
  void set_status_line(const std::string& line);
  // Called when the display goes away under the game (its server ended),
  // just before the program ends: the last chance to finish files.
  std::function<void()> on_display_lost;

  // The options screen (O, or a controller's Back) or the first start's
  // notice changed these settings, by their names in the settings file, to
  // what `options` holds; they are to be kept. What the window then says
  // comes back (empty: nothing).
  std::function<std::string(const host::WindowOptions& options,
                            const std::vector<std::string>& changed)>
      on_options_changed;
  // Whether the settings take a key by this name (an SDL key position's);
  // the options screen binds no other. Unset: every name.
  std::function<bool(const std::string& name)> key_name_known;
  // F12: the game's picture at its own size (640 x 512, 0x00RRGGBB) is to
  // be saved; what the window says comes back ("Picture saved: ...").
  std::function<std::string(const std::uint32_t* pixels, int width, int height)>
      on_screenshot;
  // The recording key on the table after a game: the games played are to
  // be saved; what the window says comes back. Unset: no such key.
  std::function<std::string()> on_save_recording;
  // The form shows the game's title picture: the window lays over it the
  // key lines as the keys are and names the options key, and, once a game
  // has been played, names on the table the keys that save it.
  void show_title_overlay();
  // At the first start: the title says that the game flashes, with the key
  // that turns reduced flashing on; gone once answered or a game begins.
  void show_flashing_notice();
  // A short line of the program's own over the picture, for a moment.
  void say(const std::string& text);

  // How the player wants the window (full screen, scale, sound, keys).
  const host::WindowOptions& options() const;
  SdlAudio& audio() {
    start_later();
    return *audio_;
  }
  // Called with every picture the window shows (window pixels, 0x00RRGGBB,
  // row by row), for tests that look at what a player would see.
  std::function<void(const std::uint32_t* pixels, int width, int height)>
      on_presented;

  struct Impl;

 private:
  // Opens the controllers and the audio device, once.
  void start_later();

  std::unique_ptr<Impl> impl_;
  std::unique_ptr<SdlAudio> audio_;
};

}  // namespace sdl
