// The checker's figures and failures as the command prints them.
#include <ostream>

#include "tools/check/cave.h"
#include "tools/check/check.h"

namespace check {

// Writes one line per stage with its paces indented below, then the whole run, the failures and
// the verdict. A stage without pace figures, such as one with no free way through, gets no
// indented lines.
void print(const Report& report, std::ostream& out) {
  for (const StageFigures& f : report.stages) {
    out << "stage " << f.stage << " (rows " << f.first << ".." << f.last
        << "): targets " << f.targets << ", fuel tanks " << f.fuel
        << ", rockets " << f.rockets << ", floaters " << f.floaters
        << ", bases " << f.bases << " (can be shot on a way through: targets "
        << f.targets_shootable << ", fuel tanks " << f.fuel_shootable
        << "); narrowest gap " << f.narrowest_gap << " px at row "
        << f.narrowest_row << "; fuel budget: lowest " << f.lowest_fuel
        << " at row " << f.lowest_fuel_row << ", tanks taken " << f.tanks_taken
        << "\n";
    for (const PaceFigures& p : f.paces) {
      out << "  steering held " << p.steer_hold << " frames: ";
      // The tightest-place figures are not filled in for a blocked pace, so only the place where
      // it ends is printed.
      if (!p.through) {
        out << "no way through, every way ends at scroll position "
            << p.stuck_at << "\n";
        continue;
      }
      out << "tightest at scroll position " << p.tightest_at << ", "
          << p.heights << " heights lead on (y " << p.lowest_y << ".."
          << p.highest_y << "): " << p.why << "\n";
    }
  }
  out << "whole run (rows 1.." << kStageSixEnd << "): lowest fuel "
      << report.run_lowest_fuel << " at row " << report.run_lowest_fuel_row
      << ", tanks taken " << report.run_tanks_taken << "\n";
  // Limits a badly broken file to 60 failure lines; with 75 failures, the last 15 are only
  // counted.
  constexpr std::size_t kShown = 60;
  for (std::size_t k = 0; k < report.failures.size() && k < kShown; ++k)
    out << "FAIL " << report.failures[k] << "\n";
  if (report.failures.size() > kShown)
    out << "... and " << report.failures.size() - kShown << " more failures\n";
  // The verdict rests on the full list, including failures beyond the printed limit.
  out << (report.ok() ? "landscape ok\n" : "landscape FAILED\n");
}

}  // namespace check
