// Every input the fuzzers ever found a fault with is kept under
// fuzz/regressions/<target>/ and replayed here with the same target bodies.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/targets.h"

namespace {

using Target = void (*)(const std::uint8_t*, std::size_t);

void replay_all(const char* name, Target target) {
  std::filesystem::path dir =
      std::filesystem::path(SKARVEL_SOURCE_DIR) / "fuzz" / "regressions" / name;
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (!entry.is_regular_file() || entry.path().filename() == ".keep")
      continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    SCOPED_TRACE(entry.path().string());
    target(bytes.data(), bytes.size());
  }
}

}  // namespace

TEST(FuzzRegressions, Landscape) { replay_all("landscape", fuzz::landscape); }
TEST(FuzzRegressions, Bitmap) { replay_all("bitmap", fuzz::bitmap); }
TEST(FuzzRegressions, Wav) { replay_all("wav", fuzz::wav); }
TEST(FuzzRegressions, Game) { replay_all("game", fuzz::game); }
