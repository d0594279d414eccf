// skarvel-search: finds a key script that flies the whole mission from a
// fresh start with the data in DIR (all six stages, the base destroyed, the
// game going on at stage 1 with score and lives kept), writes it for
// skarvel-sim and checks it by replaying it with the simulator.
//
//   skarvel-search [--data DIR] [--out FILE] [--beam N] [--per-band N]
//                  [--band PX] [--segment N] [--fire-period N]
//                  [--steer-hold N] [--sideways] [--threads N]
//                  [--frame-cap N] [--quiet]
//
// --data DIR         the data files to play with (default "data")
// --out FILE         where the script goes (default: standard output)
// --beam N           ways kept after every stretch (default 48)
// --per-band N       at most N ways in one band of ship heights (default 3)
// --band PX          the height of a band in pixels (default 10)
// --segment N        frames between two steering choices (default 8)
// --fire-period N    fire and bomb are held for the first half of every N
//                    frames and released for the rest, so each is pressed
//                    once every N frames (default 20)
// --steer-hold N     the set of steering keys is held at least N frames
//                    before it changes (default 16)
//
// The defaults are a person's pace: six presses of fire a second, and
// steering held about 130 ms. A beginner's pace is --fire-period 30
// --steer-hold 24. The script's header states the pace it was found at.
// --sideways         also try Shift and Space, not only A, Z and nothing
// --threads N        games played side by side (default: hardware threads)
// --frame-cap N      give up when no way completes by frame N (default 16000)
// --quiet            no progress lines on standard error
//
// The completion scripts kept with the tests are made, from the top of the
// repository with a Release build in build/search-rel, by
//
//   build/search-rel/skarvel-search --data data
//       --out tests/replays/mission.keys
//   build/search-rel/skarvel-search --data data --fire-period 30
//       --steer-hold 24 --out tests/replays/mission_beginner.keys
//
// and must be made again whenever data/scape.txt or the sprite sheet
// changes: the replay test (tests/tools/test_mission.cpp) compares the data
// fingerprints written at the top of each script with the files and says
// so. After a new search, put the completion frame, score and lives it
// prints into the table at the top of tests/tools/test_mission.cpp. Without a
// way through it says how far the search got.
//
// Exit status: 0 with a script that the replay confirmed, 1 when no way was
// found or the replay disagrees, 2 for bad arguments.
#include <charconv>
#include <chrono>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/arguments.h"
#include "game/data_files.h"
#include "tools/search/search.h"

namespace {

const char kUsage[] =
    "usage: skarvel-search [--data DIR] [--out FILE] [--beam N] [--per-band N] "
    "[--band PX] [--segment N] [--fire-period N] [--steer-hold N] "
    "[--sideways] [--threads N] [--frame-cap N] [--quiet]";

bool number(const std::string& text, long long& v) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  return ec == std::errc() && end == text.data() + text.size() && v > 0;
}

int usage(const std::string& problem) {
  std::cerr << "skarvel-search: " << problem << "\n" << kUsage << "\n";
  return 2;
}

struct Arguments {
  search::Options options;
  std::string out_file;
  bool quiet = false;
};

// The command line into `a`; 0, or the usage's status 2 after saying why.
int read_arguments(int argc, char** argv, Arguments& a) {
  search::Options& o = a.options;
  app::ArgumentReader reader(argc, argv);
  while (reader.next()) {
    const std::string& opt = reader.option();
    if ((opt == "--sideways" || opt == "--quiet") &&
        !reader.has_inline_value()) {
      (opt == "--sideways" ? o.sideways : a.quiet) = true;
      continue;
    }
    const std::optional<std::string> given = reader.value();
    if (!given) return usage(opt + " needs a value");
    const std::string& value = *given;
    long long n = 0;
    if (opt == "--data") {
      o.data_dir = value;
    } else if (opt == "--out") {
      a.out_file = value;
    } else if (opt == "--beam" && number(value, n)) {
      o.beam = static_cast<int>(n);
    } else if (opt == "--per-band" && number(value, n)) {
      o.per_band = static_cast<int>(n);
    } else if (opt == "--band" && number(value, n)) {
      o.band = static_cast<int>(n);
    } else if (opt == "--segment" && number(value, n)) {
      o.segment = static_cast<int>(n);
    } else if (opt == "--fire-period" && number(value, n) && n >= 2) {
      o.fire_period = static_cast<int>(n);
    } else if (opt == "--steer-hold" && number(value, n)) {
      o.steer_hold = static_cast<int>(n);
    } else if (opt == "--threads" && number(value, n)) {
      o.threads = static_cast<int>(n);
    } else if (opt == "--frame-cap" && number(value, n)) {
      o.frame_cap = n;
    } else {
      return usage("bad argument '" + opt + " " + value + "'");
    }
  }
  if (!a.quiet) o.log = &std::cerr;
  return 0;
}

// The search itself, with what it cost; false (after saying how far it
// got) when it found no way.
bool find(const search::Options& o, search::Found& found) {
  const auto t0 = std::chrono::steady_clock::now();
  try {
    found = search::find_mission(o);
  } catch (const std::exception& e) {
    std::cerr << "skarvel-search: " << e.what() << "\n";
    return false;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0)
          .count();
  std::cerr << "search: " << seconds << " s, " << found.frames_played
            << " frames played, " << found.restarts << " restarts\n";
  if (!found.ok) {
    std::cerr << "skarvel-search: no way found: " << found.failure << "\n";
    if (found.furthest_frame > 0) {
      std::cerr << "furthest: frame " << found.furthest_frame
                << " (scroll position " << found.furthest_scroll << ", stage "
                << found.furthest_stage << ")\n";
    }
    return false;
  }
  return true;
}

// The script must do in a plain run of the game what it did in the search,
// which played it from snapshots.
bool replay_agrees(const search::Options& o, const search::Found& found) {
  search::ReplayEnd end;
  {
    search::InDirectory in_data(o.data_dir);
    end = search::replay(found.keys, found.completion_frame + 10);
  }
  if (end.missions != 1 || end.stage != 1 || end.score != found.score ||
      end.lives != found.lives) {
    std::cerr << "skarvel-search: the replay disagrees with the search: "
              << "missions " << end.missions << ", stage " << end.stage
              << ", score " << end.score << ", lives " << end.lives << "\n";
    return false;
  }
  return true;
}

// And it keeps the pace it was searched at.
bool keeps_pace(const search::Options& o, const search::Pace& pace) {
  if (pace.fire_every < o.fire_period || pace.bomb_every < o.fire_period ||
      pace.steer_hold < o.steer_hold) {
    std::cerr << "skarvel-search: the script breaks its pace: fire every "
              << pace.fire_every << ", bomb every " << pace.bomb_every
              << ", steering held " << pace.steer_hold << " frames\n";
    return false;
  }
  return true;
}

// The script with its header: what it does, its pace, the fingerprints of
// the data it was found with and where it completes.
std::string script(const search::Options& o, const search::Found& found) {
  std::vector<std::string> header = {
      "Flies all six stages from a fresh start, destroys the base and",
      "completes the mission; made by skarvel-search (tools/search/main.cpp).",
  };
  header.push_back(search::pace_line(o));
  for (const char* name :
       {game::kLandscapeFile, game::kSpriteSheetFile, game::kDigitStripFile}) {
    header.push_back(std::string("data ") + name + " " +
                     search::file_fingerprint(o.data_dir + "/" + name));
  }
  header.push_back("completed in frame " +
                   std::to_string(found.completion_frame) + ": score " +
                   std::to_string(found.score) + ", lives " +
                   std::to_string(found.lives));
  return search::script_text(found.keys, header);
}

// The script to `out_file`, or to standard output when it is empty.
bool write_script(const std::string& text, const std::string& out_file) {
  if (out_file.empty()) {
    std::cout << text;
    return true;
  }
  std::ofstream f(out_file, std::ios::binary);
  f << text;
  f.close();
  if (f.fail()) {
    std::cerr << "skarvel-search: cannot write '" << out_file << "'\n";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Arguments a;
  if (const int status = read_arguments(argc, argv, a)) return status;
  const search::Options& o = a.options;
  search::Found found;
  if (!find(o, found) || !replay_agrees(o, found)) return 1;
  const search::Pace pace =
      search::measure_pace(found.keys, found.completion_frame);
  if (!keeps_pace(o, pace) || !write_script(script(o, found), a.out_file))
    return 1;
  std::cerr << "mission completed in frame " << found.completion_frame
            << ": score " << found.score << ", lives " << found.lives << ", "
            << found.keys.size() << " script lines; replay confirmed; "
            << "measured pace: fire every " << pace.fire_every
            << " frames, bomb every " << pace.bomb_every
            << ", steering held at least " << pace.steer_hold << "\n";
  return 0;
}
