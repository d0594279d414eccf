// SHA-256 against the published test vectors, fed whole and in pieces.
#include <gtest/gtest.h>

#include <string>

#include "platform/sha256.h"

namespace {

// Hashes each input twice, once in a single call and once through an incremental hasher fed
// growing pieces, and expects the same hex digest from both. The one-call result checks the
// algorithm, the other that state carries over between updates.
TEST(Sha256, PublishedVectorsWholeAndInPieces) {
  struct Case {
    std::string input;
    const char* digest;
  };
  // Padding adds at least nine bytes, a marker and an eight-byte length, to fill 64-byte blocks.
  // So 55 letters fit one block and 56 need a second; 119 fit two and 120 need a third.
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
    EXPECT_EQ(platform::sha256_hex(c.input), c.digest);
    // The same bytes in uneven pieces.
    platform::Sha256 h;
    // Pieces grow by one byte: 1, 2, 3 and so on, with substr cutting the last to what is left.
    // For 56 letters, ten pieces cover 55 and the eleventh holds one. The empty input skips the
    // loop, so it is finished without any update.
    for (std::size_t at = 0, step = 1; at < c.input.size(); at += step++) {
      h.update(std::string_view(c.input).substr(at, step));
    }
    EXPECT_EQ(h.finish_hex(), c.digest);
  }
}

}  // namespace
