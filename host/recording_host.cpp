#include "host/recording_host.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ostream>

#include "platform/errors.h"
#include "platform/file_reader.h"
#include "platform/file_system.h"

namespace host {

namespace {

// Whether the bytes end with an end line: a finished recording.
bool ends_finished(const std::string& tail) {
  if (tail.empty() || tail.back() != '\n') return false;
  const std::size_t start = tail.rfind('\n', tail.size() - 2);
  const std::string last =
      tail.substr(start == std::string::npos ? 0 : start + 1);
  return last == "end\n" || last.compare(0, 4, "end ") == 0;
}

// The new files of recordings to `path` that were killed in the middle: a
// recording holds a lock on its new file while it runs, so one that can be
// locked is nobody's. A finished one whose rename failed is the player's
// and stays.
void remove_killed_recordings(const std::string& path) {
  for (const std::string& stale : platform::new_files_beside(path)) {
    const int fd = platform::open_file(
        stale, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd < 0) continue;
    if (platform::lock_file(fd, LOCK_EX | LOCK_NB) == 0) {
      char buf[64];
      platform::FileStatus st;
      const std::int64_t size =
          platform::file_status(fd, st) == 0 ? st.size : -1;
      const std::int64_t from =
          size > std::int64_t{sizeof buf} ? size - std::int64_t{sizeof buf} : 0;
      const std::int64_t n =
          size < 0 ? -1
                   : platform::read_file_at(fd, buf, sizeof buf,
                                            static_cast<std::uint64_t>(from));
      if (n >= 0 &&
          !ends_finished(std::string(buf, static_cast<std::size_t>(n)))) {
        // Closed first: Windows removes no file that is open.
        platform::close_file(fd);
        platform::remove_file(stale);
        continue;
      }
    }
    platform::close_file(fd);
  }
}

}  // namespace

RecordingHost::RecordingHost(Host& inner, const std::string& path,
                             std::ostream& err, const std::string& version,
                             const std::string& data_hash)
    : HostDecorator(inner), path_(path), err_(err) {
  // A new file grows as the game is played; an existing one is replaced
  // only at the end, by a new file renamed over it, so that a recording cut
  // short never costs the old one.
  remove_killed_recordings(path);
  int fd = platform::open_file(
      path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0 && errno == EEXIST) {
    std::string name = path + ".new-XXXXXX";
    fd = platform::create_temp_file(name);
    if (fd >= 0) {
      temp_ = name;
      // Held while the recording runs: a recording to the same file started
      // meanwhile leaves this new file alone.
      platform::lock_file(fd, LOCK_EX | LOCK_NB);
    }
  }
  if (fd >= 0) file_ = platform::stream_of(fd, "wb");
  if (file_ == nullptr) {
    err_ << "skarvel: cannot record to " << path << ": " << std::strerror(errno)
         << "; the game is not recorded\n";
    if (fd >= 0) platform::close_file(fd);
    if (!temp_.empty()) platform::remove_file(temp_);
    temp_.clear();
    return;
  }
  write(
      "# Skarvel 2002, a recorded game: replay it with skarvel --replay or "
      "skarvel-sim --keys\n");
  if (!version.empty()) write(version_line(version));
  if (!data_hash.empty()) write(data_line(data_hash));
}

RecordingHost::RecordingHost(Host& inner, std::ostream& err,
                             const std::string& version,
                             const std::string& data_hash)
    : HostDecorator(inner), err_(err), in_memory_(true) {
  write(
      "# Skarvel 2002, a recorded game: replay it with skarvel --replay or "
      "skarvel-sim --keys\n");
  if (!version.empty()) write(version_line(version));
  if (!data_hash.empty()) write(data_line(data_hash));
}

RecordingHost::~RecordingHost() { finish(); }

std::string RecordingHost::text() const {
  if (!in_memory_ || finished_) return text_;
  return text_ + end_line(in_game_ ? std::optional<std::int64_t>(frame_)
                                   : std::nullopt);
}

void RecordingHost::finish() {
  if (finished_) return;
  finished_ = true;
  finish_frame();
  // The last line says the recording was finished, and where: in the middle
  // of a game, the frame it stopped in.
  write(
      end_line(in_game_ ? std::optional<std::int64_t>(frame_) : std::nullopt));
  if (file_ == nullptr) return;
  bool ok = std::fflush(file_) == 0 && platform::flush_file(fileno(file_)) == 0;
  int why = errno;
  if (std::fclose(file_) != 0 && ok) {
    ok = false;
    why = errno;
  }
  file_ = nullptr;
  if (ok && !temp_.empty() && platform::replace_file(temp_, path_) != 0) {
    ok = false;
    why = errno;
  }
  if (!ok) {
    // What was recorded is kept: under its new name when it was to replace
    // an older recording, which stays as it was.
    failed("the recording " + path_ +
           " was not finished: " + std::strerror(why) + "; it is kept as " +
           (temp_.empty() ? path_ : temp_));
  }
}

void RecordingHost::failed(const std::string& line) {
  err_ << "skarvel: " << line << "\n";
  if (on_failure) on_failure(line);
}

void RecordingHost::write(const std::string& line) {
  if (in_memory_) {
    text_ += line;
    return;
  }
  if (file_ == nullptr) return;
  // Each line goes out at once: a recording cut short still plays.
  if (std::fputs(line.c_str(), file_) < 0 || std::fflush(file_) != 0) {
    const int why = errno;
    platform::FileStatus st;
    const bool empty =
        platform::file_status(fileno(file_), st) == 0 && st.size == 0;
    std::fclose(file_);
    file_ = nullptr;
    std::string what;
    if (!temp_.empty()) {
      // An older recording there stays as it was.
      platform::remove_file(temp_);
      what = "the recording stops here, and the older one stays as it was";
    } else if (empty) {
      // A new file that nothing reached (a full disk) would only replay a
      // game nobody played.
      platform::remove_file(path_);
      what = "nothing was recorded, and no file is left";
    } else {
      what = "the recording stops here, cut short";
    }
    failed("cannot record to " + path_ + ": " + std::strerror(why) + "; " +
           what);
    temp_.clear();
  }
}

void RecordingHost::game_started() {
  finish_frame();
  in_game_ = true;
  ++games_;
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
      last_key_frame_(script.holds.last_frame()),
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
  if (frame_ == std::max<std::int64_t>(last_key_frame_, 0) + 1 &&
      on_keys_ended) {
    on_keys_ended();
  }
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
