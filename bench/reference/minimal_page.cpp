// The browser page's yardstick for scripts/measure-web.mjs: the least a page
// does to show a 640 x 512 picture that changes every frame as the game's
// does, shown the way the game's page shows it. A cave scrolls 4 pixels to
// the left every frame: its roof across rows 20 to 89 and its ground across
// rows 420 to 489, so that about as many rows change as in the game's flight
// (the rows between stay black). Every 8 ms frame sleeps (Asyncify, a
// setTimeout), and at most every 16 ms the rows changed since the last time
// go to the page's 2D canvas: red, green, blue and alpha, a pixel at a time,
// in runs of rows with gaps of a few rows bridged, taken by putImageData
// straight from the module's memory. The page's window.skarvel.frame counts
// the frames, as the game's page does.
//
// With `?shown=0` in its address the page runs the same frames and shows
// none of them: what the frames' sleeps and drawing cost on their own.
//
// Built by `make web` (bench/reference/minimal_page.html is its page) into
// build/web-build/minimal-page/.
#include <emscripten.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

// clang-format off
EM_JS(double, peer_now, (), { return performance.now(); });
EM_JS(void, peer_present, (const std::uint8_t* picture, int top, int rows), {
  PeerPage.present(HEAPU8.subarray(picture, picture + 640 * 512 * 4), top, rows);
});
EM_JS(void, peer_frame, (double frame), { PeerPage.frame(frame); });
EM_JS(int, peer_shown, (), { return PeerPage.shown ? 1 : 0; });
// clang-format on

namespace {

constexpr int kW = 640;
constexpr int kH = 512;
constexpr int kRoofTop = 20, kRoofRows = 70;       // rows the roof's edge spans
constexpr int kGroundTop = 420, kGroundRows = 70;  // and the ground's
constexpr std::uint32_t kRock = 0x00B07040;        // the surface's own order
constexpr double kRefreshMs = 16;
constexpr int kGap = 8;

// A triangle wave over `rows` rows, `period` columns long.
int wave(long column, int period, int rows) {
  const long t = column % period;
  const long half = period / 2;
  return static_cast<int>((t < half ? t : period - t) * (rows - 1) / half);
}
int roof_edge(long column) { return kRoofTop + wave(column, 140, kRoofRows); }
int ground_edge(long column) {
  return kGroundTop + wave(column + 57, 150, kGroundRows);
}

}  // namespace

int main() {
  // The surface as the game keeps it (blue, green, red, unused) and the
  // picture as the 2D canvas takes it.
  std::vector<std::uint32_t> surface(kW * kH, 0);
  std::vector<std::uint32_t> rgba(kW * kH, 0xFF000000u);
  bool changed[kH] = {};
  auto draw_column = [&](int x, long column) {
    const int roof = roof_edge(column), ground = ground_edge(column);
    for (int y = kRoofTop; y < kRoofTop + kRoofRows; ++y) {
      surface[static_cast<std::size_t>(y * kW + x)] = y < roof ? kRock : 0;
    }
    for (int y = kGroundTop; y < kGroundTop + kGroundRows; ++y) {
      surface[static_cast<std::size_t>(y * kW + x)] = y >= ground ? kRock : 0;
    }
  };
  for (int y = 0; y < kRoofTop; ++y) {
    for (int x = 0; x < kW; ++x)
      surface[static_cast<std::size_t>(y * kW + x)] = kRock;
  }
  for (int y = kGroundTop + kGroundRows; y < kH; ++y) {
    for (int x = 0; x < kW; ++x)
      surface[static_cast<std::size_t>(y * kW + x)] = kRock;
  }
  long scrolled = 0;
  for (int x = 0; x < kW; ++x) draw_column(x, x);
  for (bool& c : changed) c = true;

  const bool shown = peer_shown() != 0;
  double last_present = -1e9;
  for (double frame = 1;; ++frame) {
    // The cave moves on 4 pixels: the edges' rows shift left, four new
    // columns come in on the right.
    scrolled += 4;
    for (const auto& [top, rows] :
         {std::pair{kRoofTop, kRoofRows}, std::pair{kGroundTop, kGroundRows}}) {
      for (int y = top; y < top + rows; ++y) {
        std::uint32_t* row = surface.data() + static_cast<std::size_t>(y * kW);
        std::memmove(row, row + 4, (kW - 4) * sizeof *row);
        changed[y] = true;
      }
    }
    for (int x = kW - 4; x < kW; ++x) draw_column(x, scrolled + x);
    peer_frame(frame);

    if (shown && peer_now() - last_present >= kRefreshMs) {
      int y = 0;
      while (y < kH) {
        if (!changed[y]) {
          ++y;
          continue;
        }
        const int top = y;
        int end = y + 1;
        for (int k = end; k < kH && k < end + kGap; ++k) {
          if (changed[k]) end = k + 1;
        }
        for (int i = top * kW; i < end * kW; ++i) {
          const std::uint32_t c = surface[static_cast<std::size_t>(i)];
          rgba[static_cast<std::size_t>(i)] = ((c >> 16) & 0xFFu) |
                                              (c & 0xFF00u) |
                                              ((c & 0xFFu) << 16) | 0xFF000000u;
        }
        peer_present(reinterpret_cast<const std::uint8_t*>(rgba.data()), top,
                     end - top);
        for (int k = top; k < end; ++k) changed[k] = false;
        y = end;
      }
      last_present = peer_now();
    }
    emscripten_sleep(8);
  }
}
