/*
 * Keeps the eight best scores in a text file, across runs and between games running at once.
 * load() remembers the form's own table, then replaces it with the kept one. place_opened() and
 * place_named() queue changes, and write_changes() applies the queue to the table as it is on disk
 * at that moment, under a lock. A successful save empties the queue, so a later change retries
 * what failed, and the destructor reports what never got in. load() has to run before a save, as
 * the remembered table is the start when no file exists.
 */
#include "app/kept_scores.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <sstream>

#include "host/key_script.h"
#include "platform/errors.h"
#include "platform/file_reader.h"
#include "platform/file_system.h"
#include "platform/numbers.h"

namespace app {

namespace fs = std::filesystem;

namespace {

constexpr const char* kHeader = "skarvel hall of fame 1";
constexpr std::size_t kMaxLine = 4096;

// The first place with a strictly lower score takes the entry, as in the
// game, so an equal older score stays above it.
void insert_entry(ScoreTable& table, std::int32_t score,
                  const std::string& name) {
  // The table keeps its length. Into 90, 80, 70 and so on down to 20, a new 80 goes third, before
  // the 70, and the 20 falls out; a new 20 finds no lower score and is dropped.
  for (std::size_t p = 0; p < table.size(); ++p) {
    if (table[p].first < score) {
      table.insert(table.begin() + static_cast<std::ptrdiff_t>(p),
                   {score, name});
      table.pop_back();
      return;
    }
  }
}

std::string system_error() { return std::strerror(errno); }

}  // namespace

namespace {

// The lock beside the table, held while a save reads and replaces it. A
// game that holds it longer than this is waited for no further, so that
// another game's stop never freezes this one.
constexpr int kLockWaitMs = 2000;

// Takes the lock when built and holds it to the end of the scope; the owner has to ask locked()
// before touching the table. The lock is on a file of its own because a save replaces the table by
// a rename: a lock on the old table would not hold off a game that opens the new one.
class TableLock {
 public:
  TableLock(FileOps& ops, const fs::path& table) : ops_(ops) {
    fd_ = ops_.open(platform::utf8_path(table) + ".lock",
                    O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd_ < 0) {
      why_ = "cannot open its lock: " + system_error();
      return;
    }
    // LOCK_NB makes a held lock fail at once, so the wait can be given up. That happens after 200
    // sleeps of 10 ms, with a try before each and one after the last.
    for (int waited = 0;; waited += 10) {
      if (ops_.flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        locked_ = true;
        return;
      }
      if (errno != EWOULDBLOCK && errno != EINTR) {
        why_ = "cannot lock it: " + system_error();
        return;
      }
      if (waited >= kLockWaitMs) {
        why_ = "another game holds its lock";
        return;
      }
      usleep(10000);
    }
  }
  ~TableLock() {
    if (fd_ >= 0) ops_.close(fd_);  // the lock goes with the descriptor
  }
  // A copy would close the same descriptor twice.
  TableLock(const TableLock&) = delete;
  TableLock& operator=(const TableLock&) = delete;
  bool locked() const { return locked_; }
  const std::string& why() const { return why_; }

 private:
  FileOps& ops_;
  int fd_ = -1;
  bool locked_ = false;
  std::string why_;
};

// New files of saves that never finished (the game was killed in the
// middle); under the lock no save of another game is writing one.
void remove_stale_new_files(FileOps& ops, const fs::path& table) {
  for (const std::string& stale :
       platform::new_files_beside(platform::utf8_path(table))) {
    ops.unlink(stale);
  }
}

}  // namespace

fs::path kept_scores_path(
    const std::function<std::string(const char*)>& getenv) {
  // Windows keeps it with the player's other programs' files.
  const fs::path roaming = platform::app_data_folder();
  if (!roaming.empty()) return roaming / "Skarvel" / "hall-of-fame";
  const std::string data = getenv("XDG_DATA_HOME");
  // The XDG rules ask for an absolute path, so a relative one is passed over and $HOME is used.
  if (!data.empty() && data[0] == '/') {
    return fs::path(data) / "skarvel" / "hall-of-fame";
  }
  const std::string home = getenv("HOME");
  // An empty path stands for no keeping at all: load() and write_changes() stop early on it.
  if (home.empty()) return {};
  return fs::path(home) / ".local" / "share" / "skarvel" / "hall-of-fame";
}

// Writes what parse_score_table reads back, so the two have to change together.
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
  // Collected apart, so that `table` changes only when the whole text holds.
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
    // The first space splits, so a name may hold spaces itself. Without one, `digits` is the whole
    // line and the test below refuses it.
    const std::size_t space = line.find(' ');
    std::string digits = line.substr(0, space);
    const bool negative = !digits.empty() && digits[0] == '-';
    if (negative) digits.erase(0, 1);
    // The size is read without its sign, in 64 bits: 2147483648 is accepted only after a minus,
    // where it gives the lowest 32-bit number. The cast below therefore loses nothing.
    auto score = platform::parse_count(
        digits, negative ? INT64_C(2147483648) : INT64_C(2147483647));
    if (score && negative) score = -*score;
    std::string name;
    if (space == std::string::npos || !score ||
        !host::unescape_text(line.substr(space + 1), name)) {
      why = at + ": not \"SCORE NAME\"";
      return false;
    }
    // insert_entry relies on scores that do not rise. Equal ones are allowed.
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
  // Taken before the form is overwritten, so the form must have its default entries by now.
  // write_changes() starts from this copy when there is no file.
  usual_.clear();
  for (int p = 1; p <= 8; ++p)
    usual_.emplace_back(form.hi_score[p], form.hi_name[p]);
  if (path_.empty()) return;
  std::string text, why;
  switch (platform::read_regular_file(platform::utf8_path(path_), kMaxKeptTable,
                                      text, why)) {
    case platform::FileRead::kMissing:
      return;
    case platform::FileRead::kUnreadable:
      // Makes write_changes() refuse for the rest of the run, so a file that may be good is not
      // replaced.
      writable_ = false;
      err_ << "skarvel: the kept hall of fame " << platform::utf8_path(path_)
           << " cannot be read (" << why
           << "); it is left as it is, the usual table is used and the "
              "scores of this run are not kept\n";
      return;
    case platform::FileRead::kTooBig:
      why =
          "it is bigger than " + std::to_string(kMaxKeptTable / 1024) + " KiB";
      break;
    case platform::FileRead::kRead: {
      ScoreTable table;
      if (parse_score_table(text, table, why)) {
        // The form counts places from 1, the table from 0.
        for (int p = 1; p <= 8; ++p) {
          form.hi_score[p] = table[p - 1].first;
          form.hi_name[p] = table[p - 1].second;
        }
        return;
      }
      break;
    }
  }

  // Read and damaged: set aside, never overwritten.
  std::error_code ec;
  const std::string table = platform::utf8_path(path_);
  std::string aside = table + ".damaged";
  // Tries .damaged, then .damaged.1 and so on. symlink_status looks at a link itself, so one that
  // leads nowhere still counts as taken.
  for (int n = 1;
       n < 1000 &&
       fs::symlink_status(platform::path_from_utf8(aside), ec).type() !=
           fs::file_type::not_found;
       ++n) {
    aside = table + ".damaged." + std::to_string(n);
  }
  // Asked again because the loop can also end on .damaged.999, which it has not looked at, and a
  // rename onto an existing file would replace it.
  if (fs::symlink_status(platform::path_from_utf8(aside), ec).type() ==
          fs::file_type::not_found &&
      ops_.rename(table, aside) == 0) {
    err_ << "skarvel: the kept hall of fame " << table << " is damaged (" << why
         << "); it is set aside as " << aside
         << " and the usual table is used\n";
  } else {
    writable_ = false;
    err_ << "skarvel: the kept hall of fame " << platform::utf8_path(path_)
         << " is damaged (" << why
         << ") and cannot be set aside; it is left as it is, and the scores "
            "of this run are not kept\n";
  }
}

KeptScores::~KeptScores() {
  // The entries as they stand: a name given at the prompt goes to the
  // place kept as it opened.
  ScoreTable lost;
  // What is still queued was never saved. An entry (50, "A") followed by a rename to "B" gives one
  // line, for "B". A rename whose entry was saved earlier finds no match and gets a line of its
  // own.
  for (const Change& c : pending_) {
    bool named = false;
    for (auto& entry : lost) {
      if (c.rename && entry.first == c.score && entry.second == c.from) {
        entry.second = c.name;
        named = true;
        break;
      }
    }
    if (!named) lost.emplace_back(c.score, c.name);
  }
  for (const auto& [score, name] : lost) {
    // Widened before the multiplication, as ten times a score above 214748364 does not fit in 32
    // bits.
    err_ << "skarvel: the hall of fame in " << platform::utf8_path(path_)
         << " was not kept: the entry \"" << host::escape_text(name)
         << "\" with " << std::int64_t{score} * 10 << " points is not in it\n";
  }
}

// Gives false so that callers can return it directly. said_failure_ lets the next successful save
// withdraw the message by sending an empty one.
bool KeptScores::failed(const std::string& why) {
  err_ << "skarvel: cannot keep the hall of fame in "
       << platform::utf8_path(path_) << ": " << why << "\n";
  said_failure_ = true;
  if (on_failure) on_failure("The hall of fame was not kept: " + why);
  return false;
}

// Saves the entry at once under the name so far, so it is kept even if the program ends while the
// prompt is open. Score and name are remembered for place_named().
bool KeptScores::place_opened(std::int32_t score,
                              const std::string& name_so_far) {
  pending_.push_back(Change{score, name_so_far, false, {}});
  opened_ = true;
  opened_score_ = score;
  opened_name_ = name_so_far;
  return write_changes();
}

bool KeptScores::place_named(std::int32_t score, const std::string& name) {
  // The same score means the place just opened: a different name is queued as a rename, and an
  // unchanged one needs nothing. Any other score is a new entry.
  if (opened_ && opened_score_ == score) {
    if (name != opened_name_) {
      pending_.push_back(Change{score, name, true, opened_name_});
    }
  } else {
    pending_.push_back(Change{score, name, false, {}});
  }
  opened_ = false;
  // Runs even when nothing was queued just now, which retries changes that failed before.
  return write_changes();
}

bool KeptScores::write_changes() {
  if (path_.empty()) return false;
  if (!writable_) {
    return failed("the file there cannot be read, so it is left as it is");
  }
  std::error_code ec;
  // The error is not looked at: without the folder the lock file cannot be opened, and that is
  // reported.
  fs::create_directories(path_.parent_path(), ec);
  // Held until the function returns, so no other game that takes the lock can save between the
  // reading and the rename.
  TableLock lock(ops_, path_);
  if (!lock.locked()) return failed(lock.why());
  remove_stale_new_files(ops_, path_);

  // The table as it is now: another game may have added to it.
  ScoreTable table;
  std::string text, why;
  switch (platform::read_regular_file(platform::utf8_path(path_), kMaxKeptTable,
                                      text, why)) {
    case platform::FileRead::kMissing:
      table = usual_;
      break;
    case platform::FileRead::kRead:
      if (!parse_score_table(text, table, why)) {
        return failed("the file there is damaged (" + why +
                      "), so it is left as it is");
      }
      break;
    case platform::FileRead::kTooBig:
      return failed("the file there is too big, so it is left as it is");
    case platform::FileRead::kUnreadable:
      return failed("the file there cannot be read (" + why + ")");
  }
  // The usual table is empty until load() has run.
  if (table.size() != 8) return failed("the usual table is not known");

  const ScoreTable before = table;
  // Applied in the order queued, as a rename can only find its entry once that is inserted. If
  // higher scores have pushed the entry out, the rename does nothing.
  for (const Change& c : pending_) {
    if (!c.rename) {
      insert_entry(table, c.score, c.name);
      continue;
    }
    for (auto& entry : table) {
      if (entry.first == c.score && entry.second == c.from) {
        entry.second = c.name;
        break;
      }
    }
  }
  // A score too low for the table leaves it as it was; nothing is written then, and that counts as
  // success.
  if (table != before &&
      !write_atomically(ops_, path_, format_score_table(table), why)) {
    return failed(why);
  }
  pending_.clear();
  if (said_failure_) {
    said_failure_ = false;
    if (on_failure) on_failure("");
  }
  return true;
}

host::PromptResult KeptPlaceHost::input_box(const std::string& caption,
                                            const std::string& prompt,
                                            const std::string& initial,
                                            const std::string& detail) {
  // The game asks for a name only for a place it earned.
  const bool place = form_ != nullptr && form_->hi_score[8] < form_->score;
  const std::int32_t score = place ? form_->score : 0;
  // Comes before the box, so the place is on disk while the player types.
  if (place) kept_.place_opened(score, initial);
  try {
    return inner_->input_box(caption, prompt, initial, detail);
  } catch (const platform::EQuitDuringPrompt& quit) {
    // The exception carries what was typed so far, which is saved before it travels on. The
    // initial name needs no second save, as the place was opened with it.
    if (place && quit.typed() != initial)
      kept_.place_named(score, quit.typed());
    throw;
  }
}

void KeptPlaceHost::frame_begin() {
  if (on_frame) on_frame();
  inner_->frame_begin();
}

}  // namespace app
