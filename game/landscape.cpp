// The landscape reader: the 15001 rows of "scape.txt" are parsed into
// ground, roof, obj_code and obj_height as the file is read, a piece at a
// time, and nothing past the last row is read.
//
// The reading rules, in the game's terms:
// - A number is preceded by any run of bytes 0..32 (blanks, tabs, line ends
//   and the other control characters), skipped across lines.
// - The end of the data, or the first byte 26 (Ctrl-Z) anywhere, is the end
//   of the file. A number that finds the end of the file reads as 0, no error.
// - A number's text is the run of bytes above 32 (128..255 included) that
//   starts there, at most 32 of them; the byte that ends the run is left for
//   the next read, so a 33rd character starts the next number.
// - The text is an optional sign, then decimal digits, or one of the prefixes
//   "$", "x", "0x" (x in either case) and hexadecimal digits. The sign comes
//   first and applies to the hexadecimal value too: "-$1F" is -31, "$-1F" is
//   malformed. A sign or prefix without digits ("-", "$", "0x") is malformed.
//   The value, sign applied, must lie in the signed 32-bit range, in
//   hexadecimal as well: "$7FFFFFFF" and "-$80000000" are the limits and
//   "$FFFFFFFF" is out of range. Anything else is malformed.
// - A malformed number stores 0 in its place; the row's other numbers are
//   stored as read, and after the rest of the line has been skipped the load
//   fails with "Invalid numeric input".
// - After the fourth number the rest of the line is skipped up to and
//   including the next carriage return, and a line feed right behind it. A
//   line feed alone ends no line.
// - A failing open, read or close ends the load with the run time's message
//   for it ("File not found", "I/O error 21", ...).
// - A file that ends before the last row the six stages use (an empty one,
//   one of NUL bytes, one cut short, one whose lines end with a line feed
//   alone) is refused: its cave would be all zeros past the end. The file's
//   rows are stored all the same, as the rules read them.
// The error box says the run time's message; standard error also the file
// and the line of a malformed number.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "game/data_files.h"
#include "game/form1.h"
#include "game/stages.h"
#include "platform/errors.h"
#include "platform/file_reader.h"

namespace game {

namespace {

static_assert(kRowsTheStagesUse <= kFileRows);

// A malformed number's text for standard error: bytes above 126 as \xHH.
std::string shown(const unsigned char* s, const unsigned char* e) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (; s != e; ++s) {
    if (*s < 127) {
      out += static_cast<char>(*s);
    } else {
      out += "\\x";
      out += hex[*s >> 4];
      out += hex[*s & 15];
    }
  }
  return out;
}

// The rows are parsed from the file a piece at a time, so the reader holds
// one piece whatever the file: a huge file is read only as far as its 15001
// rows go, and a pipe only as far as it has sent them.
class RowReader {
 public:
  explicit RowReader(platform::TFileReader& file)
      : file_(file),
        buf_(new unsigned char[kKeep + kPiece + 1]),
        p_(buf_.get()),
        end_(buf_.get()),
        new_(buf_.get()) {}

  // True when nothing but bytes 0..32 is left before the end of the file
  // (reading on to find out): no row follows. The bytes are passed over, as
  // the next number would.
  bool at_end() {
    for (;;) {
      writable(end_) = 'x';
      while (*p_ <= 32) ++p_;
      if (p_ != end_) return false;
      if (!read_on(end_)) return true;
    }
  }

  // One number; `bad` is set when its text is malformed (the number is then
  // 0).
  std::int32_t number(bool& bad) {
    for (;;) {
      // A byte above 32 behind the piece ends the skip there.
      writable(end_) = 'x';
      while (*p_ <= 32) ++p_;
      if (p_ != end_) break;
      if (!read_on(end_)) return 0;  // the end of the file: 0, no error
    }
    // The text runs to a byte of 32 or less, the 32nd character or the end
    // of the file; where it reaches the end of the piece, it is kept and
    // the file read on. A byte of 0 put for a moment where the text must
    // stop ends the scan there.
    const unsigned char* s = p_;
    for (;;) {
      unsigned char& stop = writable(end_ - s > 32 ? s + 32 : end_);
      const unsigned char saved = stop;
      stop = 0;
      while (*p_ > 32) ++p_;
      stop = saved;
      if (p_ != end_ || p_ - s == 32 || ended_) break;
      const std::ptrdiff_t scanned = p_ - s;
      read_on(s);
      s = buf_.get();
      p_ = s + scanned;
    }
    std::int32_t value = 0;
    if (!parse(s, p_, value)) {
      if (!bad && bad_text_.empty()) {
        bad_text_ = shown(s, p_);
        bad_line_ = line_at(s);
      }
      bad = true;
      return 0;
    }
    return value;
  }

  // The first malformed number's text and the file's line it stands on (by
  // its line feeds, as an editor counts them).
  const std::string& bad_text() const { return bad_text_; }
  std::int64_t bad_line() const { return bad_line_; }
  // The file's lines up to its end (the end is reached).
  std::int64_t lines() {
    return line_at(end_) - (last_byte_ == '\n' || !any_byte_ ? 1 : 0);
  }

  // The rest of the line, up to and including a carriage return. A line
  // feed right behind it belongs to the line too, but it is left for the
  // next number, which passes over it like any other control character: so
  // nothing past the last row's carriage return is waited for.
  void skip_line() {
    for (;;) {
      const void* cr = std::memchr(p_, 13, static_cast<std::size_t>(end_ - p_));
      if (cr != nullptr) {
        p_ = static_cast<const unsigned char*>(cr) + 1;
        return;
      }
      p_ = end_;
      if (!read_on(end_)) return;
    }
  }

 private:
  static constexpr std::size_t kKeep = 32;  // the longest text kept
  static constexpr std::size_t kPiece = 64 * 1024;

  // The line of the byte at `at` in this piece. The bytes kept from the
  // piece before are a number's text, which holds no line feed.
  std::int64_t line_at(const unsigned char* at) const {
    const unsigned char* from = at > new_ ? new_ : at;
    return lf_before_new_ + std::count(from, at, '\n') + 1;
  }

  // The byte of the buffer at `at`, which may be the one behind the piece.
  unsigned char& writable(const unsigned char* at) {
    return buf_[static_cast<std::size_t>(at - buf_.get())];
  }

  // Reads the next piece behind the bytes from `keep` to the end of this
  // one (at most kKeep of them), which move to the front. False at the end
  // of the file: the data's end, or its first Ctrl-Z.
  bool read_on(const unsigned char* keep) {
    if (ended_) return false;
    lf_before_new_ += std::count(static_cast<const unsigned char*>(new_),
                                 static_cast<const unsigned char*>(end_), '\n');
    const std::size_t kept = static_cast<std::size_t>(end_ - keep);
    unsigned char* const front = buf_.get();
    std::memmove(front, keep, kept);
    std::size_t n = file_.Read(front + kept, kPiece);
    if (const void* eof = std::memchr(front + kept, 26, n)) {
      n = static_cast<std::size_t>(static_cast<const unsigned char*>(eof) -
                                   (front + kept));
      ended_ = true;
    }
    if (n == 0) ended_ = true;
    p_ = front + kept;
    new_ = p_;
    end_ = p_ + n;
    if (n != 0) {
      last_byte_ = end_[-1];
      any_byte_ = true;
    }
    return n != 0;
  }

  static int hex_digit(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // The text s..e (1 to 32 bytes) as a signed 32-bit number.
  static bool parse(const unsigned char* s, const unsigned char* e,
                    std::int32_t& out) {
    // Most numbers are a few decimal digits, with or without a sign: nine
    // digits always fit. Any other text takes the general way below.
    {
      const unsigned char* t = s + (*s == '-' || *s == '+');
      if (t != e && e - t <= 9) {
        std::int32_t v = 0;
        while (t != e && static_cast<unsigned>(*t - '0') <= 9) {
          v = v * 10 + (*t++ - '0');
        }
        if (t == e) {
          out = *s == '-' ? -v : v;
          return true;
        }
      }
    }
    bool negative = false;
    if (*s == '+' || *s == '-') {
      negative = *s == '-';
      ++s;
    }
    int base = 10;
    if (s != e && *s == '$') {
      base = 16;
      ++s;
    } else if (s != e && (*s == 'x' || *s == 'X')) {
      base = 16;
      ++s;
    } else if (e - s >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
      base = 16;
      s += 2;
    }
    if (s == e) return false;  // no digits
    // At most 32 digits: the magnitude is capped once it is past the range,
    // so it never overflows while the rest of the digits are checked.
    const std::uint64_t limit = negative ? 2147483648u : 2147483647u;
    std::uint64_t v = 0;
    for (; s != e; ++s) {
      int d;
      if (base == 10) {
        d = (*s >= '0' && *s <= '9') ? *s - '0' : -1;
      } else {
        d = hex_digit(*s);
      }
      if (d < 0) return false;
      v = v * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
      if (v > limit) v = limit + 1;
    }
    if (v > limit) return false;
    const std::int64_t signed_value =
        negative ? -static_cast<std::int64_t>(v) : static_cast<std::int64_t>(v);
    out = static_cast<std::int32_t>(signed_value);
    return true;
  }

  platform::TFileReader& file_;
  std::unique_ptr<unsigned char[]> buf_;
  const unsigned char* p_;
  const unsigned char* end_;
  const unsigned char* new_;  // the first byte this piece read
  std::int64_t lf_before_new_ = 0;
  unsigned char last_byte_ = 0;
  bool any_byte_ = false;
  bool ended_ = false;
  std::string bad_text_;
  std::int64_t bad_line_ = 0;
};

}  // namespace

void TForm1::load_landscape() {
  // The ship's start place and the latches hold even when the load fails.
  fire_held = 0;
  bomb_held = 0;
  ship_x = 50;
  ship_y = 300;
  controls_on = 1;

  // A failing read stops the load where the reader needed the bytes, so
  // the rows before it stay stored; one that would fail only past the last
  // row is never met.
  platform::TFileReader file(kLandscapeFile, platform::TFileErrors::kText);
  RowReader in(file);
  // Rows 1 .. 20001 of each array lie one after another, so row k of the
  // file is element k - 1 from row 1.
  std::int32_t* const fields[4] = {&ground[1], &roof[1], &obj_code[1],
                                   &obj_height[1]};
  for (int k = 0; k < kFileRows; ++k) {
    if (in.at_end()) {
      // Past the end of the file every number reads 0.
      for (std::int32_t* field : fields) {
        std::fill(field + k, field + kFileRows, 0);
      }
      if (k < kRowsTheStagesUse) {
        const std::string need = std::to_string(kRowsTheStagesUse);
        const std::int64_t lines = in.lines();
        throw platform::EPlatformError(
            std::string(kLandscapeFile) + " holds " + std::to_string(k) +
                " of the " + need + " rows the stages need",
            std::string(kLandscapeFile) + ": the file ends after row " +
                std::to_string(k) + ", in " + std::to_string(lines) +
                (lines == 1 ? " line" : " lines") +
                " (empty, cut short or damaged); the six stages need rows 1 "
                "to " +
                need +
                ", each a line of four numbers ending with a carriage return "
                "and a line feed");
      }
      break;
    }
    bool bad = false;
    for (std::int32_t* field : fields) field[k] = in.number(bad);
    in.skip_line();
    if (bad) {
      throw platform::EPlatformError(
          "Invalid numeric input",
          std::string(kLandscapeFile) + ": line " +
              std::to_string(in.bad_line()) + ", row " + std::to_string(k + 1) +
              ": \"" + in.bad_text() + "\" is not a whole number of 32 bits");
    }
  }
  file.Close();

  stop_sound();
  flush_keys();
}

}  // namespace game
