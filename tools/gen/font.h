// The game's own text face: a plain sans-serif for the interface, drawn as
// one-colour pixels (no smoothing) at the three sizes the game writes in.
// Every glyph is a few strokes on a small design grid; each size has its own
// pen, grid steps and rows, so the small size keeps crisp single-pixel
// strokes and the large ones get rounder corners. The result is the byte
// image of the font file the program carries built in.
#pragma once

#include <cstdint>
#include <vector>

namespace gen {

// Design sizes, in points: boxes 11, 20 and 33 pixels high.
inline constexpr int kFontPoints[] = {8, 15, 25};

// The font file: every glyph of every size, the box for a missing character
// first.
std::vector<std::uint8_t> make_font();

}  // namespace gen
