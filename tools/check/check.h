// The landscape checker: reads "scape.txt" strictly and proves, row by row,
// that the game can draw it and a ship can fly it.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace check {

struct Row {
  std::int32_t ground = 0;
  std::int32_t roof = 0;
  std::int32_t code = 0;
  std::int32_t height = 0;
};

constexpr int kRowCount = 15001;

struct Parsed {
  std::vector<Row> rows;            // element k - 1 is row k
  std::vector<std::string> errors;  // each naming its row
};

// Exactly four integers per line, each line ended by CR LF.
Parsed parse(const std::string& text);

// How a stage flies when the steering keys are held `steer_hold` frames or
// more before they change, a person's pace.
struct PaceFigures {
  int steer_hold = 0;
  bool through = false;
  int stuck_at = 0;  // when not through: the scroll position every way ends
  // The tightest place: the scroll position (before the frame's advance)
  // with the fewest ship heights that still lead to the end of the stage at
  // this pace, those heights, and what the cave does there.
  int tightest_at = 0, heights = 0, lowest_y = 0, highest_y = 0;
  std::string why;
};

struct StageFigures {
  int stage = 0;
  int first = 0, last = 0;  // the rows the frame loop scrolls through
  int targets = 0, fuel = 0, rockets = 0, floaters = 0, bases = 0;
  // Those a ship can shoot on a way through (found by the flight search).
  int targets_shootable = 0, fuel_shootable = 0;
  int narrowest_gap = 0, narrowest_row = 0;
  int lowest_fuel = 0, lowest_fuel_row = 0;
  int tanks_taken = 0;
  std::vector<PaceFigures> paces;  // a person's pace first, then a beginner's
};

struct Report {
  std::vector<std::string> failures;
  std::vector<StageFigures> stages;  // stages 1..6
  int run_lowest_fuel = 0, run_lowest_fuel_row = 0, run_tanks_taken = 0;
  bool ok() const { return failures.empty(); }
};

struct Options {
  bool flight = true;  // the search for a way through, the slowest check
  // A person's pace, which every stage and the whole run must allow, and a
  // beginner's, which is only reported: frames the steering keys are held
  // at least.
  int steer_hold = 16;
  int beginner_hold = 24;
};

// Every check on the rows; rows past the end of the vector read as 0.
Report check(const std::vector<Row>& rows, const Options& options = {});

// A way through for a ship at x 50: its height ship_y in each frame whose
// scroll position (before the frame's advance) runs from `from` to `to`,
// starting at 300; empty when there is none.
std::vector<int> flight_path(const std::vector<Row>& rows, int from, int to);

// The figures and failures as the command prints them.
void print(const Report& report, std::ostream& out);

// The whole command: read, check, print; 0 when everything passes.
int run(const std::string& path, std::ostream& out);

}  // namespace check
