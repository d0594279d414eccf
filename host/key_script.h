// Key scripts: which of the game's keys are held from which frame on, and
// how the prompts were answered. The simulator plays them, the window
// records and replays them, the browser page plays them from a link.
//
//   FRAME KEY...       from frame FRAME on exactly these keys are held (A, Z,
//                      SPACE, SHIFT, RETURN, TAB in any case, or a lone "-"
//                      for none); frames in increasing order, counted from 1
//   KEY=ANSWERS        in a FRAME line: the key was pressed or let go between
//                      two queries of that frame; ANSWERS ("+" down, "-" up)
//                      are what its queries in that frame answered, in order,
//                      the last also for any later one, and from the next
//                      frame on the key is held as the last answer says
//   prompt ok [TEXT]   the next prompt was closed with OK and TEXT in its field
//   prompt cancel      the next prompt was closed without a name
//   game               a game was started (Return on the start button)
//   end FRAME          the recording stopped during frame FRAME (the window
//                      was closed in the middle of a game); a replay stops
//                      before that frame
//   end                the recording was finished between games (on the
//                      title or the table); every finished recording's last
//                      line is one of the two end lines
//   version TEXT       the version of the program that recorded it
//   data HASH          the SHA-256 (64 hex digits) of the data files it was
//                      recorded on (app/data_hash.h); a replay on other data
//                      stops before it plays
//
// '#' starts a comment, blank lines are skipped. In TEXT a backslash starts
// an escape: "\\" is a backslash and "\xHH" the byte HH (used for blanks,
// '#' and control bytes); other bytes stand for themselves.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/host.h"

namespace host {

// One line of a key script: from frame `frame` on, exactly `keys` are held.
struct KeyHold {
  std::int64_t frame = 0;
  std::set<int> keys;
  // Keys whose queries in frame `frame` answered differently one after the
  // other: the answers in order (true: down).
  std::map<int, std::vector<bool>> answers;
  bool operator==(const KeyHold&) const = default;
};

// A script's key lines packed into bytes, never more than the lines took
// as text (a frame number as a difference in 7-bit groups, the held keys in
// one byte, single answers as bits), so that a script of any length takes
// less memory than its file. Read back in order with a Reader.
class KeyTape {
 public:
  // Frames in increasing order.
  void push_back(const KeyHold& hold);
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  // The frame of the last line; -1 when there is none.
  std::int64_t last_frame() const { return count_ == 0 ? -1 : last_frame_; }
  std::size_t packed_bytes() const { return bytes_.size(); }

  class Reader {
   public:
    explicit Reader(const KeyTape& tape) : tape_(&tape) {}
    // The next line; false after the last.
    bool next(KeyHold& out);

   private:
    const KeyTape* tape_;
    std::size_t at_ = 0;
    std::int64_t frame_ = 0;
  };
  // Every line unpacked (for small scripts and tests).
  std::vector<KeyHold> unpacked() const;

 private:
  friend class Reader;
  std::deque<std::uint8_t> bytes_;  // grows without copying what it holds
  std::size_t count_ = 0;
  std::int64_t last_frame_ = 0;
};

// A script's prompt answers packed the same way: OK or Cancel in a byte,
// the text's length and the text.
class PromptTape {
 public:
  void push_back(const PromptResult& answer);
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  std::size_t packed_bytes() const { return bytes_.size(); }

  class Reader {
   public:
    explicit Reader(const PromptTape& tape) : tape_(&tape) {}
    bool next(PromptResult& out);
    bool at_end() const { return at_ >= tape_->bytes_.size(); }

   private:
    const PromptTape* tape_;
    std::size_t at_ = 0;
  };
  std::vector<PromptResult> unpacked() const;

 private:
  friend class Reader;
  std::deque<std::uint8_t> bytes_;
  std::size_t count_ = 0;
};

struct KeyScript {
  KeyTape holds;
  PromptTape prompts;  // in order
  int games = 0;       // "game" lines
  std::optional<std::int64_t> end_frame;
  std::string version;    // empty: no version line
  std::string data_hash;  // lower-case hex; empty: no data line
  bool finished = false;  // an end line was read
  int lines = 0;          // the lines read
  // A recording's last line was cut short (no line feed behind it) and did
  // not read: it is left out, and this is its number.
  int cut_line = 0;
};

// What a replay says of a recording (a script with a version line) that was
// not finished, cut short by a kill or a full disk: where its lines end and
// that its games play on from there as its last keys stand. Empty for a
// finished recording and for a key script that is no recording.
std::string unfinished_recording(const KeyScript& script);

// Why a file read as a recording holds nothing to replay (empty, or only
// comments and a head: no game, no keys, no prompt), or empty when it holds
// something.
std::string nothing_to_replay(const KeyScript& script);

// The most a key script file may hold, and the longest line in one.
constexpr std::uint64_t kMaxKeyScriptFile = std::uint64_t{64} << 20;
constexpr std::size_t kMaxKeyScriptLine = std::size_t{1} << 20;

enum class ScriptRead { kRead, kCannotRead, kNotScript };

// Reads the key script file `path`, parsing it as it is read a piece at a
// time, so that no more than the packed script and one line are held. A
// file that is not a regular file, or is bigger than kMaxKeyScriptFile, is
// refused unread; kCannotRead gives the reason in `error` (the system's
// text for a failing open or read), kNotScript "line N: why".
ScriptRead read_key_script(const std::string& path, KeyScript& out,
                           std::string& error);

// The whole text of the key script file `path`, under the same bounds;
// false when it cannot be read (a folder, say, which opens but does not
// read).
bool read_key_script_file(const std::string& path, std::string& out);

// Reads a key script. False with `error` set ("line N: why") for anything
// that is not one.
bool parse_key_script(const std::string& text, KeyScript& out,
                      std::string& error);
// The same for the key lines alone (any prompt, game and end lines are read
// and left out).
bool parse_key_script(const std::string& text, std::vector<KeyHold>& out,
                      std::string& error);

// The lines that parse back to these.
std::string key_hold_line(const KeyHold& hold);
std::string prompt_line(const PromptResult& answer);
std::string version_line(const std::string& version);
std::string data_line(const std::string& hash);
// The last line of a finished recording: in the middle of frame `frame` of a
// game, or between games.
std::string end_line(std::optional<std::int64_t> frame);

// What a script answers to the `query`-th query (from 0) of key `vk` in
// frame `frame`, where `hold` is the script's line in force then (null: none
// yet, every key up).
bool scripted_answer(const KeyHold* hold, std::int64_t frame, int vk,
                     int query);

// A script's key lines played query by query: the line in force in a frame,
// and what each query of a key answers there. The simulator's host and the
// replaying host both answer the game's key queries through it.
class KeyPlayer {
 public:
  // From frame `hold.frame` on, this line is in force (it replaces any line
  // of the same frame).
  void hold(KeyHold hold) {
    const std::int64_t f = hold.frame;
    holds_[f] = std::move(hold);
  }
  // Plays a packed script's lines too, unpacked one at a time as the frames
  // reach them; a line given to hold() wins over one of the same frame.
  void play(std::shared_ptr<const KeyTape> tape);
  // The line in force in `frame`; null before the first.
  const KeyHold* in_force(std::int64_t frame) const;
  // A frame begins: its queries are counted from the first again.
  void new_frame() { queries_.clear(); }
  // What the next query of `vk` in `frame` answers.
  bool answer(std::int64_t frame, int vk) {
    const KeyHold* hold = in_force(frame);
    const int query = queries_[vk]++;
    if (hold != nullptr && hold->frame == frame && hold->answers.count(vk)) {
      int& read = answers_read_[frame][vk];
      read = std::max(read, query + 1);
    }
    return scripted_answer(hold, frame, vk, query);
  }
  // For each frame whose line gives a key answers one query at a time, how
  // many of that key's queries the game made there (a key it did not ask
  // for is missing): the answers past those were never read.
  using AnswersRead = std::map<std::int64_t, std::map<int, int>>;
  const AnswersRead& answers_read() const { return answers_read_; }

 private:
  std::map<std::int64_t, KeyHold> holds_;
  std::map<int, int> queries_;  // queries of each key in this frame
  AnswersRead answers_read_;
  // The packed script, where its reading stands, its line in force and the
  // line after that.
  std::shared_ptr<const KeyTape> tape_;
  mutable std::optional<KeyTape::Reader> reader_;
  mutable KeyHold now_, next_;
  mutable bool has_now_ = false, has_next_ = false;
};

// The virtual-key code of a key's name in a script (any case), if it is one
// of the six.
std::optional<int> key_script_code(std::string name);

// Text with backslash escapes: "\\" for a backslash and "\xHH" for control
// bytes and for the bytes in `also`; every other byte stands for itself.
std::string escape_text(const std::string& text, const std::string& also = "");
// The text back; false for a bad escape or a raw control byte.
bool unescape_text(const std::string& text, std::string& out);

// A plain decimal number 0..max, nothing else around it.

}  // namespace host
