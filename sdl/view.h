// Where the game's 640 x 512 picture lies in the window and how it is
// scaled there. Plain arithmetic on pixels, no SDL: the real window uses it
// for every present.
#pragma once

#include <cstddef>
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

// How many pixels the scaler mixes at once: one at a time, four (SSE2) or
// eight (AVX2). All give the same pixels; the widest the processor has is
// chosen when the scaler is made.
enum class Lanes { kOne, kSse2, kAvx2 };
Lanes widest_lanes();

// Scales a 640 x 512 picture (0x00RRGGBB) into window pixels as the view
// says: one pass over the destination, no copy in between. Sharp scaling
// mixes each window pixel from the two nearest source pixels across, then
// the two nearest rows; a mixed pixel's top byte is 0, a copied one keeps
// the source's.
class Scaler {
 public:
  Scaler() : lanes_(widest_lanes()) {}
  explicit Scaler(Lanes lanes) : lanes_(lanes) {}

  void draw(const std::uint32_t* src, std::uint32_t* dst, int dst_pitch,
            const View& v);

  // Window rows y .. y + h - 1.
  struct Band {
    int y = 0, h = 0;
  };
  // Where the window still shows the last picture drawn in this view:
  // draws only the window rows that the source rows marked in `rows` (bit y
  // % 64 of word y / 64; null: every row) reach, and at a whole factor only
  // those whose pixels differ from what the window shows. Lists the window
  // rows written, top to bottom; none for an unchanged picture.
  void draw_changed(const std::uint32_t* src, std::uint32_t* dst, int dst_pitch,
                    const View& v, const std::uint64_t* rows,
                    std::vector<Band>& bands);

 private:
  struct Tap {
    int a = 0, b = 0;     // the two source pixels
    std::uint32_t w = 0;  // weight of b, 0 .. 255
  };
  // The plan of one view, worked out once: for each window column its two
  // source pixels and their weights in 16-bit lanes (for a plain copy the
  // first weighs 256 and the second 0), and each row's two source rows.
  struct Plan {
    std::vector<Tap> columns, rows;
    int padded = 0;  // the columns rounded up to whole groups of eight
    std::vector<std::int32_t> a, b;
    // Per column the weights of a and of b in 16-bit lanes: for the even
    // bytes (blue, red) and the odd ones (green, top byte).
    std::vector<std::uint32_t> wa_even, wa_odd, wb_even, wb_odd;
    // Where no group of eight columns reaches more than eight source pixels
    // from its first (the picture is not shrunk), each group reads its
    // pixels from two runs of eight: from base_a and base_b, at these
    // offsets.
    bool runs = false;
    std::vector<std::int32_t> base_a, base_b, off_a, off_b;
  };
  void prepare(const View& v);
  void across(const std::uint32_t* s, std::uint32_t* out) const;
  void down(const std::uint32_t* a, const std::uint32_t* b, std::uint32_t w,
            std::uint32_t* out) const;
  void sharp_row(const std::uint32_t* src, const Tap& t, int& have_a,
                 int& have_b, std::uint32_t* out, std::size_t line);

  Lanes lanes_;
  View prepared_{};
  Plan plan_;
  std::vector<std::uint32_t> row_a_, row_b_;
};

}  // namespace sdl
