#include "host/recording_host.h"

#include <cerrno>
#include <cstring>
#include <ostream>

#include "platform/errors.h"

namespace host {

RecordingHost::RecordingHost(Host& inner, const std::string& path,
                             std::ostream& err, const std::string& version,
                             const std::string& data_hash)
    : HostDecorator(inner), path_(path), err_(err) {
  file_ = std::fopen(path.c_str(), "wb");
  if (file_ == nullptr) {
    err_ << "skarvel: cannot record to " << path << ": " << std::strerror(errno)
         << "; the game is not recorded\n";
    return;
  }
  write(
      "# Skarvel 2002, a recorded game: replay it with skarvel --replay or "
      "skarvel-sim --keys\n");
  if (!version.empty()) write(version_line(version));
  if (!data_hash.empty()) write(data_line(data_hash));
}

RecordingHost::~RecordingHost() {
  finish_frame();
  if (in_game_) write("end " + std::to_string(frame_) + "\n");
  if (file_ != nullptr && std::fclose(file_) != 0) {
    err_ << "skarvel: the recording " << path_
         << " was not finished: " << std::strerror(errno) << "\n";
  }
}

void RecordingHost::write(const std::string& line) {
  if (file_ == nullptr) return;
  // Each line goes out at once: a recording cut short still plays.
  if (std::fputs(line.c_str(), file_) < 0 || std::fflush(file_) != 0) {
    err_ << "skarvel: cannot record to " << path_ << ": "
         << std::strerror(errno) << "; the recording stops here\n";
    std::fclose(file_);
    file_ = nullptr;
  }
}

void RecordingHost::game_started() {
  finish_frame();
  in_game_ = true;
  write("game\n");
}

void RecordingHost::game_ended() {
  finish_frame();
  in_game_ = false;
}

bool RecordingHost::key_down(int vk) {
  const bool down = inner_.key_down(vk);
  said_[vk].push_back(down);
  return down;
}

// One line for the frame whose answers differ from what the script already
// says: the keys held from now on, and the single answers of a key whose
// queries did not all agree.
void RecordingHost::finish_frame() {
  if (said_.empty()) return;
  KeyHold hold{frame_, held_, {}};
  bool needed = false;
  for (const auto& [vk, answers] : said_) {
    const bool was = held_.count(vk) != 0;
    bool agree = true;
    for (bool a : answers) {
      agree = agree && a == answers.front();
      needed = needed || a != was;
    }
    if (answers.back()) {
      hold.keys.insert(vk);
    } else {
      hold.keys.erase(vk);
    }
    if (!agree) {
      // Repeats of the last answer add nothing.
      std::vector<bool> kept = answers;
      while (kept.size() > 1 && kept[kept.size() - 2] == kept.back()) {
        kept.pop_back();
      }
      hold.answers[vk] = kept;
    }
  }
  said_.clear();
  if (!needed) return;
  held_ = hold.keys;
  write(key_hold_line(hold));
}

void RecordingHost::frame_begin() {
  finish_frame();
  ++frame_;
  inner_.frame_begin();
}

PromptResult RecordingHost::recorded(const PromptResult& answer) {
  write(prompt_line(answer));
  return answer;
}

PromptResult RecordingHost::input_box(const std::string& caption,
                                      const std::string& prompt,
                                      const std::string& initial,
                                      const std::string& detail) {
  finish_frame();
  return recorded(inner_.input_box(caption, prompt, initial, detail));
}

ReplayHost::ReplayHost(Host& inner, KeyScript script, bool ask_unanswered)
    : HostDecorator(inner),
      ask_unanswered_(ask_unanswered),
      prompts_(script.prompts.begin(), script.prompts.end()),
      end_frame_(script.end_frame),
      games_(script.games > 0 ? script.games : 1) {
  for (KeyHold& h : script.holds) keys_.hold(std::move(h));
}

bool ReplayHost::key_down(int vk) {
  // The window still sees its events (closing, full screen, pause).
  inner_.key_down(vk);
  return keys_.answer(frame_, vk);
}

void ReplayHost::frame_begin() {
  // The frame the recording stopped in is not played: the window stops a
  // game at the first look at its events in the frame, which comes before
  // the frame has drawn anything.
  if (end_frame_ && frame_ + 1 >= *end_frame_) {
    ended_ = true;
    throw platform::EStopRun();
  }
  ++frame_;
  keys_.new_frame();
  inner_.frame_begin();
}

PromptResult ReplayHost::next_answer() {
  PromptResult answer = prompts_.front();
  prompts_.pop_front();
  return answer;
}

// A prompt the recording does not answer is asked of the player where the
// host was made to (the page playing a link), else closed with OK and no
// name.
PromptResult ReplayHost::input_box(const std::string& caption,
                                   const std::string& prompt,
                                   const std::string& initial,
                                   const std::string& detail) {
  if (!prompts_.empty()) return next_answer();
  if (ask_unanswered_) {
    return inner_.input_box(caption, prompt, initial, detail);
  }
  return PromptResult{true, ""};
}

}  // namespace host
