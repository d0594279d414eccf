// The data hash a recording names, with its rule and a file it cannot read.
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
  support::ScratchDir dir;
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

}  // namespace
