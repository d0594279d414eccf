// The files a player may point the game at, read under bounds: the
// settings, a recording and the kept hall of fame, each given a file far
// too big, a link to /dev/zero and a FIFO nobody writes to. Each is refused
// at once with one message, never read whole, never waited for.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/kept_scores.h"
#include "app/settings.h"
#include "host/key_script.h"
#include "tests/support/fixture.h"

namespace {

namespace fs = std::filesystem;
using support::Game;

struct Input {
  const char* name;
  std::function<void(const fs::path&)> make;
  const char* said;  // in the one message
};

const Input kInputs[] = {
    {"100 MB",
     [](const fs::path& p) {
       std::ofstream(p) << "# a comment\n";
       fs::resize_file(p, std::uintmax_t{100} << 20);
     },
     "bigger than"},
    {"/dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
     "not a regular file"},
    {"a FIFO", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); },
     "not a regular file"},
};

struct Reader {
  const char* name;
  // Reads the file; returns what it said (the warnings, the error).
  std::function<std::string(const fs::path&, Game&)> read;
};

const Reader kReaders[] = {
    {"the settings",
     [](const fs::path& p, Game&) {
       std::vector<std::string> warnings;
       const app::Settings s = app::read_settings(p, warnings);
       EXPECT_TRUE(s.keep_scores);  // the default
       EXPECT_EQ(warnings.size(), 1u);
       std::string all;
       for (const auto& w : warnings) all += w + "\n";
       EXPECT_NE(all.find("the defaults are used"), std::string::npos);
       return all;
     }},
    {"a recording",
     [](const fs::path& p, Game&) {
       host::KeyScript script;
       std::string why;
       EXPECT_EQ(host::read_key_script(p.string(), script, why),
                 host::ScriptRead::kCannotRead);
       EXPECT_TRUE(script.holds.empty());
       return why;
     }},
    {"the kept table",
     [](const fs::path& p, Game& g) {
       std::ostringstream err;
       app::KeptScores kept(p, err);
       kept.load(g.f());
       EXPECT_EQ(g.f().hi_name[1], "Tarskell");  // the usual table
       return err.str();
     }},
};

TEST(BoundedReads, EveryReaderRefusesHugeFilesDevicesAndFifos) {
  for (const Reader& r : kReaders) {
    for (const Input& in : kInputs) {
      SCOPED_TRACE(std::string(r.name) + ", " + in.name);
      Game g;
      const fs::path file = g.dir.path() / "file";
      in.make(file);
      const std::string said = r.read(file, g);
      EXPECT_NE(said.find(in.said), std::string::npos) << said;
    }
  }
}

// A recording is held packed as it is read: far less than its text even
// where every line is as short as it can be, and never more.
TEST(BoundedReads, ARecordingTakesLessMemoryThanItsFile) {
  struct Case {
    const char* name;
    std::function<std::string(int)> line;  // line k of the script
  };
  const Case cases[] = {
      {"shortest lines", [](int k) { return std::to_string(k) + " -\n"; }},
      {"keys", [](int k) { return std::to_string(k) + " A Z SHIFT\n"; }},
      {"single answers",
       [](int k) { return std::to_string(k) + " A=+ Z=- TAB=+-+\n"; }},
      {"prompts", [](int) { return std::string("prompt ok\n"); }},
      {"named prompts", [](int) { return std::string("prompt ok Zed\n"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Game g;
    const fs::path file = g.dir.path() / "game.keys";
    std::uint64_t size = 0;
    {
      std::ofstream out(file, std::ios::binary);
      for (int k = 1; k <= 20000; ++k) {
        const std::string line = c.line(k);
        out << line;
        size += line.size();
      }
    }
    host::KeyScript script;
    std::string why;
    ASSERT_EQ(host::read_key_script(file.string(), script, why),
              host::ScriptRead::kRead)
        << why;
    const std::size_t packed =
        script.holds.packed_bytes() + script.prompts.packed_bytes();
    EXPECT_LT(packed, size / 2) << packed << " of " << size;
    // Read back as written.
    if (!script.holds.empty()) {
      EXPECT_EQ(script.holds.size(), 20000u);
      EXPECT_EQ(script.holds.last_frame(), 20000);
    } else {
      EXPECT_EQ(script.prompts.size(), 20000u);
    }
  }
}

}  // namespace
