// Writes the landscape file. Regenerate the committed one from the
// repository root with:
//   skarvel-landscape data/scape.txt
#include <cstdio>
#include <string>

#include "tools/landscape/landscape.h"

int main(int argc, char** argv) {
  // "--help" and other options are no file name: a landscape written under
  // one would only be a stray file.
  if (argc != 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: skarvel-landscape OUT_FILE\n");
    return 2;
  }
  std::string error;
  if (!landscape::write_file(argv[1], error)) {
    std::fprintf(stderr, "skarvel-landscape: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
