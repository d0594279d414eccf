// SHA-256 against the published test vectors, fed whole and in pieces; and
// the data hash a recording names, with its rule and a file it cannot read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/data_folder.h"
#include "app/data_hash.h"
#include "platform/key_script.h"
#include "platform/sha256.h"
#include "tests/support/fixture.h"

namespace {

namespace fs = std::filesystem;

TEST(Sha256, PublishedVectorsWholeAndInPieces) {
  struct Case {
    std::string input;
    const char* digest;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc",
       "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklm"
       "nopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      // Lengths about the padding's edges (digests from coreutils' sha256sum).
      {std::string(55, 'x'),
       "d5e285683cd4efc02d021a5c62014694958901005d6f71e89e0989fac77e4072"},
      {std::string(56, 'x'),
       "04c26261370ee7541549d16dee320c723e3fd14671e66a099afe0a377c16888e"},
      {std::string(63, 'x'),
       "75220b47218278e656f2013bb8f0c455a25eaf01e86c64924e9d48d89776d6f2"},
      {std::string(64, 'x'),
       "7ce100971f64e7001e8fe5a51973ecdfe1ced42befe7ee8d5fd6219506b5393c"},
      {std::string(65, 'x'),
       "9537c5fdf120482f7d58d25e9ed583f52c02b4e304ea814db1633ad565aed7e9"},
      {std::string(119, 'x'),
       "000b48d4edf0fa7bee3c6236ecd2785baa5db4eeb8bb54341b029e0d9fa5fb0c"},
      {std::string(120, 'x'),
       "13f05a0b594787f5ecd315edc96141bd3243203d1b7d4f0836f37308b276ba98"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input.substr(0, 20));
    EXPECT_EQ(plat::sha256_hex(c.input), c.digest);
    // The same bytes in uneven pieces.
    plat::Sha256 h;
    for (std::size_t at = 0, step = 1; at < c.input.size(); at += step++) {
      h.update(std::string_view(c.input).substr(at, step));
    }
    EXPECT_EQ(h.finish_hex(), c.digest);
  }
}

// The nine files in the order of start-up, each as its name, a line feed,
// its length, a line feed and its bytes.
TEST(DataHash, NamesTheNineFilesInOrderWithTheirLengths) {
  testing_support::ScratchDir dir;
  std::string framed;
  int k = 0;
  for (const char* name : app::kDataFiles) {
    const std::string bytes(static_cast<std::size_t>(k++ * 7), 'd');
    std::ofstream(dir.path() / name, std::ios::binary) << bytes;
    framed +=
        std::string(name) + "\n" + std::to_string(bytes.size()) + "\n" + bytes;
  }
  EXPECT_EQ(app::data_hash(dir.path()), plat::sha256_hex(framed));

  plat::KeyScript script;
  EXPECT_EQ(app::recording_data_problem(script, dir.path()), "");
  script.data_hash = plat::sha256_hex(framed);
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
  plat::KeyScript s;
  std::string why;
  ASSERT_TRUE(plat::parse_key_script(plat::version_line("1.0 beta#2") +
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
           plat::data_line(hash) + plat::data_line(hash)}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(plat::parse_key_script(bad, s, why));
    EXPECT_EQ(why.rfind("line ", 0), 0u) << why;
  }
}

}  // namespace
