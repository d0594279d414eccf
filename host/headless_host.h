// The host for tests and the simulator: keys from a script by frame, a
// virtual millisecond clock, and a record of every sound, error box and
// prompt. The same script gives the same run, bit for bit.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/key_script.h"

namespace host {

class HeadlessHost : public Host {
 public:
  struct SoundRecord {
    std::int64_t frame;
    std::string name;
  };

  // ---- Set-up.
  // From frame `from_frame` on (frames counted from 1), the keys `vks` are
  // held, until the next entry.
  void hold_from(std::int64_t from_frame, std::set<int> vks) {
    keys_.hold(KeyHold{from_frame, std::move(vks), {}});
  }
  // A key script's line, with the answers of single queries where it has
  // them.
  void hold_from(const KeyHold& hold) { keys_.hold(hold); }
  // A packed script's lines, played as the frames reach them.
  void play(std::shared_ptr<const KeyTape> tape) {
    keys_.play(std::move(tape));
  }
  // How many of a line's one-by-one answers the game read (KeyPlayer).
  const KeyPlayer::AnswersRead& answers_read() const {
    return keys_.answers_read();
  }
  // Holds exactly these keys now, whatever the script says, until changed.
  void hold_now(std::set<int> vks) {
    override_keys_ = std::move(vks);
    overriding_ = true;
  }
  void release_override() { overriding_ = false; }

  std::uint32_t clock = 0;       // the virtual millisecond counter
  std::uint32_t clock_step = 1;  // what one reading of the clock takes
  // Answers of the prompts, in order: first a script's packed answers, then
  // these; when used up, `default_answer`.
  std::shared_ptr<const PromptTape> scripted_answers;
  std::deque<PromptResult> prompt_answers;
  PromptResult default_answer{true, ""};
  // frame_begin throws EStopRun when the frame count would exceed this;
  // negative: no limit.
  std::int64_t frame_limit = -1;
  // Called at the top of every frame, after the frame is counted and before
  // the game's first step; may change the held keys or throw EStopRun.
  std::function<void()> on_frame;

  // ---- What happened.
  std::int64_t frame = 0;  // frames begun so far
  std::vector<SoundRecord> sounds;
  std::vector<std::string> errors;
  int prompts = 0;
  std::int64_t flushes = 0;
  std::int64_t presents = 0;
  std::int64_t frame_ends = 0;  // frames the game said were drawn
  std::int64_t waits = 0;       // times the game said it spins on the clock
  std::int64_t sleeps_ms = 0;
  bool sound_playing = false;

  // ---- Host.
  // Nothing to show: the form's surface is read straight from its canvas.
  void attach(TForm*) override {}
  bool key_down(int vk) override;
  void flush_keys() override { ++flushes; }
  std::uint32_t time_ms() override;
  void sleep_ms(std::uint32_t ms) override;
  void stop_sound() override { sound_playing = false; }
  void play_sound(const platform::TMemoryStream& wav) override;
  PromptResult input_box(const std::string& caption, const std::string& prompt,
                         const std::string& initial,
                         const std::string& detail) override;
  void error_box(const std::string& message) override;
  void present() override { ++presents; }
  void frame_begin() override;
  // Counted, nothing else: the picture is read from the canvas, and the
  // clock moves only as it is read, so a replay plays the same.
  void frame_end() override { ++frame_ends; }
  void waiting() override { ++waits; }
  int run() override { return 0; }

  // The keys held in the current frame (as its last queries answer).
  const std::set<int>& held() const;

 private:
  KeyPlayer keys_;
  std::optional<PromptTape::Reader> scripted_next_;  // in scripted_answers
  std::set<int> override_keys_;
  bool overriding_ = false;
};

}  // namespace host
