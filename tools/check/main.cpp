// Checks a landscape file: skarvel-check [FILE], by default data/scape.txt.
// Prints the figures of each stage and every failure; exits 1 on any.
#include <iostream>

#include "tools/check/check.h"

int main(int argc, char** argv) {
  if (argc > 2) {
    std::cerr << "usage: skarvel-check [FILE]\n";
    return 2;
  }
  return check::run(argc == 2 ? argv[1] : "data/scape.txt", std::cout);
}
