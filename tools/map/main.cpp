// skarvel-map: draws the whole landscape as one PNG picture, a stage per
// strip, with the ship's path of a key script over it.
//
//   skarvel-map [--data DIR] [--keys FILE] [--frames N] [--scale N]
//               --out FILE.png
//
// The map in the README is made from the top of the repository by
//
//   skarvel-map --data data --keys tests/replays/mission.keys
//               --out docs/map.png
#include <iostream>
#include <string>
#include <vector>

#include "tools/map/map.h"

int main(int argc, char** argv) {
  return map::main_with_args(std::vector<std::string>(argv + 1, argv + argc),
                             std::cout, std::cerr);
}
