// Every input the fuzzers ever found a fault with is kept under
// fuzz/regressions/<target>/, and the inputs every fuzzing run starts from
// under fuzz/seeds/<target>/; both are replayed here with the same target
// bodies.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/targets.h"

namespace {

using Target = void (*)(const std::uint8_t*, std::size_t);

void replay_all(const char* name, Target target) {
  int seeds = 0;
  for (const char* kept : {"regressions", "seeds"}) {
    const std::filesystem::path dir =
        std::filesystem::path(SKARVEL_SOURCE_DIR) / "fuzz" / kept / name;
    ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      if (!entry.is_regular_file() || entry.path().filename() == ".keep")
        continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
      SCOPED_TRACE(entry.path().string());
      target(bytes.data(), bytes.size());
      if (std::string(kept) == "seeds") ++seeds;
    }
  }
  // A run that starts from nothing finds little in its minutes.
  EXPECT_GT(seeds, 0) << "no seed for " << name;
}

}  // namespace

TEST(FuzzRegressions, Landscape) { replay_all("landscape", fuzz::landscape); }
TEST(FuzzRegressions, Bitmap) { replay_all("bitmap", fuzz::bitmap); }
TEST(FuzzRegressions, Sound) { replay_all("sound", fuzz::sound); }
TEST(FuzzRegressions, Game) { replay_all("game", fuzz::game); }
TEST(FuzzRegressions, KeyScript) { replay_all("key_script", fuzz::key_script); }
TEST(FuzzRegressions, Settings) { replay_all("settings", fuzz::settings); }
TEST(FuzzRegressions, KeptTable) { replay_all("kept_table", fuzz::kept_table); }
#if defined(SKARVEL_FUZZ_BOARD)
TEST(FuzzRegressions, Board) { replay_all("board", fuzz::board); }
#endif
