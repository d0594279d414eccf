/*
 * Reads key scripts from text into key holds, prompt answers and head fields, writes the same
 * lines back, and answers key queries from the result. Whole text and files both go through one
 * line parser, with a more lenient path for a last line that no line feed ends, and the caller's
 * script is replaced only when the read succeeds. Holds and answers are kept as packed bytes that
 * forward readers decode one entry at a time; the player moves such a reader along as the frames
 * advance. Packing and unpacking rely on the same key order and the same sequence of fields.
 */
#include "host/key_script.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "platform/file_reader.h"
#include "platform/file_system.h"
#include "platform/numbers.h"

namespace host {

namespace {

struct Named {
  const char* name;
  int vk;
};

// A key's place here is its bit in the packed bytes, and also the order in which key_hold_line
// writes keys. The packing loops count to 6 and bit 6 is already kHasAnswers, so a seventh key
// needs a change of the byte layout too. Names are in capitals because key_script_code raises its
// input before comparing.
constexpr Named kKeys[] = {
    {"A", VK_A},         {"Z", VK_Z},           {"SPACE", VK_SPACE},
    {"SHIFT", VK_SHIFT}, {"RETURN", VK_RETURN}, {"TAB", VK_TAB},
};

}  // namespace

// Besides the backslash and control bytes, the bytes listed in `also` become \xHH: with " #", the
// text "a b#" turns into a\x20b\x23. Bytes from 0x80 up stay as they are, which keeps UTF-8 whole.
// The loop variable is unsigned so that c >> 4 is a valid index into `hex`.
std::string escape_text(const std::string& text, const std::string& also) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20 || c == 0x7F ||
               also.find(static_cast<char>(c)) != std::string::npos) {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Reverses escape_text, and refuses raw control bytes, a lone backslash and an incomplete \xHH. On
// failure `out` holds what was decoded up to that point, so a caller must not use it.
bool unescape_text(const std::string& text, std::string& out) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) return false;
    if (c != '\\') {
      out += static_cast<char>(c);
    } else if (i + 1 < text.size() && text[i + 1] == '\\') {
      out += '\\';
      ++i;
    } else if (i + 3 < text.size() && text[i + 1] == 'x' &&
               hex(text[i + 2]) >= 0 && hex(text[i + 3]) >= 0) {
      out += static_cast<char>(hex(text[i + 2]) * 16 + hex(text[i + 3]));
      // Three here and one from the loop's own step pass the four characters of the escape; \x20
      // gives 2 * 16 + 0 = 32, a space.
      i += 3;
    } else {
      return false;
    }
  }
  return true;
}

// The name is taken by value so that it can be raised to capitals in place; "shift" and "SHIFT"
// give the same code. Only ASCII letters are changed.
std::optional<int> key_script_code(std::string name) {
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  for (const Named& k : kKeys) {
    if (name == k.name) return k.vk;
  }
  return std::nullopt;
}

namespace {

// One line of a key script into `script`; false with `error` set.
bool parse_line(std::string line, int number, KeyScript& script,
                std::string& error) {
  // A file saved by an editor that marks its text as UTF-8 starts with a
  // byte-order mark: no part of the script.
  if (number == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
  // A comment starts at a # anywhere, even inside a word, which is why prompt_line and
  // version_line write that character as \x23.
  if (auto hash = line.find('#'); hash != std::string::npos) {
    line.erase(hash);
  }
  std::vector<std::string> words;
  std::size_t i = 0;
  // Counting the carriage return as a blank lets files with CRLF line ends read the same.
  auto blank = [](char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
  };
  while (i < line.size()) {
    while (i < line.size() && blank(line[i])) ++i;
    std::size_t from = i;
    while (i < line.size() && !blank(line[i])) ++i;
    if (i > from) words.push_back(line.substr(from, i - from));
  }
  // A blank line or one with only a comment is valid and adds nothing, but still counts in the
  // line numbers.
  if (words.empty()) return true;

  auto fail = [&](const std::string& why) {
    error = "line " + std::to_string(number) + ": " + why;
    return false;
  };
  if (words[0] == "prompt") {
    PromptResult answer;
    if (words.size() >= 2 && words[1] == "cancel" && words.size() == 2) {
      answer.ok = false;
    } else if (words.size() >= 2 && words[1] == "ok" && words.size() <= 3) {
      answer.ok = true;
      // The text is a single word, so its spaces have to come as \x20. Without a third word the
      // prompt is answered OK with an empty text.
      if (words.size() == 3 && !unescape_text(words[2], answer.text)) {
        return fail("bad escape in the prompt's text");
      }
    } else {
      return fail("a prompt line is 'prompt ok [TEXT]' or 'prompt cancel'");
    }
    script.prompts.push_back(answer);
    return true;
  }
  if (words[0] == "game") {
    if (words.size() != 1) return fail("'game' stands alone");
    ++script.games;
    return true;
  }
  if (words[0] == "version") {
    if (words.size() != 2) return fail("a version line is 'version TEXT'");
    if (!script.version.empty()) return fail("a second version line");
    // A version that is not empty also marks the script as a recording, which parse_last_line and
    // unfinished_recording look at.
    if (!unescape_text(words[1], script.version) || script.version.empty()) {
      return fail("bad escape in the version");
    }
    return true;
  }
  if (words[0] == "data") {
    if (!script.data_hash.empty()) return fail("a second data line");
    // A missing or surplus word leaves the hash empty, so the length check below refuses both.
    // Capital digits are lowered first, so equal hashes compare equal as text.
    std::string hash = words.size() == 2 ? words[1] : "";
    for (char& c : hash) {
      if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    }
    if (hash.size() != 64 ||
        hash.find_first_not_of("0123456789abcdef") != std::string::npos) {
      return fail("a data line is 'data HASH' with 64 hex digits");
    }
    script.data_hash = hash;
    return true;
  }
  if (words[0] == "end") {
    std::optional<std::int64_t> frame =
        words.size() == 2 ? platform::parse_count(words[1], INT64_C(1) << 53)
                          : std::nullopt;
    if (words.size() > 2 || (words.size() == 2 && !frame)) {
      return fail("an end line is 'end' or 'end FRAME'");
    }
    // A bare "end" finishes the script without setting an end frame. Lines that follow are still
    // parsed.
    if (frame) script.end_frame = *frame;
    script.finished = true;
    return true;
  }

  std::optional<std::int64_t> frame =
      platform::parse_count(words[0], INT64_C(1) << 53);
  if (!frame) return fail("'" + words[0] + "' is not a frame number");
  // Frames must strictly rise, because KeyTape stores the distance from the frame before as an
  // unsigned count. After a line for frame 12, another for 12 or for 10 is refused.
  if (!script.holds.empty() && *frame <= script.holds.last_frame()) {
    return fail("frame " + words[0] + " does not follow frame " +
                std::to_string(script.holds.last_frame()));
  }
  if (words.size() < 2) return fail("no keys (use - for none)");
  KeyHold hold{*frame, {}, {}};
  if (words[1] == "-") {
    if (words.size() > 2) return fail("'-' stands alone");
  } else {
    for (std::size_t k = 1; k < words.size(); ++k) {
      const std::size_t eq = words[k].find('=');
      // Without an equals sign `eq` is npos, and substr then takes the whole word.
      std::optional<int> vk = key_script_code(words[k].substr(0, eq));
      if (!vk) return fail("unknown key '" + words[k] + "'");
      bool down = true;
      if (eq != std::string::npos) {
        const std::string said = words[k].substr(eq + 1);
        if (said.empty() || said.find_first_not_of("+-") != std::string::npos) {
          return fail("'" + words[k] + "': answers are '+' and '-'");
        }
        // A key named twice with answers adds to one list: "A=+ A=-" reads as "A=+-".
        std::vector<bool>& answers = hold.answers[*vk];
        for (char c : said) answers.push_back(c == '+');
        // The last answer decides whether the key stays held afterwards: "A=+-" is answered down,
        // then up, and leaves A released from the next frame on.
        down = answers.back();
      }
      if (down) hold.keys.insert(*vk);
    }
    // A key with answers is held from the next frame on as its last answer
    // says, also where the line names it bare as well ("TAB TAB=-").
    for (const auto& [vk, answers] : hold.answers) {
      if (answers.back()) {
        hold.keys.insert(vk);
      } else {
        hold.keys.erase(vk);
      }
    }
  }
  script.holds.push_back(hold);
  return true;
}

// The last line, which no line feed ends. A recording writes every line
// whole, so in one (a script with a version line) such a line that does not
// read was cut short by a kill or a full disk: it is left out and marked.
bool parse_last_line(std::string line, KeyScript& script, std::string& error) {
  const int number = script.lines + 1;
  // Asked before parsing, because a version line that fails may already have left part of its text
  // in script.version.
  const bool recording = !script.version.empty();
  if (parse_line(std::move(line), number, script, error)) {
    script.lines = number;
    return true;
  }
  if (!recording) return false;
  // The cut line counts as read, so no error may remain. It leaves no half-made entry either, as
  // parse_line stores a hold or a prompt only after the whole line has passed.
  error.clear();
  script.lines = number;
  script.cut_line = number;
  return true;
}

}  // namespace

bool parse_key_script(const std::string& text, KeyScript& out,
                      std::string& error) {
  KeyScript script;
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t nl = text.find('\n', from);
    // Text that ends in a line feed does not get here: `from` then equals the size and the loop is
    // over.
    if (nl == std::string::npos) {
      if (!parse_last_line(text.substr(from), script, error)) return false;
      break;
    }
    if (!parse_line(text.substr(from, nl - from), ++script.lines, script,
                    error)) {
      return false;
    }
    from = nl + 1;
  }
  out = std::move(script);
  return true;
}

// Applies the same checks to the whole script but hands over only the holds; prompts and head
// fields are dropped.
bool parse_key_script(const std::string& text, std::vector<KeyHold>& out,
                      std::string& error) {
  KeyScript script;
  if (!parse_key_script(text, script, error)) return false;
  out = script.holds.unpacked();
  return true;
}

// Writes a line that parse_line reads back. A key with answers is written with them alone, since
// its last answer also tells whether it stays held. With A held and SHIFT answered up, then down,
// frame 12 gives "12 A SHIFT=-+"; with no keys it gives "12 -".
std::string key_hold_line(const KeyHold& hold) {
  std::string s = std::to_string(hold.frame);
  bool any = false;
  for (const Named& k : kKeys) {
    auto said = hold.answers.find(k.vk);
    if (said != hold.answers.end() && !said->second.empty()) {
      s += ' ';
      s += k.name;
      s += '=';
      for (bool down : said->second) s += down ? '+' : '-';
      any = true;
    } else if (hold.keys.count(k.vk) != 0) {
      s += ' ';
      s += k.name;
      any = true;
    }
  }
  if (!any) s += " -";
  return s + "\n";
}

// An empty text is left out, since the parser splits at blanks and could not see an empty word.
// Escaping the space and the # keeps the text one word: "A B" becomes "prompt ok A\x20B".
std::string prompt_line(const PromptResult& answer) {
  if (!answer.ok) return "prompt cancel\n";
  if (answer.text.empty()) return "prompt ok\n";
  return "prompt ok " + escape_text(answer.text, " #") + "\n";
}

std::string version_line(const std::string& version) {
  return "version " + escape_text(version, " #") + "\n";
}

std::string data_line(const std::string& hash) { return "data " + hash + "\n"; }

std::string end_line(std::optional<std::int64_t> frame) {
  return frame ? "end " + std::to_string(*frame) + "\n" : "end\n";
}

// An empty result means there is nothing to report: the script is no recording, or its end line
// was read. Line numbers start at 1, so a cut_line of 0 stands for no cut line.
std::string unfinished_recording(const KeyScript& script) {
  if (script.version.empty() || script.finished) return {};
  std::string where = script.cut_line != 0
                          ? "its line " + std::to_string(script.cut_line) +
                                " is cut short and left out"
                          : "it ends at line " + std::to_string(script.lines) +
                                " without its end line";
  const std::string keys = script.holds.empty()
                               ? "it holds no keys"
                               : "its keys end at frame " +
                                     std::to_string(script.holds.last_frame());
  return "the recording was not finished: " + where +
         " (cut short by a kill or a full disk, or recorded by an older "
         "game); " +
         keys + ", and its games play on from there as its last keys stand";
}

// An empty result means there is something to replay; a single "game" line is enough for that,
// even without keys.
std::string nothing_to_replay(const KeyScript& script) {
  if (script.games > 0 || !script.holds.empty() || !script.prompts.empty()) {
    return {};
  }
  return script.lines == 0
             ? "it is empty"
             : "it holds no game, no keys and no prompt, only " +
                   std::to_string(script.lines) + " line" +
                   (script.lines == 1 ? "" : "s") + " of head and comments";
}

// Parses block by block, so the file's text is not held in memory as a whole. kCannotRead tells of
// trouble with the file itself, kNotScript of a line that does not read or is too long.
ScriptRead read_key_script(const std::string& path, KeyScript& out,
                           std::string& error) {
  int fd;
  do {
    // Not blocking, so that a FIFO without a writer opens at once (and is
    // then refused).
    fd = platform::open_file(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY,
                             0);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    error = std::strerror(errno);
    return ScriptRead::kCannotRead;
  }
  // Closes the descriptor on each of the returns below.
  struct Closer {
    int fd;
    ~Closer() { platform::close_file(fd); }
  } closer{fd};
  platform::FileStatus st;
  if (platform::file_status(fd, st) != 0) {
    error = std::strerror(errno);
    return ScriptRead::kCannotRead;
  }
  // The kind is asked of the open descriptor, not of the path, so it belongs to the very file that
  // is read.
  if (st.kind != platform::FileKind::kRegular) {
    error = st.kind == platform::FileKind::kFolder ? "it is a folder"
                                                   : "it is not a regular file";
    return ScriptRead::kCannotRead;
  }
  const std::string too_big = "it is bigger than " +
                              std::to_string(kMaxKeyScriptFile >> 20) +
                              " MiB, the most a key script may hold";
  if (static_cast<std::uint64_t>(st.size) > kMaxKeyScriptFile) {
    error = too_big;
    return ScriptRead::kCannotRead;
  }

  KeyScript script;
  std::string line;
  int number = 0;
  std::uint64_t total = 0;
  char buf[65536];
  for (;;) {
    const std::int64_t n = platform::read_file(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = std::strerror(errno);
      return ScriptRead::kCannotRead;
    }
    // The file may grow while it is read.
    total += static_cast<std::uint64_t>(n);
    if (total > kMaxKeyScriptFile) {
      error = too_big;
      return ScriptRead::kCannotRead;
    }
    // `line` carries the unfinished end of the block before: "12 SPA" at the end of one block and
    // "CE" at the start of the next make "12 SPACE".
    std::size_t from = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
      if (buf[i] != '\n') continue;
      line.append(buf + from, i - from);
      from = i + 1;
      if (!parse_line(std::move(line), ++number, script, error)) {
        return ScriptRead::kNotScript;
      }
      // A moved-from string has an unspecified value, so it is emptied before it collects the next
      // line.
      line.clear();
    }
    line.append(buf + from, static_cast<std::size_t>(n) - from);
    // Checked on the unfinished rest after each block, so one endless line cannot grow further
    // than a block beyond the limit.
    if (line.size() > kMaxKeyScriptLine) {
      error = "line " + std::to_string(number + 1) + ": longer than " +
              std::to_string(kMaxKeyScriptLine >> 20) + " MiB";
      return ScriptRead::kNotScript;
    }
    if (n == 0) break;
  }
  // Has to be set first, because parse_last_line numbers its line as script.lines + 1.
  script.lines = number;
  if (!line.empty() && !parse_last_line(std::move(line), script, error)) {
    return ScriptRead::kNotScript;
  }
  out = std::move(script);
  return ScriptRead::kRead;
}

bool read_key_script_file(const std::string& path, std::string& out) {
  std::string why;
  return platform::read_regular_file(path, kMaxKeyScriptFile, out, why) ==
         platform::FileRead::kRead;
}

namespace {

// Writes seven bits a byte, lowest first, with the top bit set while more follow: 300 becomes 0xAC
// 0x02. Small numbers, such as the usual short frame distances, take one byte.
void put_count(std::deque<std::uint8_t>& bytes, std::uint64_t v) {
  while (v >= 0x80) {
    bytes.push_back(static_cast<std::uint8_t>(v | 0x80));
    v >>= 7;
  }
  bytes.push_back(static_cast<std::uint8_t>(v));
}

// Reads what put_count wrote and moves `at` past it: 0xAC 0x02 gives 44 + 2 * 128 = 300. It stops
// after ten bytes or where the bytes end, and returns what it has by then.
std::uint64_t get_count(const std::deque<std::uint8_t>& bytes,
                        std::size_t& at) {
  std::uint64_t v = 0;
  for (int shift = 0; at < bytes.size() && shift < 64; shift += 7) {
    const std::uint8_t b = bytes[at++];
    v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
    if ((b & 0x80) == 0) break;
  }
  return v;
}

// A key's place in kKeys, its bit in a packed line.
int key_index(int vk) {
  for (int k = 0; k < 6; ++k) {
    if (kKeys[k].vk == vk) return k;
  }
  return -1;
}

// The first bit above the six key bits; set, it says that a byte naming the answered keys follows.
constexpr std::uint8_t kHasAnswers = 0x40;

}  // namespace

// Layout: distance from the last frame (the first line's frame counts from 0), held keys, then, if
// there are answers, a byte of answered keys and for each of them a count and its bits. "12 A=+-+"
// after frame 10 becomes 02 41 01 03 05 in hex. Keys outside kKeys have no bit and are dropped.
void KeyTape::push_back(const KeyHold& hold) {
  put_count(bytes_, static_cast<std::uint64_t>(
                        hold.frame - (count_ == 0 ? 0 : last_frame_)));
  std::uint8_t keys = 0;
  for (int vk : hold.keys) {
    if (const int k = key_index(vk); k >= 0) keys |= std::uint8_t(1u << k);
  }
  std::uint8_t answered = 0;
  for (const auto& [vk, answers] : hold.answers) {
    const int k = key_index(vk);
    if (k >= 0 && !answers.empty()) answered |= std::uint8_t(1u << k);
  }
  bytes_.push_back(answered != 0 ? keys | kHasAnswers : keys);
  if (answered != 0) {
    bytes_.push_back(answered);
    for (int k = 0; k < 6; ++k) {
      if ((answered & (1u << k)) == 0) continue;
      const std::vector<bool>& a = hold.answers.at(kKeys[k].vk);
      put_count(bytes_, a.size());
      for (std::size_t i = 0; i < a.size(); i += 8) {
        std::uint8_t bits = 0;
        // The first answer goes into the lowest bit, and spare bits of the last byte stay 0; ten
        // answers take two bytes.
        for (std::size_t j = 0; j < 8 && i + j < a.size(); ++j) {
          if (a[i + j]) bits |= std::uint8_t(1u << j);
        }
        bytes_.push_back(bits);
      }
    }
  }
  last_frame_ = hold.frame;
  ++count_;
}

// Decodes in exactly the order push_back writes. At the end it returns false and leaves `out`
// untouched; otherwise it clears `out` first, so callers can reuse one object.
bool KeyTape::Reader::next(KeyHold& out) {
  const std::deque<std::uint8_t>& bytes = tape_->bytes_;
  if (at_ >= bytes.size()) return false;
  frame_ += static_cast<std::int64_t>(get_count(bytes, at_));
  out.frame = frame_;
  out.keys.clear();
  out.answers.clear();
  const std::uint8_t keys = at_ < bytes.size() ? bytes[at_++] : 0;
  for (int k = 0; k < 6; ++k) {
    if ((keys & (1u << k)) != 0) out.keys.insert(kKeys[k].vk);
  }
  if ((keys & kHasAnswers) != 0 && at_ < bytes.size()) {
    const std::uint8_t answered = bytes[at_++];
    for (int k = 0; k < 6; ++k) {
      if ((answered & (1u << k)) == 0) continue;
      const std::uint64_t n = get_count(bytes, at_);
      std::vector<bool>& a = out.answers[kKeys[k].vk];
      a.reserve(static_cast<std::size_t>(n));
      for (std::uint64_t i = 0; i < n && at_ < bytes.size(); i += 8) {
        const std::uint8_t bits = bytes[at_++];
        // The count keeps the spare bits out: of ten answers, the second byte gives only two.
        for (std::uint64_t j = 0; j < 8 && i + j < n; ++j) {
          a.push_back((bits & (1u << j)) != 0);
        }
      }
    }
  }
  return true;
}

std::vector<KeyHold> KeyTape::unpacked() const {
  std::vector<KeyHold> out;
  Reader r(*this);
  KeyHold h;
  while (r.next(h)) out.push_back(h);
  return out;
}

// Layout: a byte for OK, the length, then the raw bytes. With the length in front the text needs
// no escaping and may hold any byte.
void PromptTape::push_back(const PromptResult& answer) {
  bytes_.push_back(answer.ok ? 1 : 0);
  put_count(bytes_, answer.text.size());
  bytes_.insert(bytes_.end(), answer.text.begin(), answer.text.end());
  ++count_;
}

bool PromptTape::Reader::next(PromptResult& out) {
  const std::deque<std::uint8_t>& bytes = tape_->bytes_;
  if (at_ >= bytes.size()) return false;
  out.ok = bytes[at_++] != 0;
  const std::uint64_t n = get_count(bytes, at_);
  // Held to the bytes that remain, so the iterators below stay inside the deque.
  const std::size_t take =
      static_cast<std::size_t>(std::min<std::uint64_t>(n, bytes.size() - at_));
  out.text.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at_),
                  bytes.begin() + static_cast<std::ptrdiff_t>(at_ + take));
  at_ += take;
  return true;
}

std::vector<PromptResult> PromptTape::unpacked() const {
  std::vector<PromptResult> out;
  Reader r(*this);
  PromptResult p;
  while (r.next(p)) out.push_back(p);
  return out;
}

// Replaces the tape and reads its first line ahead into next_; a null tape just removes the old
// one. Entries in holds_ are kept. The reader walks the tape that tape_ keeps alive, so tape_ is
// set before the reader is made.
void KeyPlayer::play(std::shared_ptr<const KeyTape> tape) {
  tape_ = std::move(tape);
  reader_.reset();
  has_now_ = has_next_ = false;
  if (tape_ != nullptr) {
    reader_.emplace(*tape_);
    has_next_ = reader_->next(next_);
  }
}

// Picks the entry that started last at or before the frame, from holds_ and the tape; on the same
// frame holds_ wins. With an entry in holds_ at 50 and tape lines at 40 and 60, frame 55 uses the
// one at 50 and frame 60 the tape's. Null before the first entry. The result may point at now_,
// which a later call can overwrite.
const KeyHold* KeyPlayer::in_force(std::int64_t frame) const {
  const KeyHold* given = nullptr;
  // upper_bound finds the first entry after the frame, so the one before it is the last that has
  // started.
  if (auto it = holds_.upper_bound(frame); it != holds_.begin()) {
    given = &std::prev(it)->second;
  }
  if (!reader_) return given;
  if (has_now_ && frame < now_.frame) {
    // An earlier frame than the last asked for: read again from the start.
    reader_.emplace(*tape_);
    has_now_ = false;
    has_next_ = reader_->next(next_);
  }
  // Steps over as many lines as the frame has passed. The swap saves a copy; the old line left in
  // next_ is overwritten by the read or, at the end of the tape, ignored through has_next_.
  while (has_next_ && next_.frame <= frame) {
    std::swap(now_, next_);
    has_now_ = true;
    has_next_ = reader_->next(next_);
  }
  if (!has_now_) return given;
  if (given != nullptr && given->frame >= now_.frame) return given;
  return &now_;
}

// One-by-one answers count only in the entry's own frame, with `query` counted from 0 and the last
// answer repeated. For "12 TAB=+-", frame 12 answers down, up, up, and frame 13 answers up from
// the held keys. Without an entry the key is up.
bool scripted_answer(const KeyHold* hold, std::int64_t frame, int vk,
                     int query) {
  if (hold == nullptr) return false;
  if (hold->frame == frame) {
    auto said = hold->answers.find(vk);
    if (said != hold->answers.end() && !said->second.empty()) {
      const std::vector<bool>& a = said->second;
      return a[std::min<std::size_t>(static_cast<std::size_t>(query),
                                     a.size() - 1)];
    }
  }
  return hold->keys.count(vk) != 0;
}

}  // namespace host
