// Where the game's 640 x 512 picture lies in the window and how it is
// scaled there. Plain arithmetic on pixels, no SDL: the real window uses it
// for every present.
#pragma once

#include <cstdint>
#include <vector>

namespace sdl {

// Where the 640 x 512 picture lies in a window's pixels, and how it gets
// there: by a whole factor, or (factor 0) sharply, enlarged by the whole
// factor `up` and then smoothly shrunk to w x h.
struct View {
  int x = 0, y = 0, w = 0, h = 0;
  int factor = 0;
  int up = 0;
  bool operator==(const View&) const = default;
};

// The view for a window of the given drawable size: with `fit`, sharp
// scaling to the largest size that fits with the aspect kept; with a whole
// `scale`, that factor (or the largest that fits, when it does not); else
// the largest whole factor where it is at least 2, and sharp scaling where
// the picture does not fit twice. Centred.
View view_for(int window_w, int window_h, int scale, bool fit);

// Scales a 640 x 512 picture (0x00RRGGBB) into window pixels as the view
// says: one pass over the destination, no copy in between.
class Scaler {
 public:
  void draw(const std::uint32_t* src, std::uint32_t* dst, int dst_pitch,
            const View& v);

 private:
  struct Tap {
    int a = 0, b = 0;     // the two source pixels
    std::uint32_t w = 0;  // weight of b, 0 .. 256
  };
  void prepare(const View& v);
  View prepared_{};
  std::vector<Tap> columns_, rows_;
  std::vector<std::uint32_t> row_a_, row_b_;
};

}  // namespace sdl
