// Kept scores: with `keep_scores = yes` in the settings, the hall of fame is
// read at start-up from $XDG_DATA_HOME/skarvel/hall-of-fame
// (~/.local/share/skarvel/hall-of-fame) and written after each new entry.
//
// The file is text: the line "skarvel hall of fame 1", then eight lines
// "SCORE NAME", best first, SCORE in tens of points as the game holds it
// and NAME the rest of the line, with backslash escapes for the backslash
// (\\) and for control bytes (\xHH). Beside it, hall-of-fame.lock is the
// lock that every save takes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "app/file_ops.h"
#include "game/form1.h"
#include "host/recording_host.h"

namespace app {

using ScoreTable = std::vector<std::pair<std::int32_t, std::string>>;

// The file's path from the environment ($XDG_DATA_HOME, else
// $HOME/.local/share); empty when neither is set.
std::filesystem::path kept_scores_path(
    const std::function<std::string(const char*)>& getenv);

std::string format_score_table(const ScoreTable& table);
// False with `why` for anything but eight entries with 32-bit scores that
// never rise from one place to the next.
bool parse_score_table(const std::string& text, ScoreTable& table,
                       std::string& why);

// The most a kept table may hold; a bigger file is damaged.
constexpr std::size_t kMaxKeptTable = 64 * 1024;

class KeptScores {
 public:
  KeptScores(std::filesystem::path path, std::ostream& err,
             FileOps& ops = system_file_ops())
      : path_(std::move(path)), err_(err), ops_(ops) {}
  // Entries still waiting at the end (their every save failed) are named on
  // `err`, one line each: the run's last word on them.
  ~KeptScores();
  KeptScores(const KeptScores&) = delete;
  KeptScores& operator=(const KeptScores&) = delete;

  // Puts the kept table into the form's hall of fame. No file: the table
  // stays as it is. A file that was read and is damaged (or bigger than
  // kMaxKeptTable) is renamed aside (hall-of-fame.damaged, or .damaged.N
  // when that is taken) with a warning, and the table stays. A file that
  // cannot be read (no permission, a FIFO, a folder, a device), or a
  // damaged one that cannot be set aside, is left where it is with a
  // warning, and nothing is written over it in this run.
  void load(game::TForm1& form);

  // The prompt for a place opens: the place is kept at once under the name
  // given so far, so that a game ended during the prompt loses no entry.
  bool place_opened(std::int32_t score, const std::string& name_so_far);
  // The place's name is known (the prompt closed): the entry kept as the
  // prompt opened takes it, or, without one, the entry is kept now.
  bool place_named(std::int32_t score, const std::string& name);
  // The form's newest entry (its score and player name), as
  // on_hall_of_fame_changed reports it.
  bool save(const game::TForm1& form) {
    return place_named(form.score, form.player_name);
  }

  // Each save takes the lock beside the table, reads the table again, puts
  // in the entries of this run not yet written, writes a new file under a
  // name nobody can guess and renames it over the old one, so that two
  // games on one table keep both their entries and a failed write leaves
  // the old table whole. A failure gives a warning on `err` and to
  // `on_failure` (one line for the window); the entries wait for the next
  // save and the game plays on. False when they were not written. The next
  // save that succeeds gives `on_failure` an empty line: the window's line
  // goes.
  std::function<void(const std::string&)> on_failure;

  const std::filesystem::path& path() const { return path_; }

 private:
  struct Change {
    std::int32_t score;
    std::string name;
    bool rename;       // the entry kept as its prompt opened takes `name`
    std::string from;  // ... which it was kept under
  };
  bool write_changes();
  bool failed(const std::string& why);

  std::filesystem::path path_;
  std::ostream& err_;
  FileOps& ops_;
  bool writable_ = true;
  ScoreTable usual_;             // the table a run starts from without a file
  std::vector<Change> pending_;  // not yet in the file
  bool said_failure_ = false;    // on_failure holds a failure
  bool opened_ = false;          // a place was kept as its prompt opened
  std::int32_t opened_score_ = 0;
  std::string opened_name_;
};

// Passes everything on to the window and keeps the place of the form's
// prompt as the prompt opens, and what was typed when the game ends in it.
class KeptPlaceHost : public host::HostDecorator {
 public:
  KeptPlaceHost(host::Host& inner, KeptScores& kept)
      : HostDecorator(inner), kept_(kept) {}
  void watch(const game::TForm1* form) { form_ = form; }
  // Called as each frame begins (a game is under way).
  std::function<void()> on_frame;

  host::PromptResult input_box(const std::string& caption,
                               const std::string& prompt,
                               const std::string& initial,
                               const std::string& detail) override;
  void frame_begin() override;

 private:
  KeptScores& kept_;
  const game::TForm1* form_ = nullptr;
};

}  // namespace app
