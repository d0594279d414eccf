// The data hash a recording names, with its rule and a file it cannot read,
// and the version and data lines of a key script.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/data_hash.h"
#include "game/data_files.h"
#include "host/key_script.h"
#include "platform/sha256.h"
#include "tests/support/fixture.h"

namespace {

namespace fs = std::filesystem;

// The nine files in the order of start-up, each as its name, a line feed,
// its length, a line feed and its bytes.
TEST(DataHash, NamesTheNineFilesInOrderWithTheirLengths) {
  testing_support::ScratchDir dir;
  std::string framed;
  int k = 0;
  for (const char* name : game::kDataFiles) {
    const std::string bytes(static_cast<std::size_t>(k++ * 7), 'd');
    std::ofstream(dir.path() / name, std::ios::binary) << bytes;
    framed +=
        std::string(name) + "\n" + std::to_string(bytes.size()) + "\n" + bytes;
  }
  EXPECT_EQ(app::data_hash(dir.path()), platform::sha256_hex(framed));

  host::KeyScript script;
  EXPECT_EQ(app::recording_data_problem(script, dir.path()), "");
  script.data_hash = platform::sha256_hex(framed);
  EXPECT_EQ(app::recording_data_problem(script, dir.path()), "");

  // One byte more in the landscape is other data; both hashes are named.
  std::ofstream(dir.path() / "scape.txt", std::ios::app) << "d";
  const std::string now = app::data_hash(dir.path()).value_or("");
  ASSERT_NE(now, script.data_hash);
  const std::string problem = app::recording_data_problem(script, dir.path());
  EXPECT_NE(problem.find(script.data_hash), std::string::npos) << problem;
  EXPECT_NE(problem.find(now), std::string::npos) << problem;

  // A file that does not read (a folder in its place) gives no hash.
  fs::remove(dir.path() / "hit.wav");
  fs::create_directory(dir.path() / "hit.wav");
  std::string unreadable;
  EXPECT_EQ(app::data_hash(dir.path(), &unreadable), std::nullopt);
  EXPECT_EQ(unreadable, "hit.wav");
  EXPECT_NE(app::recording_data_problem(script, dir.path()).find("hit.wav"),
            std::string::npos);
}

TEST(KeyScript, VersionAndDataLines) {
  const std::string hash(64, 'a');
  host::KeyScript s;
  std::string why;
  ASSERT_TRUE(host::parse_key_script(host::version_line("1.0 beta#2") +
                                         "data " + std::string(64, 'A') +
                                         "\n1 A\n",
                                     s, why))
      << why;
  EXPECT_EQ(s.version, "1.0 beta#2");
  EXPECT_EQ(s.data_hash, hash);
  EXPECT_EQ(s.holds.size(), 1u);
  for (const std::string& bad : std::vector<std::string>{
           "version\n", "version a b\n", "version 1\nversion 2\n", "data\n",
           "data " + std::string(63, 'a') + "\n",
           "data " + std::string(64, 'g') + "\n",
           host::data_line(hash) + host::data_line(hash)}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(host::parse_key_script(bad, s, why));
    EXPECT_EQ(why.rfind("line ", 0), 0u) << why;
  }
}

}  // namespace
