#include "host/recording_host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ostream>

#include "platform/errors.h"

namespace host {

RecordingHost::RecordingHost(Host& inner, const std::string& path,
                             std::ostream& err, const std::string& version,
                             const std::string& data_hash)
    : HostDecorator(inner), path_(path), err_(err) {
  // A new file grows as the game is played; an existing one is replaced
  // only at the end, by a new file renamed over it, so that a recording cut
  // short never costs the old one.
  int fd = ::open(path.c_str(),
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0 && errno == EEXIST) {
    std::string name = path + ".new-XXXXXX";
    fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) {
      temp_ = name;
      fchmod(fd, 0644);
    }
  }
  if (fd >= 0) file_ = fdopen(fd, "wb");
  if (file_ == nullptr) {
    err_ << "skarvel: cannot record to " << path << ": " << std::strerror(errno)
         << "; the game is not recorded\n";
    if (fd >= 0) ::close(fd);
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
    return;
  }
  write(
      "# Skarvel 2002, a recorded game: replay it with skarvel --replay or "
      "skarvel-sim --keys\n");
  if (!version.empty()) write(version_line(version));
  if (!data_hash.empty()) write(data_line(data_hash));
}

RecordingHost::~RecordingHost() { finish(); }

void RecordingHost::finish() {
  if (finished_) return;
  finished_ = true;
  finish_frame();
  if (in_game_) write("end " + std::to_string(frame_) + "\n");
  if (file_ == nullptr) return;
  bool ok = std::fflush(file_) == 0 && ::fsync(fileno(file_)) == 0;
  ok = std::fclose(file_) == 0 && ok;
  file_ = nullptr;
  if (ok && !temp_.empty() && std::rename(temp_.c_str(), path_.c_str()) != 0) {
    ok = false;
  }
  if (!ok) {
    err_ << "skarvel: the recording " << path_
         << " was not finished: " << std::strerror(errno) << "\n";
    if (!temp_.empty()) ::unlink(temp_.c_str());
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
    // An older recording there stays as it was.
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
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
  const bool down = inner_->key_down(vk);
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
  inner_->frame_begin();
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
  return recorded(inner_->input_box(caption, prompt, initial, detail));
}

ReplayHost::ReplayHost(Host& inner, KeyScript script, bool ask_unanswered,
                       std::string unanswered_name)
    : HostDecorator(inner),
      ask_unanswered_(ask_unanswered),
      unanswered_name_(std::move(unanswered_name)),
      prompts_(std::move(script.prompts)),
      end_frame_(script.end_frame),
      games_(script.games > 0 ? script.games : 1) {
  keys_.play(std::make_shared<const KeyTape>(std::move(script.holds)));
}

bool ReplayHost::key_down(int vk) {
  // The window still sees its events (closing, full screen, pause).
  inner_->key_down(vk);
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
  inner_->frame_begin();
}

PromptResult ReplayHost::next_answer() {
  PromptResult answer;
  next_prompt_.next(answer);
  return answer;
}

// A prompt the recording does not answer is asked of the player where the
// host was made to, else closed with OK and the name it was given (none
// unless a board named the game), and the host is told.
PromptResult ReplayHost::input_box(const std::string& caption,
                                   const std::string& prompt,
                                   const std::string& initial,
                                   const std::string& detail) {
  if (!next_prompt_.at_end()) return next_answer();
  if (ask_unanswered_) {
    return inner_->input_box(caption, prompt, initial, detail);
  }
  if (on_unanswered) on_unanswered();
  return PromptResult{true, unanswered_name_};
}

}  // namespace host
