// The yardstick of scripts/measure-figures: the least an SDL program does
// to show a 640 x 512 picture every 8 ms. It uploads the same picture to a
// streaming texture, copies it to the window with SDL's software renderer,
// presents, and sleeps 8 ms, until the given number of seconds is over or
// the window is closed. At the end it prints its frames per second, how
// long its 8 ms sleeps really lasted and its peak memory.
//
//   minimal_sdl [SECONDS] [--scale N] [--fixed] [--nearest] [--audio]
//               [--centred]
//
// SECONDS (default 12) the time it runs;
// --scale N  a window N times the picture's size, the picture scaled by
//            nearest pixel to fill it;
// --fixed    the picture is copied to a fixed 640 x 512 place of the
//            window rather than to the whole window;
// --nearest  a full-screen window, the picture scaled by nearest pixel to
//            the largest size of its shape that fits, centred (as the
//            game's sharp scaling fills the same place);
// --audio    an audio device is opened as the game opens its own (44.1 kHz,
//            16-bit stereo, queued) and left running, silent;
// --centred  the window in the middle of the screen, where the game puts
//            its own, rather than at (315, 105).
#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The peak resident memory in KiB from /proc/self/status, or -1.
long peak_kib() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return -1;
  char line[256];
  long kib = -1;
  while (std::fgets(line, sizeof line, f) != nullptr) {
    if (std::strncmp(line, "VmHWM:", 6) == 0) kib = std::atol(line + 6);
  }
  std::fclose(f);
  return kib;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 12.0;
  bool fixed = false, nearest = false, audio = false, centred = false;
  int scale = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--scale") == 0 && i + 1 < argc) {
      scale = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--fixed") == 0) {
      fixed = true;
    } else if (std::strcmp(argv[i], "--nearest") == 0) {
      nearest = true;
    } else if (std::strcmp(argv[i], "--audio") == 0) {
      audio = true;
    } else if (std::strcmp(argv[i], "--centred") == 0) {
      centred = true;
    } else {
      seconds = std::atof(argv[i]);
    }
  }
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");  // nearest
  if (SDL_Init(SDL_INIT_VIDEO | (audio ? SDL_INIT_AUDIO : 0)) != 0) {
    std::fprintf(stderr, "minimal_sdl: %s\n", SDL_GetError());
    return 1;
  }
  SDL_AudioDeviceID device = 0;
  if (audio) {
    SDL_AudioSpec want{};
    want.freq = 44100;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    SDL_AudioSpec have{};
    device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) {
      std::fprintf(stderr, "minimal_sdl: %s\n", SDL_GetError());
      return 1;
    }
    SDL_PauseAudioDevice(device, 0);
  }
  SDL_Window* window = SDL_CreateWindow(
      "Minimal SDL", centred ? SDL_WINDOWPOS_CENTERED : 315,
      centred ? SDL_WINDOWPOS_CENTERED : 105, 640 * scale, 512 * scale,
      SDL_WINDOW_SHOWN | (nearest ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0));
  SDL_Renderer* renderer =
      window != nullptr ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE)
                        : nullptr;
  SDL_Texture* texture =
      renderer != nullptr
          ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_XRGB8888,
                              SDL_TEXTUREACCESS_STREAMING, 640, 512)
          : nullptr;
  if (texture == nullptr) {
    std::fprintf(stderr, "minimal_sdl: %s\n", SDL_GetError());
    return 1;
  }
  std::vector<std::uint32_t> picture(640 * 512);
  for (int y = 0; y < 512; ++y) {
    for (int x = 0; x < 640; ++x) {
      picture[static_cast<std::size_t>(y) * 640 + x] = y > 400 ? 0xFF00FFu
                                                       : (x / 4 + y) % 7 == 0
                                                           ? 0xFFFFFFu
                                                           : 0;
    }
  }
  const double tick = 1.0 / static_cast<double>(SDL_GetPerformanceFrequency());
  const Uint64 start = SDL_GetPerformanceCounter();
  Uint64 slept = 0;
  long frames = 0;
  for (bool open = true; open;) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      if (e.type == SDL_QUIT) open = false;
    }
    SDL_Rect place{0, 0, 640, 512};
    const SDL_Rect* to = fixed ? &place : nullptr;
    if (nearest) {
      int w = 0, h = 0;
      SDL_GetRendererOutputSize(renderer, &w, &h);
      const int pw = std::min(w, h * 640 / 512), ph = pw * 512 / 640;
      place = SDL_Rect{(w - pw) / 2, (h - ph) / 2, pw, ph};
      to = &place;
    }
    SDL_UpdateTexture(texture, nullptr, picture.data(), 640 * 4);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, to);
    SDL_RenderPresent(renderer);
    const Uint64 before = SDL_GetPerformanceCounter();
    SDL_Delay(8);
    const Uint64 after = SDL_GetPerformanceCounter();
    slept += after - before;
    ++frames;
    if (static_cast<double>(after - start) * tick >= seconds) break;
  }
  const double total =
      static_cast<double>(SDL_GetPerformanceCounter() - start) * tick;
  std::printf(
      "frames %ld seconds %.3f per_second %.2f sleep_ms %.4f peak_kib %ld\n",
      frames, total, static_cast<double>(frames) / total,
      1000.0 * static_cast<double>(slept) * tick / static_cast<double>(frames),
      peak_kib());
  std::fflush(stdout);
  if (device != 0) SDL_CloseAudioDevice(device);
  SDL_DestroyTexture(texture);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
