// The map of the whole cave: every stage as one strip of the landscape,
// stacked top to bottom, with the ground and roof bodies in their stage
// colours and white rims, every object in its picture from the sprite
// sheet, each stage start labelled, and, when a key script is given, the
// path the ship flies with it in the real game.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/canvas.h"
#include "tools/sim/sim.h"

namespace map {

// A picture in memory, 0x00RRGGBB, row by row from the top.
struct Image {
  int width = 0, height = 0;
  std::vector<platform::TColor> pixels;
  platform::TColor at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * width + x];
  }
  void set(int x, int y, platform::TColor c);  // clipped
};

// What the map is drawn from: the landscape rows as the game reads them
// (element k is row k), the rows each stage starts at, and the sprite sheet.
struct Cave {
  std::vector<std::int32_t> ground, roof, code, height;
  std::int32_t stage_start[7] = {};  // stages 1..6
  platform::TBitmap sprites;
};

// Reads the cave from the data files in `data_dir` through the game itself:
// a game is started there and the landscape taken as its first round loaded
// it. Throws std::runtime_error when the game cannot start.
Cave read_cave(const std::string& data_dir);

// Where the ship was at the start of each frame of a run, and whether it
// crashed in it.
struct PathPoint {
  std::int32_t scroll_pos = 0, ship_x = 0, ship_y = 0;
  bool crashed = false;
};

// Plays the key script in the simulator with the data in `data_dir` for
// `frames` frames (negative: up to the script's last line).
std::vector<PathPoint> fly(const std::string& data_dir,
                           const std::vector<sim::KeyHold>& keys,
                           std::int64_t frames);

// Layout: a label band of kLabelHeight pixels above every strip; a strip
// shows the play field y 50..511 shrunk by `scale`, one landscape row every
// 4 / scale pixels.
constexpr int kLabelHeight = 24;
constexpr int kFieldTop = 50, kFieldBottom = 512;
constexpr platform::TColor kPathColour = platform::rgb(0, 255, 255);
constexpr platform::TColor kCrashColour = platform::rgb(255, 140, 0);

// The rows strip `stage` shows: from its start to the row before the next
// one, and for stage 6 every row the game shows when flying it.
std::pair<int, int> strip_rows(const Cave& cave, int stage);

// The top of the strip of `stage` in the map, its label band included.
int strip_top(int stage, int scale);

// One stage's strip with its label band, without a path.
Image draw_strip(const Cave& cave, int stage, int scale);

// The whole map: the six strips stacked, the path over them.
Image draw(const Cave& cave, const std::vector<PathPoint>& path, int scale);

// Writes an 8-bit RGB PNG; false with `error` set when it cannot.
bool write_png(const Image& image, const std::string& path, std::string& error);

// The command: skarvel-map [--data DIR] [--keys FILE] [--frames N]
// [--scale N] --out FILE.png. 0 when written, 1 when something failed, 2
// for bad arguments.
int main_with_args(const std::vector<std::string>& args, std::ostream& out,
                   std::ostream& err);

}  // namespace map
