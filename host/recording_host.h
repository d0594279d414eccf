// Recorded games. Both hosts wrap another host (the window, in the game) and
// pass everything on to it, apart from what they record or replay:
//
// RecordingHost writes, as a key script, what every key query answered, frame
// by frame, and how every prompt was answered, so that the simulator and the
// replay play the same game exactly, even where a key changed between two
// queries of one frame.
//
// ReplayHost answers the key queries and the prompts from such a script and
// asks the wrapped host only for what it must see (so closing, full screen
// and pause still work in the window); the player's keys do nothing.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <iosfwd>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/key_script.h"

namespace host {

// Passes every call on to the wrapped host.
class HostDecorator : public Host {
 public:
  explicit HostDecorator(Host& inner) : inner_(&inner) {}

  void attach(TForm* form) override { inner_->attach(form); }
  bool key_down(int vk) override { return inner_->key_down(vk); }
  void flush_keys() override { inner_->flush_keys(); }
  std::uint32_t time_ms() override { return inner_->time_ms(); }
  void sleep_ms(std::uint32_t ms) override { inner_->sleep_ms(ms); }
  void stop_sound() override { inner_->stop_sound(); }
  void play_sound(const platform::TMemoryStream& wav) override {
    inner_->play_sound(wav);
  }
  PromptResult input_box(const std::string& caption, const std::string& prompt,
                         const std::string& initial,
                         const std::string& detail) override {
    return inner_->input_box(caption, prompt, initial, detail);
  }
  void error_box(const std::string& message) override {
    inner_->error_box(message);
  }
  void present() override { inner_->present(); }
  void frame_begin() override { inner_->frame_begin(); }
  void frame_end() override { inner_->frame_end(); }
  void waiting() override { inner_->waiting(); }
  int run() override { return inner_->run(); }

 protected:
  Host* inner_;  // never null
};

class RecordingHost : public HostDecorator {
 public:
  // Records into the file at `path`, which starts with the program's
  // `version` and the hash of the data files it plays on (either left out
  // when empty). When it cannot be written, `err` is told once and the game
  // plays on unrecorded.
  RecordingHost(Host& inner, const std::string& path, std::ostream& err,
                const std::string& version = "",
                const std::string& data_hash = "");
  // Records into memory only, kept for text(): the games played so far,
  // for the player to save after a game.
  RecordingHost(Host& inner, std::ostream& err, const std::string& version,
                const std::string& data_hash);
  // Finishes the file (see finish()).
  ~RecordingHost() override;
  RecordingHost(const RecordingHost&) = delete;
  RecordingHost& operator=(const RecordingHost&) = delete;

  bool recording() const { return file_ != nullptr || in_memory_; }
  // What a recording into memory holds so far (empty for one to a file),
  // finished with its end line as a recording to a file would be if the
  // program ended now, between games.
  std::string text() const;
  // How many games were started so far.
  int games() const { return games_; }
  // A recording that could not be written or finished is said on `err` and
  // here too (one line, for the window's picture).
  std::function<void(const std::string&)> on_failure;
  // Finishes the file once with its end line: with a game still going (the
  // window closed, a signal, the display gone in the middle of it) that line
  // says in which frame it stopped; a recording that replaces an older file
  // is renamed over it now. One whose last flush or rename fails is kept
  // where it is, under its new name, and said where.
  void finish();
  // A game starts, and ends (not called when the window closes during it).
  void game_started();
  void game_ended();

  bool key_down(int vk) override;
  void frame_begin() override;
  PromptResult input_box(const std::string& caption, const std::string& prompt,
                         const std::string& initial,
                         const std::string& detail) override;

 private:
  void finish_frame();
  PromptResult recorded(const PromptResult& answer);
  void write(const std::string& line);
  void failed(const std::string& line);

  std::string path_;
  std::string temp_;  // the new file that replaces an existing one
  std::ostream& err_;
  std::FILE* file_ = nullptr;
  bool in_memory_ = false;
  std::string text_;
  int games_ = 0;
  bool finished_ = false;
  std::int64_t frame_ = 0;
  bool in_game_ = false;
  std::set<int> held_;                     // as the script says so far
  std::map<int, std::vector<bool>> said_;  // this frame's answers
};

class ReplayHost : public HostDecorator {
 public:
  // A prompt the script has no answer for is answered with OK and
  // `unanswered_name` (the name a board gave the game, or none), or, with
  // `ask_unanswered`, by the player through the wrapped host.
  ReplayHost(Host& inner, KeyScript script, bool ask_unanswered = false,
             std::string unanswered_name = "");

  // Called as a prompt the recording has no answer for is answered for it
  // (not asked of the player): the host says so over the picture.
  std::function<void()> on_unanswered;

  // The games the script started (at least one).
  int games() const { return games_; }
  // Whether the script's end has come: the frame that its recording stopped
  // in is about to begin; the host then stops the run with EStopRun.
  bool ended() const { return ended_; }
  // Called once, as the first frame after the script's last key line
  // begins (its keys are held on from there).
  std::function<void()> on_keys_ended;

  bool key_down(int vk) override;
  void frame_begin() override;
  PromptResult input_box(const std::string& caption, const std::string& prompt,
                         const std::string& initial,
                         const std::string& detail) override;

 private:
  bool ask_unanswered_;
  std::string unanswered_name_;
  std::int64_t last_key_frame_;
  // The recording's next answer; there is one.
  PromptResult next_answer();

  KeyPlayer keys_;
  PromptTape prompts_;
  PromptTape::Reader next_prompt_{prompts_};
  std::optional<std::int64_t> end_frame_;
  int games_ = 1;
  bool ended_ = false;
  std::int64_t frame_ = 0;
};

}  // namespace host
