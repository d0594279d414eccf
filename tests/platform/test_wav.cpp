// Finding the samples in a WAV image, and refusing what cannot be played;
// reading a sound file into memory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/memory_stream.h"
#include "platform/wav.h"
#include "tests/support/bytes.h"
#include "tests/support/fixture.h"

namespace {

using support::Bytes;
using support::put16;
using support::put32;
using support::set32;

// Appends one RIFF chunk: four id characters, the body's size, then the body. Exactly four
// characters are read from id, so a short name needs its trailing space, as in "fmt ".
void chunk(Bytes& b, const char* id, const Bytes& body) {
  b.insert(b.end(), id, id + 4);
  put32(b, static_cast<std::uint32_t>(body.size()));
  b.insert(b.end(), body.begin(), body.end());
  // RIFF chunks start at even offsets. The pad byte is left out of the size written above, so
  // samples(5) gives size 5 but takes 8 + 5 + 1 = 14 bytes.
  if (body.size() % 2 != 0) b.push_back(0);
}

// Builds the 16-byte body of a format chunk; tag 1 is PCM. Values are not checked, so the refusal
// cases can ask for zero channels or an absurd rate.
Bytes format(std::uint32_t tag, std::uint32_t channels, std::uint32_t rate,
             std::uint32_t bits) {
  Bytes f;
  put16(f, tag);
  put16(f, channels);
  put32(f, rate);
  // Bytes per second: 44100 Hz stereo at 16 bits gives 176400. The unsigned product wraps, so the
  // 0x80000000 rate case stores 0 here.
  put32(f, rate * channels * bits / 8);
  put16(f, channels * bits / 8);
  put16(f, bits);
  return f;
}

// Wraps the chunks, in the order given, in a RIFF/WAVE header. The first chunk starts at offset
// 12, so a 16-byte format chunk followed by data puts the samples at 12 + 24 + 8 = 44, the offset
// many cases expect.
Bytes riff(const std::vector<std::pair<const char*, Bytes>>& chunks) {
  Bytes body = {'W', 'A', 'V', 'E'};
  for (const auto& [id, data] : chunks) chunk(body, id, data);
  Bytes out = {'R', 'I', 'F', 'F'};
  // Counts "WAVE" and the chunks with their padding, but not the 8 bytes of "RIFF" and this field.
  put32(out, static_cast<std::uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

Bytes samples(std::size_t n) {
  Bytes s;
  for (std::size_t i = 0; i < n; ++i)
    s.push_back(static_cast<std::uint8_t>(i * 7));
  return s;
}

TEST(WavRead, FindsTheSamplesOfPlayableImages) {
  struct Case {
    const char* what;
    Bytes image;
    int channels, rate, bits;
    // Both are in bytes: data_at from the start of the image, size without any incomplete frame.
    // In the cut-short case a stereo 16-bit frame is 4 bytes, so 43 bytes leave 40.
    std::size_t data_at, size;
  };
  const Case cases[] = {
      {"8-bit mono",
       riff({{"fmt ", format(1, 1, 11025, 8)}, {"data", samples(101)}}), 1,
       11025, 8, 44, 101},
      {"16-bit mono",
       riff({{"fmt ", format(1, 1, 22050, 16)}, {"data", samples(64)}}), 1,
       22050, 16, 44, 64},
      // An odd-sized chunk before the format is padded; a longer format
      // chunk is fine; the data may come first.
      {"16-bit stereo after a padded chunk",
       riff({{"LIST", samples(5)},
             {"fmt ",
              [] {
                Bytes f = format(1, 2, 44100, 16);
                // Two extra bytes make the body 18 long and the chunk 26, the third term in the
                // expected offset.
                put16(f, 0);
                return f;
              }()},
             {"data", samples(40)}}),
       2, 44100, 16, 12 + 14 + 26 + 8, 40},
      {"data before format",
       riff({{"data", samples(10)}, {"fmt ", format(1, 1, 8000, 8)}}), 1, 8000,
       8, 20, 10},
      // Only whole sample frames count.
      {"16-bit stereo, a frame cut short",
       riff({{"fmt ", format(1, 2, 8000, 16)}, {"data", samples(43)}}), 2, 8000,
       16, 44, 40},
      {"no samples", riff({{"fmt ", format(1, 1, 8000, 8)}, {"data", {}}}), 1,
       8000, 8, 44, 0},
      {"rates at the limits",
       riff({{"fmt ", format(1, 1, 1000, 8)}, {"data", samples(3)}}), 1, 1000,
       8, 44, 3},
      {"rates at the limits",
       riff({{"fmt ", format(1, 1, 192000, 8)}, {"data", samples(3)}}), 1,
       192000, 8, 44, 3},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    platform::WavPcm pcm;
    ASSERT_TRUE(platform::ParseWav(k.image, pcm));
    EXPECT_EQ(pcm.channels, k.channels);
    EXPECT_EQ(pcm.sample_rate, k.rate);
    EXPECT_EQ(pcm.bits_per_sample, k.bits);
    // Compares addresses, not contents: the result points into the caller's image, which must
    // outlive it. With no samples this is the image's end.
    EXPECT_EQ(pcm.data, k.image.data() + k.data_at);
    EXPECT_EQ(pcm.size, k.size);
  }
}

TEST(WavRead, DataLongerThanTheImageIsCutAtItsEnd) {
  Bytes image = riff({{"fmt ", format(1, 1, 8000, 16)}, {"data", samples(30)}});
  // Offset 40 is 12 for the header, 24 for the format chunk and 4 for the "data" id.
  set32(image, 40, 1000000);     // the data chunk's size
  set32(image, 4, 0xFFFFFFF0u);  // and the RIFF size
  platform::WavPcm pcm;
  ASSERT_TRUE(platform::ParseWav(image, pcm));
  EXPECT_EQ(pcm.data, image.data() + 44);
  EXPECT_EQ(pcm.size, 30u);
  image.pop_back();  // now 29 bytes: 14 whole 16-bit samples
  // Parsed again because pcm still holds the 30 bytes found before the image shrank.
  ASSERT_TRUE(platform::ParseWav(image, pcm));
  EXPECT_EQ(pcm.size, 28u);
}

// A sound plays 30 seconds at most: the samples past them are left out.
TEST(WavRead, ASoundIsCutAtThirtySeconds) {
  struct Case {
    int channels, rate, bits;
    std::size_t bytes;  // of samples in the image
    std::size_t size;   // what is played
  };
  // The limit in bytes is 30 * rate * channels * bits / 8. The last case plays 8000 * 2 * 2 =
  // 32000 bytes a second, so 960000 of its 1280000 bytes remain.
  const Case cases[] = {
      {1, 1000, 8, 30000, 30000},            // exactly 30 s
      {1, 1000, 8, 30001, 30000},            // a sample more
      {2, 8000, 16, 40 * 32000, 30 * 32000}  // 40 s
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.bytes);
    const Bytes image = riff({{"fmt ", format(1, k.channels, k.rate, k.bits)},
                              {"data", samples(k.bytes)}});
    platform::WavPcm pcm;
    ASSERT_TRUE(platform::ParseWav(image, pcm));
    EXPECT_EQ(pcm.size, k.size);
    // A sound of exactly 30 seconds must not be reported as cut.
    EXPECT_EQ(pcm.cut, k.bytes > k.size);
  }
}

TEST(WavRead, RefusesWhatCannotBePlayed) {
  const Bytes good =
      riff({{"fmt ", format(1, 1, 11025, 8)}, {"data", samples(20)}});
  struct Case {
    const char* what;
    Bytes image;
  };
  const Case cases[] = {
      {"empty", {}},
      {"not RIFF",
       [&] {
         Bytes b = good;
         b[0] = 'X';
         return b;
       }()},
      {"not WAVE",
       [&] {
         Bytes b = good;
         b[8] = 'X';
         return b;
       }()},
      {"not PCM",
       riff({{"fmt ", format(3, 1, 11025, 8)}, {"data", samples(4)}})},
      {"no channels",
       riff({{"fmt ", format(1, 0, 11025, 8)}, {"data", samples(4)}})},
      {"three channels",
       riff({{"fmt ", format(1, 3, 11025, 8)}, {"data", samples(4)}})},
      {"24 bits",
       riff({{"fmt ", format(1, 1, 11025, 24)}, {"data", samples(6)}})},
      {"rate too low",
       riff({{"fmt ", format(1, 1, 999, 8)}, {"data", samples(4)}})},
      {"rate too high",
       riff({{"fmt ", format(1, 1, 192001, 8)}, {"data", samples(4)}})},
      {"rate past 31 bits",
       riff({{"fmt ", format(1, 1, 0x80000000u, 8)}, {"data", samples(4)}})},
      {"format chunk too short",
       [] {
         Bytes f = format(1, 1, 11025, 8);
         // Drops the bits-per-sample field. riff then writes 14 as the chunk's size, so the chunk
         // is whole but too small.
         f.resize(14);
         return riff({{"fmt ", f}, {"data", samples(4)}});
       }()},
      {"no data",
       riff({{"fmt ", format(1, 1, 11025, 8)}, {"LIST", samples(4)}})},
      {"no format", riff({{"data", samples(4)}})},
      {"format past the end",
       [&] {
         Bytes b =
             riff({{"data", samples(4)}, {"fmt ", format(1, 1, 11025, 8)}});
         // The format comes last here so that the cut falls in it: its header still promises 16
         // bytes, but 12 are left.
         b.resize(b.size() - 4);
         return b;
       }()},
  };
  for (const Case& k : cases) {
    platform::WavPcm pcm;
    pcm.channels = 7;  // untouched on failure
    EXPECT_FALSE(platform::ParseWav(k.image, pcm)) << k.what;
    EXPECT_EQ(pcm.channels, 7) << k.what;
    EXPECT_EQ(pcm.data, nullptr) << k.what;
  }
  // Cut anywhere, the image is refused or its samples lie inside it (the
  // sanitizers catch any read past the end).
  for (std::size_t n = 0; n < good.size(); ++n) {
    // A copy of exactly n bytes, so that a read past the cut leaves the allocation. A view into
    // good would hide it, since the bytes beyond are still there.
    const Bytes cut(good.begin(), good.begin() + n);
    platform::WavPcm pcm;
    if (platform::ParseWav(cut, pcm)) {
      // The samples begin at 44, so a shorter image has no complete data header and must be
      // refused.
      EXPECT_GE(n, 44u);
      EXPECT_LE(pcm.data + pcm.size, cut.data() + cut.size());
    }
  }
}

// A sound is read whole into memory, up to 64 MiB: a bigger file (here 3 GB,
// sparse) keeps its first 64 MiB and cannot exhaust memory.
TEST(SoundFile, ReadWholeUpTo64MiB) {
  support::ScratchDir dir;
  const std::string head = "RIFF....WAVE";
  dir.write("small.wav", head);
  dir.write("huge.wav", head);
  std::error_code grown;
  // Growing the file fills it with zeros without writing them. The 64-bit type matters: 3 << 30 is
  // 3221225472, too big for a 32-bit int.
  std::filesystem::resize_file("huge.wav", std::uintmax_t{3} << 30, grown);
  ASSERT_FALSE(grown) << grown.message();
  platform::TMemoryStream small, huge;
  small.LoadFromFile("small.wav");
  EXPECT_EQ(std::string(small.bytes.begin(), small.bytes.end()), head);
  huge.LoadFromFile("huge.wav");
  // Fatal on a mismatch, because the checks below read the first 12 bytes and the last one.
  ASSERT_EQ(huge.bytes.size(), std::size_t{64} << 20);
  EXPECT_EQ(std::string(huge.bytes.begin(), huge.bytes.begin() + 12), head);
  // The last byte kept lies in the grown part, so it must be zero.
  EXPECT_EQ(huge.bytes.back(), 0);
}

}  // namespace
