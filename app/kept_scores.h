// Kept scores: with `keep_scores = yes` in the settings, the hall of fame is
// read at start-up from $XDG_DATA_HOME/skarvel/hall-of-fame
// (~/.local/share/skarvel/hall-of-fame) and written after each new entry.
//
// The file is text: the line "skarvel hall of fame 1", then eight lines
// "SCORE NAME", best first, SCORE in tens of points as the game holds it
// and NAME the rest of the line, with backslash escapes for the backslash
// (\\) and for control bytes (\xHH).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "game/form1.h"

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

class KeptScores {
 public:
  KeptScores(std::filesystem::path path, std::ostream& err)
      : path_(std::move(path)), err_(err) {}

  // Puts the kept table into the form's hall of fame. No file: the table
  // stays as it is. A damaged file is renamed aside (hall-of-fame.damaged,
  // or .damaged.N when that is taken) with a warning, and the table stays;
  // when even that fails, the file is left alone and nothing is written
  // over it in this run.
  void load(game::TForm1& form);
  // Writes the form's table: a new file renamed over the old, so a failed
  // write leaves the old one whole. A failure gives a warning; the game
  // plays on. False when nothing was written.
  bool save(const game::TForm1& form);

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::ostream& err_;
  bool writable_ = true;
};

}  // namespace app
