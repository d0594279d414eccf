/*
 * Draws the landscape stage by stage and writes it out as a PNG. main_with_args checks the
 * options, takes the landscape from a started game, optionally plays a key script to collect ship
 * positions, then has the picture drawn and saved. Each strip is painted at the game's own scale
 * in screen coordinates, objects over terrain, and only then averaged down; labels, ticks and path
 * are added at map scale so they stay sharp. The helpers share the landscape arrays, indexed by
 * row number, and the row range of a strip, which ties painting and path to the same columns.
 */
#include "tools/map/map.h"

#include <png.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "app/arguments.h"
#include "game/data_files.h"
#include "game/form1.h"
#include "game/sprite_sheet.h"
#include "game/stages.h"
#include "tools/search/search.h"

namespace map {

namespace {

constexpr int kFieldHeight = kFieldBottom - kFieldTop;  // 462
constexpr int kRowWidth = 4;                            // pixels a row
// The rows the game shows past the last scroll position of stage 6: the
// frame loop reads up to 1000 + 161 rows beyond its start.
constexpr int kStageSixShown = 1161;

using platform::TColor;

// Rounds up so that a partial last block still gets a map row: at scale 4, (462 + 3) / 4 = 116
// rows, the last covering only two field rows.
int field_height(int scale) { return (kFieldHeight + scale - 1) / scale; }

// One strip at the game's own scale: x 0 is the left edge of the strip's
// first row, y 0 is the play field's top (y 50 on the screen).
class FullStrip {
 public:
  // width_ must stay declared before px_, because members are initialised in declaration order and
  // the size of px_ is computed from it. The pixels start at zero, which is black.
  FullStrip(int rows) : width_(rows * kRowWidth), px_(width_ * kFieldHeight) {}
  int width() const { return width_; }
  // Has no bounds check, unlike set; callers must keep x and y inside the strip.
  TColor at(int x, int y) const {
    return px_[static_cast<std::size_t>(y) * width_ + x];
  }
  void set(int x, int y, TColor c) {
    // Clipping is relied on: pictures of objects in the first rows begin left of the strip, at
    // negative x.
    if (x < 0 || x >= width_ || y < 0 || y >= kFieldHeight) return;
    px_[static_cast<std::size_t>(y) * width_ + x] = c;
  }
  // Screen rows y0..y1 (inclusive, either order) of columns x0..x1.
  void fill(int x0, int x1, int y0, int y1, TColor c) {
    if (y0 > y1) std::swap(y0, y1);
    // Screen rows outside 50..511 are cut off here, so callers may pass heights that reach past
    // the field.
    for (int y = std::max(y0, kFieldTop); y <= std::min(y1, kFieldBottom - 1);
         ++y) {
      for (int x = x0; x <= x1; ++x) set(x, y - kFieldTop, c);
    }
  }
  // The sheet rectangle `src` stretched into the screen rectangle `dst`
  // (right and bottom exclusive) by nearest pixel, as the game copies it.
  void copy(const platform::TRect& dst, const platform::TBitmap& sheet,
            const platform::TRect& src) {
    const int dw = dst.Right - dst.Left, dh = dst.Bottom - dst.Top;
    const int sw = src.Right - src.Left, sh = src.Bottom - src.Top;
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
    for (int y = 0; y < dh; ++y) {
      // Samples at the middle of the target pixel in whole numbers. With sh = 10 and dh = 33, y =
      // 0 gives 10 / 66 = 0 and y = 32 gives 650 / 66 = 9, so the result never reaches sh.
      const int sy = src.Top + ((2 * y + 1) * sh) / (2 * dh);
      for (int x = 0; x < dw; ++x) {
        const int sx = src.Left + ((2 * x + 1) * sw) / (2 * dw);
        // Black sheet pixels are copied like the others, so the picture's whole rectangle covers
        // the terrain beneath it.
        const TColor c = sheet.Pixel(sx, sy);
        set(dst.Left + x, dst.Top + y - kFieldTop,
            c == platform::clInvalid ? platform::clBlack : c);
      }
    }
  }

 private:
  int width_;
  std::vector<TColor> px_;
};

// Ground and roof of rows first..last in the stage's colour, each surface
// with its white rim and the white step joining it to the next row, drawn
// the way the frame loop leaves them on the screen.
void draw_terrain(FullStrip& s, const Cave& c, int first, int last,
                  TColor colour) {
  for (int r = first; r <= last; ++r) {
    const int x0 = (r - first) * kRowWidth, x1 = x0 + kRowWidth - 1;
    const int g0 = c.ground[static_cast<std::size_t>(r)];
    // The step needs the following row, so the arrays must hold an element after `last`.
    const int g1 = c.ground[static_cast<std::size_t>(r) + 1];
    // Heights count upwards while y grows downwards. A ground height of 100 fills 413..511 with
    // the stage colour and puts the rim on 410..412.
    s.fill(x0, x1, 513 - g0, kFieldBottom - 1, colour);
    s.fill(x0, x1, 510 - g0, 512 - g0, platform::clWhite);
    if (g1 != g0) {
      // Spans both rims and the gap between them: from height 100 to 120 it covers 390..412, the
      // same for a rise or a fall.
      s.fill(x0, x1, 510 - std::max(g0, g1), 512 - std::min(g0, g1),
             platform::clWhite);
    }
    const int r0 = c.roof[static_cast<std::size_t>(r)];
    const int r1 = c.roof[static_cast<std::size_t>(r) + 1];
    // A height of 0 means no roof. A height of 20 gives a body on 50..69 and a rim on 70..72.
    if (r0 > 0) {
      s.fill(x0, x1, kFieldTop, r0 + 49, colour);
      s.fill(x0, x1, r0 + 50, r0 + 52, platform::clWhite);
    }
    // Where the roof grows or shrinks the step is white; where it ends
    // there is no rim.
    if (r1 > r0)
      s.fill(x0, x1, r0 > 0 ? r0 + 50 : 54, r1 + 52, platform::clWhite);
    // A fall from 30 to 20 whitens 70..82. A fall to 0 is left out, so the roof simply stops.
    if (r1 < r0 && r1 > 0) s.fill(x0, x1, r1 + 50, r0 + 52, platform::clWhite);
  }
}

// Every object of rows first..last as the column pass first draws it: its
// picture ends just left of its own row's column.
void draw_objects(FullStrip& s, const Cave& c, int first, int last) {
  for (int r = first; r <= last; ++r) {
    const int code = c.code[static_cast<std::size_t>(r)];
    const int h = c.height[static_cast<std::size_t>(r)];
    // The right edge of a copied rectangle is exclusive, so this column itself stays free. For the
    // 20th row after `first` and height 100, a target covers x 26..79 and y 377..409, right above
    // a ground rim at 410.
    const int x = (r - first) * kRowWidth;
    switch (code) {
      case 10:
        s.copy({x - 54, 477 - h, x, 510 - h}, c.sprites, game::kTarget.rect);
        break;
      case 20:
        s.copy({x - 54, 477 - h, x, 510 - h}, c.sprites, game::kFuelTank.rect);
        break;
      case 50:
        s.copy({x - 54, 477 - h, x, 510 - h}, c.sprites, game::kBase.rect);
        break;
      case 30:
        s.copy({x - 27, 466 - h, x, 510 - h}, c.sprites, game::kRocketOnPad);
        break;
      case 40:
      case 41:
        s.copy({x - 28, 494 - h, x, 512 - h}, c.sprites, game::kFloater.rect);
        break;
      default:
        break;
    }
  }
}

// The strip shrunk by `scale`, each map pixel the average of its block.
void shrink_into(Image& map, const FullStrip& s, int top, int scale) {
  // The rounding must match the width draw_strip gives its image; otherwise columns would be
  // clipped or left black.
  const int w = (s.width() + scale - 1) / scale, h = field_height(scale);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int sum[3] = {0, 0, 0}, n = 0;
      // Blocks at the right and bottom edges may be cut short. Counting only real pixels in n
      // keeps their average from darkening, and rounding the size up guarantees n is at least 1.
      for (int dy = 0; dy < scale && y * scale + dy < kFieldHeight; ++dy) {
        for (int dx = 0; dx < scale && x * scale + dx < s.width(); ++dx) {
          const TColor c = s.at(x * scale + dx, y * scale + dy);
          sum[0] += (c >> 16) & 255;
          sum[1] += (c >> 8) & 255;
          sum[2] += c & 255;
          ++n;
        }
      }
      map.set(x, top + y, platform::rgb(sum[0] / n, sum[1] / n, sum[2] / n));
    }
  }
}

// Text in the game's own font, white on black, with its top-left corner at
// (x, y) of the map.
void label(Image& map, int x, int y, int size, const std::string& text) {
  platform::TCanvas scratch;
  scratch.Brush.Color = platform::clBlack;
  scratch.Font.Color = platform::clWhite;
  scratch.Font.Size = size;
  scratch.TextOut(0, 0, text);
  const platform::TRect box = scratch.TextExtent(0, 0, text);
  // The text is drawn at the origin, so the box's right and bottom serve as its width and height;
  // text larger than the scratch canvas is cut off.
  for (int dy = 0; dy < std::min<int>(box.Bottom, platform::TCanvas::kHeight);
       ++dy) {
    for (int dx = 0; dx < std::min<int>(box.Right, platform::TCanvas::kWidth);
         ++dx) {
      const TColor c = scratch.GetPixel(dx, dy);
      // Skipping black leaves the map visible between the letters.
      if (c != platform::clBlack) map.set(x + dx, y + dy, c);
    }
  }
}

void dot(Image& map, int x, int y, TColor c) {
  map.set(x, y, c);
  map.set(x + 1, y, c);
  map.set(x, y + 1, c);
  map.set(x + 1, y + 1, c);
}

void line(Image& map, int x0, int y0, int x1, int y1, TColor c) {
  // One step per pixel of the longer side leaves no gaps. From (0,0) to (4,2), n is 4 and the y
  // values are 0, 0, 1, 1, 2. Equal end points give n = 0, which the loop must not divide by.
  const int n = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
  for (int k = 0; k <= n; ++k) {
    dot(map, x0 + (n ? (x1 - x0) * k / n : 0), y0 + (n ? (y1 - y0) * k / n : 0),
        c);
  }
}

// The strip that shows landscape row r, 0 for none.
int strip_of(const Cave& cave, int r) {
  for (int st = 6; st >= 1; --st) {
    const auto [first, last] = strip_rows(cave, st);
    if (r >= first && r <= last) return st;
  }
  return 0;
}

void draw_path(Image& map, const Cave& cave, const std::vector<PathPoint>& path,
               int scale) {
  bool have_last = false;
  int last_strip = 0, lx = 0, ly = 0;
  for (const PathPoint& p : path) {
    // The middle of the ship, and the landscape row under it: column i of
    // the screen shows row scroll_pos + i when a frame starts.
    const int cx = p.ship_x + 32, cy = p.ship_y + 24;
    // With scroll_pos 100 and ship_x 50, cx is 82, so the row is 100 + 20 = 120 and the remaining
    // 2 pixels go into x below.
    const int r = p.scroll_pos + cx / kRowWidth;
    const int st = strip_of(cave, r);
    if (st == 0) {
      // Off the strips the trail is broken, so the next visible point starts afresh instead of
      // being joined across the gap.
      have_last = false;
      continue;
    }
    const int x =
        ((r - strip_rows(cave, st).first) * kRowWidth + cx % kRowWidth) / scale;
    const int y =
        strip_top(st, scale) + kLabelHeight + (cy - kFieldTop) / scale;
    // Points are joined only when close together on the same strip. A jump, such as to another
    // strip, would otherwise draw a streak across the map.
    if (have_last && st == last_strip && std::abs(x - lx) <= 8 &&
        std::abs(y - ly) <= 8) {
      line(map, lx, ly, x, y, kPathColour);
    } else {
      dot(map, x, y, kPathColour);
    }
    if (p.crashed) {
      for (int d = -4; d <= 4; ++d) {
        dot(map, x + d, y + d, kCrashColour);
        dot(map, x + d, y - d, kCrashColour);
      }
    }
    have_last = true;
    last_strip = st;
    lx = x;
    ly = y;
  }
}

bool positive(const std::string& text, long long& v) {
  // The whole text must be a number: "12x", an empty text, 0, negatives and values too large for
  // long long are refused. v may have been changed even when the result is false.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  return ec == std::errc() && end == text.data() + text.size() && v > 0;
}

const char kUsage[] =
    "usage: skarvel-map [--data DIR] [--keys FILE] [--frames N] [--scale N] "
    "--out FILE.png";

}  // namespace

void Image::set(int x, int y, TColor c) {
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  pixels[static_cast<std::size_t>(y) * width + x] = c;
}

Cave read_cave(const std::string& data_dir) {
  // Changes the working directory of the whole process until this function returns. It must come
  // first, since both the game start and the sprite sheet load below use names relative to it.
  search::InDirectory in_data(data_dir);
  const search::GameSnapshot s = search::fresh_game();
  Cave c;
  // Element 0 stays zero so that indexes equal row numbers, and one element past kRows serves the
  // look at the next row.
  const std::size_t n = game::kRows + 2;
  c.ground.resize(n);
  c.roof.resize(n);
  c.code.resize(n);
  c.height.resize(n);
  for (std::size_t r = 1; r < n; ++r) {
    const auto row = static_cast<std::int64_t>(r);
    c.ground[r] = s.ground[row];
    c.roof[r] = s.roof[row];
    c.code[r] = s.obj_code[row];
    c.height[r] = s.obj_height[row];
  }
  for (int st = 1; st <= 6; ++st) c.stage_start[st] = s.stage_start[st];
  c.sprites.LoadFromFile(game::kSpriteSheetFile);
  return c;
}

std::vector<PathPoint> fly(const std::string& data_dir,
                           const std::vector<sim::KeyHold>& keys,
                           std::int64_t frames) {
  sim::Options o;
  o.data_dir = data_dir;
  o.keys = keys;
  // The empty check comes first because back() on an empty vector is undefined. No keys and no
  // frame count give zero frames.
  o.frames = frames >= 0 ? frames : (keys.empty() ? 0 : keys.back().frame);
  // The crash flash and the mission message wait on the clock; a big step
  // makes them short and changes nothing else.
  o.clock_step = 50;
  std::vector<PathPoint> path;
  // The callback keeps a reference to path, which therefore has to outlive the run.
  o.on_frame = [&path](game::TForm1& f, host::HeadlessHost&) {
    // `crashed` still tells about the frame before, whose point this is.
    if (f.crashed == 1 && !path.empty()) path.back().crashed = true;
    path.push_back({f.scroll_pos, f.ship_x, f.ship_y, false});
  };
  std::ostringstream out, err;
  const sim::Result r = sim::run(o, out, err);
  if (!r.form) throw std::runtime_error("the game did not run: " + err.str());
  return path;
}

std::pair<int, int> strip_rows(const Cave& cave, int stage) {
  const int first = cave.stage_start[stage];
  if (stage < 6) return {first, cave.stage_start[stage + 1] - 1};
  // Stage 6 has no next start to end at. The end is inclusive, so this makes 1162 rows.
  return {first, first + kStageSixShown};
}

int strip_top(int stage, int scale) {
  // At scale 4 a strip takes 24 + 116 = 140 pixels, so stage 3 starts at 280. Stage 7 is a valid
  // argument here and gives the height of the whole map, 840.
  return (stage - 1) * (kLabelHeight + field_height(scale));
}

Image draw_strip(const Cave& cave, int stage, int scale) {
  const auto [first, last] = strip_rows(cave, stage);
  Image strip;
  strip.width = ((last - first + 1) * kRowWidth + scale - 1) / scale;
  strip.height = kLabelHeight + field_height(scale);
  strip.pixels.assign(static_cast<std::size_t>(strip.width) * strip.height,
                      platform::clBlack);
  FullStrip full(last - first + 1);
  draw_terrain(full, cave, first, last, game::stage_colour(stage));
  draw_objects(full, cave, first, last);
  shrink_into(strip, full, kLabelHeight, scale);
  label(strip, 4, 2, 15,
        "Stage " + std::to_string(stage) + ": rows " + std::to_string(first) +
            ".." + std::to_string(last));
  // A tick and the row number every 500 rows along the strip's top.
  for (int r = (first + 499) / 500 * 500; r <= last; r += 500) {
    // The first tick is on the first multiple of 500 at or after `first`: a strip starting at row
    // 1 has it at row 500, x = 499 at scale 4.
    const int x = (r - first) * kRowWidth / scale;
    for (int y = kLabelHeight - 5; y < kLabelHeight; ++y)
      strip.set(x, y, platform::clWhite);
    // Near the left edge the number would run into the stage label, so only the tick is drawn
    // there.
    if (x > 300) label(strip, x + 3, 10, 8, std::to_string(r));
  }
  return strip;
}

Image draw(const Cave& cave, const std::vector<PathPoint>& path, int scale) {
  std::vector<Image> strips;
  Image map;
  // The strips are drawn before the map is allocated because its width is that of the widest one.
  for (int st = 1; st <= 6; ++st) {
    strips.push_back(draw_strip(cave, st, scale));
    map.width = std::max(map.width, strips.back().width);
  }
  map.height = strip_top(7, scale);
  map.pixels.assign(static_cast<std::size_t>(map.width) * map.height,
                    platform::clBlack);
  for (int st = 1; st <= 6; ++st) {
    const Image& strip = strips[static_cast<std::size_t>(st - 1)];
    const int top = strip_top(st, scale);
    for (int y = 0; y < strip.height; ++y) {
      // Rows are copied one by one since strip and map widths differ; narrower strips leave black
      // on their right.
      std::copy_n(
          strip.pixels.begin() + static_cast<std::ptrdiff_t>(y) * strip.width,
          strip.width,
          map.pixels.begin() +
              static_cast<std::ptrdiff_t>(top + y) * map.width);
    }
  }
  // Has to come after the copying, which would overwrite the path.
  draw_path(map, cave, path, scale);
  return map;
}

bool write_png(const Image& image, const std::string& path,
               std::string& error) {
  std::vector<png_byte> rgb;
  rgb.reserve(image.pixels.size() * 3);
  for (TColor c : image.pixels) {
    rgb.push_back(static_cast<png_byte>((c >> 16) & 255));
    rgb.push_back(static_cast<png_byte>((c >> 8) & 255));
    rgb.push_back(static_cast<png_byte>(c & 255));
  }
  // libpng's simplified interface expects a zeroed structure with the version set before it is
  // used.
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGB;
  // The 0 means the samples are already 8-bit. The row stride of width * 3 matches the unpadded
  // buffer built above.
  if (!png_image_write_to_file(&png, path.c_str(), 0, rgb.data(),
                               image.width * 3, nullptr)) {
    error = "cannot write " + path + ": " + png.message;
    png_image_free(&png);
    return false;
  }
  return true;
}

int main_with_args(const std::vector<std::string>& args, std::ostream& out,
                   std::ostream& err) {
  std::string data_dir = ".", keys_file, out_file;
  std::int64_t frames = -1;
  int scale = 4;
  app::ArgumentReader reader(args);
  while (reader.next()) {
    const std::string& opt = reader.option();
    const std::optional<std::string> given = reader.value();
    if (!given) {
      err << "skarvel-map: " << opt << " needs a value\n" << kUsage << "\n";
      return 2;
    }
    const std::string& value = *given;
    long long n = 0;
    if (opt == "--data") {
      data_dir = value;
    } else if (opt == "--keys") {
      keys_file = value;
    } else if (opt == "--out") {
      // A number that fails its test falls through to the last branch, so --scale 17 is reported
      // as a bad argument.
      out_file = value;
    } else if (opt == "--frames" && positive(value, n)) {
      frames = n;
    } else if (opt == "--scale" && positive(value, n) && n <= 16) {
      scale = static_cast<int>(n);
    } else {
      err << "skarvel-map: bad argument '" << opt << " " << value << "'\n"
          << kUsage << "\n";
      return 2;
    }
  }
  // Checked after the loop so that options may come in any order, and before the costly work of
  // running the game.
  if (out_file.empty()) {
    err << "skarvel-map: --out is needed\n" << kUsage << "\n";
    return 2;
  }
  std::vector<sim::KeyHold> keys;
  if (!keys_file.empty()) {
    std::string text;
    if (!host::read_key_script_file(keys_file, text)) {
      err << "skarvel-map: cannot read " << keys_file << "\n";
      return 1;
    }
    std::string why;
    if (!sim::parse_keys(text, keys, why)) {
      err << "skarvel-map: " << keys_file << ": " << why << "\n";
      return 1;
    }
  }
  try {
    // The working directory is restored when this returns, so relative data and output paths below
    // still count from where the command was started.
    const Cave cave = read_cave(data_dir);
    std::vector<PathPoint> path;
    // Without a key file the path stays empty and --frames has no effect.
    if (!keys_file.empty()) path = fly(data_dir, keys, frames);
    const Image map = draw(cave, path, scale);
    std::string why;
    if (!write_png(map, out_file, why)) {
      err << "skarvel-map: " << why << "\n";
      return 1;
    }
    out << "map " << out_file << ": " << map.width << " x " << map.height
        << " pixels, " << path.size() << " frames of path\n";
  } catch (const std::exception& e) {
    err << "skarvel-map: " << e.what() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace map
