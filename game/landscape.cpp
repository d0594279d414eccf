// The landscape reader: "scape.txt" is read whole into one buffer and its
// 15001 rows are parsed from memory into ground, roof, obj_code and
// obj_height.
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
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "game/form1.h"
#include "platform/errors.h"

namespace game {

namespace {

// The message the player sees for a failing open, read or close.
std::string file_error_message(int err) {
  switch (err) {
    case ENOENT: {
      // A bare name names a file in the working directory; when that folder
      // itself has been removed, it is the folder that is missing.
      char buf[PATH_MAX];
      if (getcwd(buf, sizeof buf) == nullptr && errno == ENOENT) {
        return "Invalid filename";
      }
      return "File not found";
    }
    case ENOTDIR:
    case ENAMETOOLONG:
      return "Invalid filename";
    case EMFILE:
    case ENFILE:
      return "Too many open files";
    case EACCES:
    case EPERM:
      return "File access denied";
    default:
      return "I/O error " + std::to_string(err);
  }
}

// The whole file, kept between rounds so that a reload allocates nothing
// once the buffer has grown to the file's size. Each thread keeps its own:
// tools play several games side by side, one to a thread.
struct FileBytes {
  std::vector<unsigned char> bytes;
  std::size_t size = 0;
  int read_error = 0;   // errno of a read that failed after `size` bytes
  int close_error = 0;  // errno of the close
};

// Reads "scape.txt" whole. Throws when it cannot be opened; a failing read or
// close is recorded, so that the rows before the failure are still stored.
void read_file(const char* name, FileBytes& f) {
  f.size = 0;
  f.read_error = 0;
  f.close_error = 0;
  int fd;
  do {
    fd = ::open(name, O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) throw plat::EPlatformError(file_error_message(errno));

  struct stat st {};
  std::size_t want = 64 * 1024;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    want = static_cast<std::size_t>(st.st_size) + 1;  // +1 sees the end
  }
  if (f.bytes.size() < want) f.bytes.resize(want);
  for (;;) {
    if (f.size == f.bytes.size()) f.bytes.resize(f.bytes.size() * 2);
    const ssize_t n =
        ::read(fd, f.bytes.data() + f.size, f.bytes.size() - f.size);
    if (n > 0) {
      f.size += static_cast<std::size_t>(n);
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      f.read_error = errno;
      break;
    }
  }
  // On Linux the descriptor is gone after close, EINTR or not.
  if (::close(fd) != 0 && errno != EINTR) f.close_error = errno;
}

// Parses the rows out of the bytes in memory.
class RowParser {
 public:
  RowParser(const unsigned char* begin, const unsigned char* end,
            bool ends_in_error)
      : p_(begin), end_(end), ends_in_error_(ends_in_error) {}

  bool at_end() const { return p_ == end_; }
  // True when the data ran out because the read failed, at a point where the
  // reader needed more of it.
  bool hit_read_error() const { return hit_read_error_; }

  // One number; `bad` is set when its text is malformed (the number is then
  // 0).
  std::int32_t number(bool& bad) {
    while (p_ != end_ && *p_ <= 32) ++p_;
    if (p_ == end_) {
      if (ends_in_error_) hit_read_error_ = true;
      return 0;
    }
    const unsigned char* s = p_;
    const unsigned char* limit = end_ - p_ > 32 ? p_ + 32 : end_;
    while (p_ != limit && *p_ > 32) ++p_;
    // A number cut off by a failed read is not a number the file holds.
    if (p_ == end_ && ends_in_error_) hit_read_error_ = true;
    std::int32_t value = 0;
    if (!parse(s, p_, value)) {
      bad = true;
      return 0;
    }
    return value;
  }

  // The rest of the line, up to and including a carriage return and a line
  // feed right behind it.
  void skip_line() {
    const void* cr = std::memchr(p_, 13, static_cast<std::size_t>(end_ - p_));
    if (cr == nullptr) {
      p_ = end_;
      if (ends_in_error_) hit_read_error_ = true;
      return;
    }
    p_ = static_cast<const unsigned char*>(cr) + 1;
    if (p_ != end_ && *p_ == 10) ++p_;
  }

 private:
  static int hex_digit(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // The text s..e (1 to 32 bytes) as a signed 32-bit number.
  static bool parse(const unsigned char* s, const unsigned char* e,
                    std::int32_t& out) {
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

  const unsigned char* p_;
  const unsigned char* end_;
  bool ends_in_error_;
  bool hit_read_error_ = false;
};

}  // namespace

void TForm1::load_landscape() {
  // The ship's start place and the latches hold even when the load fails.
  fire_held = 0;
  bomb_held = 0;
  ship_x = 50;
  ship_y = 300;
  controls_on = 1;

  thread_local FileBytes file;
  read_file("scape.txt", file);

  const unsigned char* begin = file.bytes.data();
  const unsigned char* end = begin + file.size;
  // Nothing behind the first Ctrl-Z is read; such an end is a clean end even
  // when the read failed further on.
  bool ends_in_error = file.read_error != 0;
  if (const void* eof = std::memchr(begin, 26, file.size)) {
    end = static_cast<const unsigned char*>(eof);
    ends_in_error = false;
  }

  RowParser in(begin, end, ends_in_error);
  LandscapeRows* const fields[4] = {&ground, &roof, &obj_code, &obj_height};
  for (int k = 1; k <= kFileRows; ++k) {
    if (in.at_end() && !ends_in_error) {
      // Past the end of the file every number reads 0.
      for (int r = k; r <= kFileRows; ++r) {
        ground[r] = 0;
        roof[r] = 0;
        obj_code[r] = 0;
        obj_height[r] = 0;
      }
      break;
    }
    bool bad = false;
    for (LandscapeRows* field : fields) {
      const std::int32_t v = in.number(bad);
      if (in.hit_read_error()) {
        throw plat::EPlatformError(file_error_message(file.read_error));
      }
      (*field)[k] = v;
    }
    in.skip_line();
    if (in.hit_read_error()) {
      throw plat::EPlatformError(file_error_message(file.read_error));
    }
    if (bad) throw plat::EPlatformError("Invalid numeric input");
  }
  // A read that failed only past the last row needed goes unnoticed, as it
  // would for a reader that never asked for those bytes.
  if (file.close_error != 0) {
    throw plat::EPlatformError(file_error_message(file.close_error));
  }

  stop_sound();
  flush_keys();
}

}  // namespace game
