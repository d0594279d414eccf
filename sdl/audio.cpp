// The game's one voice: every sound is queued after whatever was still
// queued is cleared, so a new sound cuts off the old one and nothing ever
// waits for a sound to end. Each image is decoded by SDL's own WAV reader and
// converted to the device's format the first time it plays, and kept that
// way, at most its first 30 seconds (platform::kMostSoundSeconds).
#include <SDL.h>
#ifdef __linux__
#include <dlfcn.h>
#endif

#include <algorithm>
#include <climits>
#include <cstring>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/wav.h"
#include "sdl/host.h"

namespace sdl {

namespace {

// The converted form of one sound is at most platform::kMostSoundSeconds
// long and never bigger than kMostConverted (the cap of a sound file); the
// converter is fed pieces of at most kPieceIn bytes that give about
// kPieceOut bytes each.
constexpr std::size_t kPieceIn = std::size_t{256} << 10;
constexpr std::size_t kPieceOut = std::size_t{1} << 20;
// The highest sample rate taken, the highest that recording gear records
// at, and the lowest: SDL's converter asks for its work a buffer of its
// resampler's 512 frames times the ratio of the rates, 590 MB for a sound
// at 2 Hz on a 96 kHz device of six channels.
constexpr int kMostRate = 768000;
constexpr int kLeastRate = 1000;

#ifdef __linux__
// The sound library's complaints about missing cards go nowhere: no device
// simply means silence.
extern "C" void quiet_alsa(const char*, int, const char*, int, const char*,
                           ...) {}

void quieten_sound_libraries() {
  static void* alsa = [] {
    void* lib = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) return lib;
    using Handler =
        void (*)(const char*, int, const char*, int, const char*, ...);
    auto set = reinterpret_cast<int (*)(Handler)>(
        dlsym(lib, "snd_lib_error_set_handler"));
    if (set != nullptr) set(quiet_alsa);
    return lib;  // kept loaded, so that the handler stays in place
  }();
  (void)alsa;
}
#else
// Windows' sound systems say nothing on their own.
void quieten_sound_libraries() {}
#endif

// SDL's WAV reader asks for as much memory as a chunk says it holds before
// it reads it (the format's, the data's), so that a few bytes that say 4 GiB
// would take that much. A chunk that says more than the image holds is cut to
// what it holds, in a copy (`fitted`), which the reader then finds whole; it
// reads the same samples from it as it would from the cut chunk. The image
// itself where every chunk fits.
const std::vector<std::uint8_t>& fit_chunks(
    const std::vector<std::uint8_t>& wav, std::vector<std::uint8_t>& fitted) {
  auto u32 = [](const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) |
           static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 |
           static_cast<std::uint32_t>(p[3]) << 24;
  };
  auto put32 = [](std::uint8_t* p, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) p[k] = static_cast<std::uint8_t>(v >> (8 * k));
  };
  const std::size_t n = wav.size();
  // The header's length (the reader also takes an image that starts at
  // "WAVE", without one), then each chunk's: an id and a length, the data
  // padded to an even length.
  std::vector<std::pair<std::size_t, std::uint32_t>> cuts;
  std::size_t first = 0;
  if (n >= 12 && std::memcmp(wav.data(), "RIFF", 4) == 0) {
    if (u32(wav.data() + 4) > n - 8) cuts.emplace_back(4, n - 8);
    first = 12;
  } else if (n >= 4 && std::memcmp(wav.data(), "WAVE", 4) == 0) {
    first = 4;
  } else {
    return wav;
  }
  for (std::size_t at = first; at + 8 <= n;) {
    const std::uint64_t said = u32(wav.data() + at + 4);
    const std::size_t left = n - at - 8;
    if (said > left) {
      cuts.emplace_back(at + 4, static_cast<std::uint32_t>(left));
      break;
    }
    at += 8 + static_cast<std::size_t>(said) + (said & 1);
  }
  if (cuts.empty()) return wav;
  fitted = wav;
  for (const auto& [at, length] : cuts) put32(fitted.data() + at, length);
  return fitted;
}

}  // namespace

SdlAudio::SdlAudio(bool muted) : muted_(muted) {
  quieten_sound_libraries();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;  // silence
  subsystem_ = true;
  open();
}

SdlAudio::~SdlAudio() {
  close();
  if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

SoundFormat wanted_sound_format() { return {44100, 2, AUDIO_S16SYS}; }

void SdlAudio::open() {
  if (!subsystem_ || device_ != 0) return;
  const SoundFormat wanted = wanted_sound_format();
  SDL_AudioSpec want{};
  want.freq = wanted.freq;
  want.format = wanted.format;
  want.channels = static_cast<Uint8>(wanted.channels);
  want.samples = 1024;
  want.callback = nullptr;  // queued, not pulled
  SDL_AudioSpec have{};
  device_ = SDL_OpenAudioDevice(
      nullptr, 0, &want, &have,
      SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
  if (device_ == 0) return;
  if (have.freq != freq_ || have.channels != channels_ ||
      have.format != format_) {
    converted_.clear();  // made for another format
  }
  freq_ = have.freq;
  channels_ = have.channels;
  format_ = have.format;
  SDL_PauseAudioDevice(device_, 0);
}

void SdlAudio::close() {
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  device_ = 0;
}

void SdlAudio::device_removed(std::uint32_t id) {
  if (id == device_) close();
}

void SdlAudio::device_added() { open(); }

void SdlAudio::stop() {
  if (device_ != 0) SDL_ClearQueuedAudio(device_);
}

void SdlAudio::set_muted(bool muted) {
  muted_ = muted;
  if (muted_) stop();
}

std::uint32_t SdlAudio::queued() const {
  return device_ != 0 ? SDL_GetQueuedAudioSize(device_) : 0;
}

bool SdlAudio::play(const std::vector<std::uint8_t>& wav,
                    const std::string& name) {
  stop();
  if (device_ == 0 || muted_ || wav.empty()) return false;
  auto it = converted_.find(wav.data());
  if (it == converted_.end() || it->second.size != wav.size()) {
    ConvertedSound c = convert_sound(wav, {freq_, channels_, format_});
    ++conversions_;
    // Said once per image: a sound that cannot be played is remembered as
    // silence, a cut one as its first part.
    const std::string shown = name.empty() ? "a sound" : name;
    if (!c.why.empty()) {
      std::cerr << "skarvel: " << shown << " cannot be played: " << c.why
                << "\n";
    } else if (c.cut) {
      std::cerr << "skarvel: " << shown << " is played only for its first "
                << c.samples.size() / bytes_per_second()
                << " seconds, the most a sound plays\n";
    }
    it = converted_.insert_or_assign(wav.data(), std::move(c)).first;
  }
  const std::vector<std::uint8_t>& out = it->second.samples;
  if (out.empty() || volume_ <= 0) return false;
  if (volume_ >= 100) {
    return SDL_QueueAudio(device_, out.data(),
                          static_cast<Uint32>(out.size())) == 0;
  }
  // Quieter: mixed at the volume into silence.
  quiet_.assign(out.size(), 0);
  SDL_MixAudioFormat(quiet_.data(), out.data(), format_,
                     static_cast<Uint32>(out.size()),
                     volume_ * SDL_MIX_MAXVOLUME / 100);
  return SDL_QueueAudio(device_, quiet_.data(),
                        static_cast<Uint32>(quiet_.size())) == 0;
}

void SdlAudio::set_volume(int volume) { volume_ = std::clamp(volume, 0, 100); }

std::uint32_t SdlAudio::bytes_per_second() const {
  return static_cast<std::uint32_t>(freq_) *
         static_cast<std::uint32_t>(channels_) *
         (SDL_AUDIO_BITSIZE(format_) / 8);
}

ConvertedSound convert_sound(const std::vector<std::uint8_t>& wav,
                             const SoundFormat& to) {
  ConvertedSound c;
  c.size = wav.size();
  if (wav.size() > static_cast<std::size_t>(INT_MAX)) {
    c.why = "the file is too big";
    return c;
  }
  // SDL's own reader takes every common form of WAV: PCM of 8 to 32 bits,
  // floats, A-law, mu-law, the ADPCMs, the extensible header, many channels.
  std::vector<std::uint8_t> fitted;
  const std::vector<std::uint8_t>& image = fit_chunks(wav, fitted);
  SDL_AudioSpec spec{};
  Uint8* samples = nullptr;
  Uint32 length = 0;
  if (SDL_LoadWAV_RW(
          SDL_RWFromConstMem(image.data(), static_cast<int>(image.size())), 1,
          &spec, &samples, &length) == nullptr) {
    c.why = SDL_GetError();
    return c;
  }
  // SDL's resampler sizes its state by the ratio of the rates in an int,
  // which overflows for rates far above any recording's, and its work by
  // the ratio the other way.
  if (spec.freq > kMostRate || spec.freq < kLeastRate) {
    c.why = "its rate of " + std::to_string(spec.freq) + " Hz is " +
            (spec.freq > kMostRate ? "above " + std::to_string(kMostRate)
                                   : "below " + std::to_string(kLeastRate)) +
            " Hz";
    SDL_FreeWAV(samples);
    return c;
  }
  const std::size_t in_frame =
      static_cast<std::size_t>(SDL_AUDIO_BITSIZE(spec.format) / 8) *
      spec.channels;
  const std::size_t out_frame =
      static_cast<std::size_t>(SDL_AUDIO_BITSIZE(to.format) / 8) *
      static_cast<std::size_t>(to.channels);
  SDL_AudioStream* stream =
      in_frame > 0 && out_frame > 0 && spec.freq > 0
          ? SDL_NewAudioStream(spec.format, spec.channels, spec.freq, to.format,
                               static_cast<Uint8>(to.channels), to.freq)
          : nullptr;
  if (stream == nullptr) {
    c.why = in_frame > 0 ? SDL_GetError() : "it holds no samples";
    SDL_FreeWAV(samples);
    return c;
  }
  // What the whole sound comes to in the device's format, and what of it is
  // kept.
  const std::size_t frames = length / in_frame;
  const std::uint64_t whole = static_cast<std::uint64_t>(frames) *
                              static_cast<std::uint64_t>(to.freq) /
                              static_cast<std::uint64_t>(spec.freq) * out_frame;
  const std::size_t most = std::min<std::size_t>(
      kMostConverted,
      static_cast<std::size_t>(to.freq) * out_frame *
          static_cast<std::size_t>(platform::kMostSoundSeconds));
  const std::size_t cap = most - most % out_frame;
  const std::size_t want =
      static_cast<std::size_t>(std::min<std::uint64_t>(whole, cap));
  c.cut = whole > cap;
  c.samples.reserve(want);
  // The converter is fed a piece at a time, each small enough that what it
  // gives back stays small whatever the rates (a slow sound grows many times
  // over), until the sound is whole or the cap is reached.
  const double out_per_frame =
      static_cast<double>(to.freq) / spec.freq * static_cast<double>(out_frame);
  const std::size_t by_output = static_cast<std::size_t>(
      static_cast<double>(kPieceOut) / std::max(out_per_frame, 1.0));
  const std::size_t piece =
      std::max<std::size_t>(1, std::min(by_output, kPieceIn / in_frame));
  auto room = [&] { return c.samples.size() < want; };
  auto drain = [&] {
    while (room()) {
      const int available = SDL_AudioStreamAvailable(stream);
      if (available <= 0) return;
      const std::size_t at = c.samples.size();
      const std::size_t take =
          std::min(static_cast<std::size_t>(available), want - at);
      c.samples.resize(at + take);
      const int got = SDL_AudioStreamGet(stream, c.samples.data() + at,
                                         static_cast<int>(take));
      c.samples.resize(at + static_cast<std::size_t>(std::max(got, 0)));
      if (got <= 0) return;
    }
  };
  bool failed = false;
  auto feed = [&](const std::uint8_t* from, std::size_t count) {
    for (std::size_t done = 0; done < count && room() && !failed;) {
      const std::size_t n = std::min(piece, count - done);
      failed = SDL_AudioStreamPut(stream, from + done * in_frame,
                                  static_cast<int>(n * in_frame)) != 0;
      done += n;
      drain();
    }
  };
  feed(samples, frames);
  // The resampler holds back its last few hundred frames until more come,
  // and a flush drops them: silence after the sound brings them out, and
  // the cut at the sound's own length takes the silence off again.
  const std::size_t tail =
      std::size_t{1024} *
      std::max<std::size_t>(1,
                            static_cast<std::size_t>(spec.freq / to.freq + 1));
  const std::vector<std::uint8_t> silence(
      std::min(piece, tail) * in_frame,
      SDL_AUDIO_ISSIGNED(spec.format) ? 0 : 0x80);
  for (std::size_t fed = 0; fed < tail && room() && !failed;) {
    const std::size_t n = std::min(tail - fed, silence.size() / in_frame);
    feed(silence.data(), n);
    fed += n;
  }
  if (room() && !failed) {
    failed = SDL_AudioStreamFlush(stream) != 0;
    if (!failed) drain();
  }
  if (failed) {
    c.why = SDL_GetError();
    c.samples.clear();
    c.cut = false;
  }
  c.samples.shrink_to_fit();
  SDL_FreeAudioStream(stream);
  SDL_FreeWAV(samples);
  return c;
}

}  // namespace sdl
