// skarvel-sim: the game on the headless host, from the command line.
//
//   skarvel-sim [--data DIR] [--keys FILE] [--frames N] [--games N]
//               [--name TEXT | --cancel] [--clock-step MS] [--state FILE]
//               [--screenshot FILE] [--rows A:B] [--force]
//
// --data DIR         run the game inside DIR (it opens its files by bare name)
// --keys FILE        key script: lines "FRAME KEY..." hold the keys (A, Z,
//                    SPACE, SHIFT, RETURN, TAB, or - for none) from that frame
//                    on until the next line; '#' starts a comment. Frames are
//                    the passes of the frame loop, from 1, across games. A
//                    game recorded by `skarvel --record` also gives the
//                    prompts' answers, the number of games and, when it was
//                    cut short, its last frame (host/key_script.h); the
//                    options below win over those.
// --frames N         stop after N frames in all (0: start-up and the first
//                    round set-up); without it, run until the last game ends
// --games N          games to start one after another by Return (default 1;
//                    0: start-up alone); a game that cannot start ends the run
// --name TEXT        answer the hall-of-fame prompt with OK and TEXT (cut to
//                    the field's 255 characters); default OK with nothing
// --cancel           answer it with Cancel
// --clock-step MS    virtual milliseconds one clock reading takes (default 1)
// --state FILE       the final state as JSON ("-": standard output)
// --screenshot FILE  the final surface as a 24-bit BMP
// --rows A:B         add the landscape rows A..B to the state
// --force            play a key script whose data line names other data
//                    than DIR's (without it the run stops, status 2)
//
// The key, state and screenshot files are taken relative to the directory the
// command was started in, not to DIR. In the state, names are written as
// UTF-8; a byte that is not valid UTF-8 is written as its Latin-1 character
// (\u00XX). Exit status: 0 as asked, 1 when the state or screenshot could not
// be written, 2 for bad arguments. The same arguments give the same output.
#include <iostream>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "tools/sim/sim.h"

int main(int argc, char** argv) {
  // As UTF-8 on every system (a name to answer the prompt with, a path).
  std::vector<std::string> args = platform::program_arguments(argc, argv);
  return sim::main_with_args(args, std::cout, std::cerr);
}
