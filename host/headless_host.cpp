/*
 * Answers the game's questions from scripts and a virtual clock, and records what it is asked to
 * do. frame_begin moves `frame` on and key answers are looked up by that number, so it has to run
 * before a frame's key queries. Reading the time and sleeping both advance `clock`; nothing really
 * waits.
 */
#include "host/headless_host.h"

#include "platform/errors.h"

namespace host {

const std::set<int>& HeadlessHost::held() const {
  static const std::set<int> kNone;
  if (overriding_) return override_keys_;
  const KeyHold* hold = keys_.in_force(frame);
  return hold == nullptr ? kNone : hold->keys;
}

bool HeadlessHost::key_down(int vk) {
  if (overriding_) return override_keys_.count(vk) != 0;
  return keys_.answer(frame, vk);
}

std::uint32_t HeadlessHost::time_ms() {
  std::uint32_t now = clock;
  clock += clock_step;
  return now;
}

void HeadlessHost::sleep_ms(std::uint32_t ms) {
  clock += ms;
  sleeps_ms += ms;
}

void HeadlessHost::play_sound(const platform::TMemoryStream& wav) {
  sounds.push_back({frame, wav.FileName});
  sound_playing = true;
}

PromptResult HeadlessHost::input_box(const std::string&, const std::string&,
                                     const std::string&, const std::string&) {
  ++prompts;
  if (scripted_answers != nullptr) {
    if (!scripted_next_) scripted_next_.emplace(*scripted_answers);
    PromptResult r;
    if (scripted_next_->next(r)) return r;
  }
  if (prompt_answers.empty()) return default_answer;
  PromptResult r = prompt_answers.front();
  prompt_answers.pop_front();
  return r;
}

void HeadlessHost::error_box(const std::string& message) {
  errors.push_back(message);
}

void HeadlessHost::frame_begin() {
  // Throws before counting, so `frame` stays at the limit: with a limit of 3 the fourth call
  // throws.
  if (frame_limit >= 0 && frame + 1 > frame_limit) throw platform::EStopRun();
  ++frame;
  keys_.new_frame();
  if (on_frame) on_frame();
}

}  // namespace host
