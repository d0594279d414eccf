// The game's one voice: every sound is converted to the device's format and
// queued after whatever was still queued is cleared, so a new sound cuts off
// the old one and nothing ever waits for a sound to end.
#include <SDL.h>

#include <climits>
#include <vector>

#include "platform/sdl_host.h"
#include "platform/wav.h"

namespace plat {

SdlAudio::SdlAudio() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;  // silence
  subsystem_ = true;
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
  freq_ = have.freq;
  channels_ = have.channels;
  format_ = have.format;
  SDL_PauseAudioDevice(device_, 0);
}

SdlAudio::~SdlAudio() {
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudio::stop() {
  if (device_ != 0) SDL_ClearQueuedAudio(device_);
}

bool SdlAudio::play(const std::vector<std::uint8_t>& wav) {
  stop();
  if (device_ == 0) return false;
  WavPcm pcm;
  if (!ParseWav(wav, pcm) || pcm.data == nullptr || pcm.size == 0) {
    return false;
  }
  const int frame = pcm.channels * (pcm.bits_per_sample / 8);
  if (frame <= 0) return false;
  // Whole sample frames only, and no more than one call can take.
  std::size_t bytes = pcm.size - pcm.size % static_cast<std::size_t>(frame);
  const std::size_t most = static_cast<std::size_t>(INT_MAX / 4) -
                           static_cast<std::size_t>(INT_MAX / 4) % frame;
  if (bytes > most) bytes = most;
  if (bytes == 0) return false;

  SDL_AudioStream* stream =
      SDL_NewAudioStream(pcm.bits_per_sample == 8 ? AUDIO_U8 : AUDIO_S16LSB,
                         static_cast<Uint8>(pcm.channels), pcm.sample_rate,
                         format_, static_cast<Uint8>(channels_), freq_);
  if (stream == nullptr) return false;
  bool queued = false;
  if (SDL_AudioStreamPut(stream, pcm.data, static_cast<int>(bytes)) == 0 &&
      SDL_AudioStreamFlush(stream) == 0) {
    const int available = SDL_AudioStreamAvailable(stream);
    if (available > 0) {
      std::vector<std::uint8_t> out(static_cast<std::size_t>(available));
      const int got = SDL_AudioStreamGet(stream, out.data(), available);
      if (got > 0) {
        queued =
            SDL_QueueAudio(device_, out.data(), static_cast<Uint32>(got)) == 0;
      }
    }
  }
  SDL_FreeAudioStream(stream);
  return queued;
}

}  // namespace plat
