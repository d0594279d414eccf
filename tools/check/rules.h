// The checker's rules on the rows, one member a rule: those on what the game
// draws (rules.cpp) and those that fly the ship through (flight_rules.cpp).
// Each rule adds its failures to the report, each naming its row.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "tools/check/check.h"
#include "tools/check/flight.h"

namespace check {

class Checker {
 public:
  Checker(const std::vector<Row>& rows, const Options& options)
      : v_(rows), rows_(rows), options_(options) {}

  // Every rule in turn; the report of what they found.
  Report run();

 private:
  void fail(const std::string& message) { report_.failures.push_back(message); }

  // What the game draws (rules.cpp).
  void basics();
  void openings();
  void fills();
  void objects();
  void calm_cave(int R);
  void floaters();
  void bases();
  void enemy_band();
  void gaps();
  void repeat();

  // The ways through (flight_rules.cpp).
  void paths();
  PaceFigures pace_in(int st, int hold, bool required);
  std::string tightest_why(int s, int hold);
  void shootable_in(std::vector<FrameHeights>& trace, int from, int to,
                    std::vector<int>& tanks, std::array<int, 4>* counts);
  void fuel();

  View v_;
  const std::vector<Row>& rows_;
  Options options_;
  std::vector<int> object_rows_;  // standing objects and rockets
  std::vector<int> tank_rows_;
  // After the flight: the tanks that can be shot on the way, per stage and
  // on the whole run, and per stage the counts of shootable targets and
  // tanks.
  bool flown_ = false;
  std::vector<std::vector<int>> stage_tanks_;
  std::vector<int> run_tanks_;
  std::vector<std::array<int, 4>> shootable_;
  std::vector<std::vector<PaceFigures>> paces_;  // by stage
  static constexpr std::array<int, 4> kNone{0, 0, 0, 0};
  Report report_;
};

}  // namespace check
