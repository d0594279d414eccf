// The game's one voice: every sound is queued after whatever was still
// queued is cleared, so a new sound cuts off the old one and nothing ever
// waits for a sound to end. Each image is converted to the device's format
// the first time it plays and kept that way.
#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "platform/sdl_host.h"
#include "platform/wav.h"

namespace plat {

namespace {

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

void SdlAudio::open() {
  if (!subsystem_ || device_ != 0) return;
  SDL_AudioSpec want{};
  want.freq = 44100;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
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

bool SdlAudio::play(const std::vector<std::uint8_t>& wav) {
  stop();
  if (device_ == 0 || muted_ || wav.empty()) return false;
  auto it = converted_.find(wav.data());
  if (it == converted_.end() || it->second.size != wav.size()) {
    Converted c;
    c.size = wav.size();
    WavPcm pcm;
    const int frame = ParseWav(wav, pcm) && pcm.data != nullptr
                          ? pcm.channels * (pcm.bits_per_sample / 8)
                          : 0;
    if (frame > 0 && pcm.size > 0) {
      // Whole sample frames only, and no more than one call can take.
      std::size_t bytes = pcm.size - pcm.size % static_cast<std::size_t>(frame);
      const std::size_t most = static_cast<std::size_t>(INT_MAX / 4) -
                               static_cast<std::size_t>(INT_MAX / 4) % frame;
      if (bytes > most) bytes = most;
      SDL_AudioStream* stream =
          SDL_NewAudioStream(pcm.bits_per_sample == 8 ? AUDIO_U8 : AUDIO_S16LSB,
                             static_cast<Uint8>(pcm.channels), pcm.sample_rate,
                             format_, static_cast<Uint8>(channels_), freq_);
      if (stream != nullptr && bytes > 0) {
        if (SDL_AudioStreamPut(stream, pcm.data, static_cast<int>(bytes)) ==
                0 &&
            SDL_AudioStreamFlush(stream) == 0) {
          const int available = SDL_AudioStreamAvailable(stream);
          if (available > 0) {
            c.samples.resize(static_cast<std::size_t>(available));
            const int got =
                SDL_AudioStreamGet(stream, c.samples.data(), available);
            c.samples.resize(static_cast<std::size_t>(got > 0 ? got : 0));
          }
        }
      }
      if (stream != nullptr) SDL_FreeAudioStream(stream);
    }
    ++conversions_;
    // A sound that cannot be played is remembered as silence.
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

}  // namespace plat
