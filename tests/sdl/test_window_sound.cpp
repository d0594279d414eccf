// The window's one voice on SDL's dummy audio driver: WAV images of every
// common form, made by sox, played through the same path as the game's
// sounds; the ones that cannot be played say so once; a long slow sound is
// converted in pieces and cut at 30 seconds instead of overrunning memory.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sdl/host.h"
#include "tests/support/bytes.h"
#include "tests/support/fixture.h"

namespace {

using support::Bytes;
using support::put16;
using support::put32;

// A plain PCM image of `frames` sample frames of a saw tooth.
Bytes pcm_wav(int channels, int rate, int bits, std::size_t frames) {
  const std::size_t data =
      frames * static_cast<std::size_t>(channels) * (bits / 8);
  Bytes b = {'R', 'I', 'F', 'F'};
  put32(b, static_cast<std::uint32_t>(36 + data));
  for (char c : std::string("WAVEfmt ")) {
    b.push_back(static_cast<std::uint8_t>(c));
  }
  put32(b, 16);
  put16(b, 1);
  put16(b, static_cast<std::uint32_t>(channels));
  put32(b, static_cast<std::uint32_t>(rate));
  put32(b, static_cast<std::uint32_t>(rate * channels * bits / 8));
  put16(b, static_cast<std::uint32_t>(channels * bits / 8));
  put16(b, static_cast<std::uint32_t>(bits));
  for (char c : std::string("data")) b.push_back(static_cast<std::uint8_t>(c));
  put32(b, static_cast<std::uint32_t>(data));
  b.resize(b.size() + data);
  for (std::size_t i = 0; i < data; ++i) {
    b[44 + i] = static_cast<std::uint8_t>(i * 13);
  }
  return b;
}

Bytes read_file(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

bool have_sox() { return std::system("sox --version >/dev/null 2>&1") == 0; }

class WindowSound : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(0), 0);
    audio = std::make_unique<sdl::SdlAudio>();
    ASSERT_NE(audio->device(), 0u) << "the dummy audio driver opens a device";
    // Held, so that what is queued stays there to be measured.
    SDL_PauseAudioDevice(audio->device(), 1);
  }
  void TearDown() override {
    audio.reset();
    SDL_Quit();
  }

  // Plays the image and gives the seconds of sound queued, with what
  // standard error said.
  double play(const Bytes& wav, const std::string& name, std::string& said) {
    testing::internal::CaptureStderr();
    audio->play(wav, name);
    const double seconds =
        static_cast<double>(audio->queued()) / audio->bytes_per_second();
    said = testing::internal::GetCapturedStderr();
    return seconds;
  }

  support::ScratchDir dir;
  std::unique_ptr<sdl::SdlAudio> audio;
};

TEST_F(WindowSound, EveryCommonFormPlaysForItsLength) {
  if (!have_sox()) GTEST_SKIP() << "sox is not installed";
  struct Case {
    const char* what;
    const char* sox;  // the output's options
  };
  const Case cases[] = {
      {"8-bit unsigned mono", "-r 8000 -c 1 -e unsigned -b 8 -t wav"},
      {"16-bit stereo", "-r 22050 -c 2 -e signed -b 16 -t wav"},
      {"24-bit, extensible header", "-r 44100 -c 1 -e signed -b 24 -t wav"},
      {"24-bit, plain header", "-r 44100 -c 2 -e signed -b 24 -t wavpcm"},
      {"32-bit", "-r 48000 -c 1 -e signed -b 32 -t wav"},
      {"32-bit float", "-r 44100 -c 2 -e float -b 32 -t wav"},
      {"A-law", "-r 8000 -c 1 -e a-law -t wav"},
      {"mu-law", "-r 8000 -c 2 -e mu-law -t wav"},
      {"IMA ADPCM", "-r 22050 -c 1 -e ima-adpcm -t wav"},
      {"MS ADPCM", "-r 11025 -c 2 -e ms-adpcm -t wav"},
      {"6 channels", "-r 48000 -c 6 -e signed -b 16 -t wav"},
      {"16-bit stereo, extensible header", "-r 44100 -c 2 -b 16 -t wavpcm"},
      {"1000 Hz", "-r 1000 -c 1 -e unsigned -b 8 -t wav"},
      {"192000 Hz", "-r 192000 -c 2 -e signed -b 16 -t wav"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const std::string made =
        std::string("sox -n ") + k.sox + " sound.wav synth 0.5 sine 440 2>&1";
    ASSERT_EQ(std::system(made.c_str()), 0) << made;
    std::string said;
    const double seconds = play(read_file("sound.wav"), "fire.wav", said);
    // Half a second to its end (the converter's last frames included), and
    // at most a block of ADPCM more.
    EXPECT_GE(seconds, 0.4999);
    EXPECT_LT(seconds, 0.55);
    EXPECT_EQ(said, "");
  }
}

TEST_F(WindowSound, WhatCannotBePlayedIsSaidOnceWithItsName) {
  struct Case {
    const char* what;
    Bytes image;
    const char* sox;  // or made by sox with these options
  };
  Bytes short_header = pcm_wav(1, 8000, 8, 100);
  short_header.resize(30);
  Bytes no_channels = pcm_wav(1, 8000, 8, 100);
  no_channels[22] = 0;
  // Far above any recording's rate, where SDL's resampler would overflow.
  const Bytes too_fast = pcm_wav(1, 100000000, 16, 100);
  // Far below, where SDL's converter asks for hundreds of megabytes.
  const Bytes too_slow = pcm_wav(1, 1, 8, 4000);
  const Case cases[] = {
      {"not a WAV", Bytes{'n', 'o', 't', ' ', 'a', ' ', 'w', 'a', 'v'},
       nullptr},
      {"cut inside its header", short_header, nullptr},
      {"no channels", no_channels, nullptr},
      {"100 MHz", too_fast, nullptr},
      {"1 Hz", too_slow, nullptr},
      {"GSM", {}, "-r 8000 -c 1 -e gsm-full-rate -t wav"},
      // SDL's reader takes floats of 32 bits only.
      {"64-bit float", {}, "-r 32000 -c 1 -e float -b 64 -t wav"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Bytes image = k.image;
    if (k.sox != nullptr) {
      if (!have_sox()) continue;
      const std::string made =
          std::string("sox -n ") + k.sox + " sound.wav synth 0.5 sine 440 2>&1";
      ASSERT_EQ(std::system(made.c_str()), 0) << made;
      image = read_file("sound.wav");
    }
    std::string said;
    EXPECT_EQ(play(image, "bomb.wav", said), 0.0);
    EXPECT_EQ(said.rfind("skarvel: bomb.wav cannot be played: ", 0), 0u)
        << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
    // The second time it is silent without a word.
    EXPECT_EQ(play(image, "bomb.wav", said), 0.0);
    EXPECT_EQ(said, "");
  }
}

// The sanitizers' runtime (the test build runs under them) calls these
// hooks on every block it hands out and takes back. Weak, so that a build
// without the sanitizers links and leaves the blocks uncounted.
extern "C" __attribute__((weak)) int __sanitizer_install_malloc_and_free_hooks(
    void (*on_malloc)(const volatile void*, std::size_t),
    void (*on_free)(const volatile void*));

// The largest block asked of the allocator since the last reset.
std::atomic<std::size_t> largest_block{0};
void note_block(const volatile void*, std::size_t size) {
  std::size_t was = largest_block.load();
  while (size > was && !largest_block.compare_exchange_weak(was, size)) {
  }
}
void forget_block(const volatile void*) {}

// A sound cut short (a chunk says it holds more than the file does) plays
// the whole frames it holds, and SDL's reader is given lengths that fit, so
// that 60 bytes that say 4 GiB never ask for 4 GiB. In its own format, so
// that the samples are the file's bytes.
TEST(SoundConversion, ACutSoundPlaysTheFramesItHolds) {
  // Without the sanitizers' runtime the sizes asked of the allocator are
  // not seen, and only the frames played are checked.
  static const bool hooked =
      __sanitizer_install_malloc_and_free_hooks != nullptr &&
      __sanitizer_install_malloc_and_free_hooks(note_block, forget_block) != 0;
  const Bytes whole = pcm_wav(1, 22050, 16, 2000);
  struct Case {
    const char* what;
    std::size_t kept;    // bytes of the file
    std::uint32_t says;  // what its data chunk says it holds
    bool riff = true;    // with its RIFF header (SDL's reader takes it without)
  };
  const Case cases[] = {
      {"as it is", whole.size(), 4000},
      {"cut at a frame", 44 + 1000, 4000},
      {"cut inside a frame", 44 + 1001, 4000},
      {"saying 4 GiB", 44 + 16, 0xFFFFFFFF},
      {"saying 4 GiB without its RIFF header", 44 + 16, 0xFFFFFFFF, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Bytes wav(whole.begin(), whole.begin() + k.kept);
    wav[40] = static_cast<std::uint8_t>(k.says);
    wav[41] = static_cast<std::uint8_t>(k.says >> 8);
    wav[42] = static_cast<std::uint8_t>(k.says >> 16);
    wav[43] = static_cast<std::uint8_t>(k.says >> 24);
    const std::size_t header = k.riff ? 44 : 36;
    if (!k.riff) wav.erase(wav.begin(), wav.begin() + 8);
    largest_block = 0;
    const sdl::ConvertedSound c =
        sdl::convert_sound(wav, {22050, 1, AUDIO_S16SYS});
    if (hooked) {
      EXPECT_LT(largest_block.load(), std::size_t{1} << 20);
    }
    ASSERT_EQ(c.why, "");
    const std::size_t held = (wav.size() - header) / 2 * 2;
    EXPECT_EQ(c.samples,
              Bytes(wav.begin() + header, wav.begin() + header + held));
  }
}

// A 12 MB sound of 8-bit mono at 1000 Hz grows 176 times as the device
// plays it, past what one call of the converter can hold; a 32 MB one of
// 16 bits at 8 kHz grows to 350 MB. Each is converted in pieces and cut at
// 30 seconds, with one word. (4 KB at 1 Hz, which would play for an hour,
// is below the lowest rate taken.)
TEST_F(WindowSound, LongSlowSoundsAreCutAtTheCap) {
  struct Case {
    const char* what;
    int rate, bits;
    std::size_t frames;
  };
  const Case cases[] = {
      {"12 MB of 8 bits at 1000 Hz", 1000, 8, std::size_t{12} << 20},
      {"32 MB of 16 bits at 8 kHz", 8000, 16, std::size_t{16} << 20},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const Bytes wav = pcm_wav(1, k.rate, k.bits, k.frames);
    std::string said;
    const double seconds = play(wav, "rocket.wav", said);
    EXPECT_LE(seconds, 30.0);
    EXPECT_GT(seconds, 29.5);
    EXPECT_EQ(said,
              "skarvel: rocket.wav is played only for its first 30 seconds, "
              "the most a sound plays\n");
    audio->stop();
  }
}

}  // namespace
