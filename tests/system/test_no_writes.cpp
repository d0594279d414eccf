// The game writes nothing to disk and opens no network connection: the
// simulator plays a whole game, hall of fame and its text included, under
// strace, and every file it opens is opened for reading only, it changes
// nothing in the file system, makes no socket but a local one and connects
// nowhere.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/fixture.h"

namespace {

namespace fs = std::filesystem;

bool strace_can_trace() {
  return std::system("strace -f -qq -o /dev/null true >/dev/null 2>&1") == 0;
}

// The lines of an strace log of the simulator playing one game with the
// committed data, `env` put in front of the command.
std::vector<std::string> trace_a_game(const fs::path& dir,
                                      const std::string& env) {
  const std::string log = (dir / "trace.log").string();
  const std::string keys = (dir / "keys.txt").string();
  {
    std::ofstream k(keys);
    k << "1 SHIFT RETURN\n20 A TAB\n40 Z RETURN\n41 Z\n60 -\n";
  }
  // LeakSanitizer cannot run under ptrace; leaks are checked everywhere else.
  const std::string cmd =
      env + " ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o " + log +
      " -e trace=%file,%network " SKARVEL_BINARY_DIR
      "/skarvel-sim --data " SKARVEL_DATA_DIR " --keys " +
      keys + " --clock-step 200 --name Trace --state - >/dev/null";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::vector<std::string> lines;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The trace lines that write, change the file system or reach out.
std::vector<std::string> offending(const std::vector<std::string>& lines) {
  // strace -f writes "PID name(args) = result".
  const std::regex call("^[0-9]+ +([a-z0-9_]+)\\(");
  const std::regex opening("^(open|openat|openat2|open_by_handle_at)$");
  const std::regex writing("O_WRONLY|O_RDWR|O_CREAT|O_TRUNC|O_APPEND");
  const std::regex changing(
      "^(creat|mkdir|mkdirat|rmdir|rename|renameat|renameat2|unlink|unlinkat|"
      "link|linkat|symlink|symlinkat|truncate|mknod|mknodat|chmod|fchmodat|"
      "chown|lchown|fchownat|utime|utimes|utimensat|futimesat|setxattr|"
      "lsetxattr|removexattr|lremovexattr)$");
  const std::regex reaching(
      "^(connect|bind|listen|accept|accept4|sendto|"
      "sendmsg|sendmmsg)$");
  std::vector<std::string> bad;
  for (const std::string& line : lines) {
    std::smatch m;
    if (!std::regex_search(line, m, call)) continue;
    const std::string name = m[1];
    if ((std::regex_match(name, opening) && std::regex_search(line, writing)) ||
        std::regex_match(name, changing) || std::regex_match(name, reaching) ||
        (name == "socket" && line.find("AF_UNIX") == std::string::npos)) {
      bad.push_back(line);
    }
  }
  return bad;
}

bool opened_for_reading(const std::vector<std::string>& lines,
                        const std::string& file) {
  for (const std::string& line : lines) {
    if (line.find("\"" + file + "\"") != std::string::npos &&
        line.find("O_RDONLY") != std::string::npos &&
        line.find(" = -1 ") == std::string::npos) {
      return true;
    }
  }
  return false;
}

}  // namespace

// With a home and cache directory of its own that start empty (so nothing
// already there hides a write), the game only reads. The hall of fame's text
// is drawn, and its font is the program's own.
TEST(NoWrites, AGameOnlyReads) {
  if (!strace_can_trace()) {
    GTEST_SKIP() << "strace is missing or may not trace here "
                    "(scripts/install-deps installs it)";
  }
  support::ScratchDir dir;
  const fs::path home = dir.path() / "home";
  fs::create_directories(home);
  const std::vector<std::string> lines = trace_a_game(
      dir.path(), "HOME=" + home.string() +
                      " XDG_CACHE_HOME=" + (home / ".cache").string());
  ASSERT_FALSE(lines.empty());

  for (const std::string& line : offending(lines)) ADD_FAILURE() << line;
  EXPECT_TRUE(fs::is_empty(home)) << "something was written under " << home;
  // The trace did see the game reading its files.
  for (const char* file :
       {"sprites2.bmp", "numbers.bmp", "fire.wav", "bomb.wav", "hit.wav",
        "hit_obj.wav", "dead.wav", "rocket.wav", "scape.txt"}) {
    EXPECT_TRUE(opened_for_reading(lines, file)) << file;
  }
  // The text comes from the font built into the program: no font file and
  // no font configuration is looked at, in the home folder or anywhere.
  for (const std::string& line : lines) {
    for (const char* font_file : {".ttf\"", ".otf\"", ".pcf", "fontconfig",
                                  "fonts.conf", "/usr/share/fonts"}) {
      EXPECT_EQ(line.find(font_file), std::string::npos) << line;
    }
  }
}
