// The yardstick of scripts/measure-figures: the least an SDL program does
// to show a 640 x 512 picture every 8 ms. It uploads the same picture to a
// streaming texture, copies it to the window with SDL's software renderer,
// presents, and sleeps 8 ms, until the given number of seconds is over or
// the window is closed. At the end it prints its frames per second and how
// long its 8 ms sleeps really lasted.
//
//   minimal_sdl [SECONDS]   (default 12)
#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 12.0;
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "minimal_sdl: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window =
      SDL_CreateWindow("Minimal SDL", 315, 105, 640, 512, SDL_WINDOW_SHOWN);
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
    SDL_UpdateTexture(texture, nullptr, picture.data(), 640 * 4);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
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
      "frames %ld seconds %.3f per_second %.2f sleep_ms %.4f\n", frames, total,
      static_cast<double>(frames) / total,
      1000.0 * static_cast<double>(slept) * tick / static_cast<double>(frames));
  SDL_DestroyTexture(texture);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
