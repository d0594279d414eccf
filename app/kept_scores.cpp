#include "app/kept_scores.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <ostream>
#include <sstream>

#include "host/key_script.h"
#include "platform/numbers.h"

namespace app {

namespace fs = std::filesystem;

namespace {

constexpr const char* kHeader = "skarvel hall of fame 1";
constexpr std::size_t kMaxLine = 4096;

// Writes all of `bytes` to a new file beside `path`, flushed to the disk,
// and renames it over `path`.
bool write_atomically(const fs::path& path, const std::string& bytes,
                      std::string& why) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  const fs::path temp =
      path.string() + ".new-" + std::to_string(static_cast<long>(getpid()));
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  std::size_t done = 0;
  bool ok = true;
  while (ok && done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      ok = false;
    else
      done += static_cast<std::size_t>(n);
  }
  if (ok && ::fsync(fd) != 0) ok = false;
  if (!ok) why = std::strerror(errno);
  if (::close(fd) != 0 && ok) {
    ok = false;
    why = std::strerror(errno);
  }
  if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    why = std::strerror(errno);
  }
  if (!ok) fs::remove(temp, ec);
  return ok;
}

}  // namespace

fs::path kept_scores_path(
    const std::function<std::string(const char*)>& getenv) {
  const std::string data = getenv("XDG_DATA_HOME");
  if (!data.empty() && data[0] == '/') {
    return fs::path(data) / "skarvel" / "hall-of-fame";
  }
  const std::string home = getenv("HOME");
  if (home.empty()) return {};
  return fs::path(home) / ".local" / "share" / "skarvel" / "hall-of-fame";
}

std::string format_score_table(const ScoreTable& table) {
  std::string s = std::string(kHeader) + "\n";
  for (const auto& [score, name] : table) {
    s += std::to_string(score) + " " + host::escape_text(name) + "\n";
  }
  return s;
}

bool parse_score_table(const std::string& text, ScoreTable& table,
                       std::string& why) {
  std::istringstream lines(text);
  std::string line;
  if (!std::getline(lines, line) || line != kHeader) {
    why = "it does not begin with \"" + std::string(kHeader) + "\"";
    return false;
  }
  ScoreTable read;
  int number = 1;
  while (std::getline(lines, line)) {
    ++number;
    const std::string at = "line " + std::to_string(number);
    if (read.size() == 8) {
      why = at + ": more than eight entries";
      return false;
    }
    if (line.size() > kMaxLine) {
      why = at + ": too long";
      return false;
    }
    const std::size_t space = line.find(' ');
    std::string digits = line.substr(0, space);
    const bool negative = !digits.empty() && digits[0] == '-';
    if (negative) digits.erase(0, 1);
    auto score = platform::parse_count(
        digits, negative ? INT64_C(2147483648) : INT64_C(2147483647));
    if (score && negative) score = -*score;
    std::string name;
    if (space == std::string::npos || !score ||
        !host::unescape_text(line.substr(space + 1), name)) {
      why = at + ": not \"SCORE NAME\"";
      return false;
    }
    if (!read.empty() && *score > read.back().first) {
      why = at + ": a score above the one before it";
      return false;
    }
    read.emplace_back(static_cast<std::int32_t>(*score), name);
  }
  if (read.size() != 8) {
    why = std::to_string(read.size()) + " entries instead of eight";
    return false;
  }
  table = std::move(read);
  return true;
}

void KeptScores::load(game::TForm1& form) {
  std::error_code ec;
  if (path_.empty() || !fs::exists(path_, ec)) return;
  std::ifstream in(path_, std::ios::binary);
  std::ostringstream text;
  if (in) text << in.rdbuf();
  ScoreTable table;
  std::string why;
  if (!in || fs::is_directory(path_, ec)) {
    why = "it cannot be read";
  } else if (parse_score_table(text.str(), table, why)) {
    for (int p = 1; p <= 8; ++p) {
      form.hi_score[p] = table[p - 1].first;
      form.hi_name[p] = table[p - 1].second;
    }
    return;
  }

  // Set aside, never overwritten.
  fs::path aside = path_.string() + ".damaged";
  for (int n = 1; n < 1000 && fs::exists(aside, ec); ++n) {
    aside = path_.string() + ".damaged." + std::to_string(n);
  }
  if (!fs::exists(aside, ec) &&
      std::rename(path_.c_str(), aside.c_str()) == 0) {
    err_ << "skarvel: the kept hall of fame " << path_.string()
         << " is damaged (" << why << "); it is set aside as " << aside.string()
         << " and the usual table is used\n";
  } else {
    writable_ = false;
    err_ << "skarvel: the kept hall of fame " << path_.string()
         << " is damaged (" << why
         << ") and cannot be set aside; it is left as it is, and the scores "
            "of this run are not kept\n";
  }
}

bool KeptScores::save(const game::TForm1& form) {
  if (!writable_ || path_.empty()) return false;
  ScoreTable table;
  for (int p = 1; p <= 8; ++p)
    table.emplace_back(form.hi_score[p], form.hi_name[p]);
  std::string why;
  if (!write_atomically(path_, format_score_table(table), why)) {
    err_ << "skarvel: cannot keep the hall of fame in " << path_.string()
         << ": " << why << "\n";
    return false;
  }
  return true;
}

}  // namespace app
