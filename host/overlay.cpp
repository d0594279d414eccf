/*
 * Words the help texts and notices laid over a picture and draws them straight into the pixel
 * buffer passed in. The wording functions only build strings from the key names, while the draw
 * functions measure those strings, place them and paint. All painting ends in two helpers that
 * clip to the buffer, and a box is filled before its text because it would otherwise cover it.
 * Nothing is kept between calls except one constant table, so a caller repeats the draw call for
 * each fresh picture.
 */
#include "host/overlay.h"

#include <algorithm>

namespace host {

using platform::BuiltinFace;
using platform::TColor;
using platform::TFontFace;
using platform::TPixelBuffer;
using platform::TRect;

namespace {

constexpr TColor kBox = 0x000000;
constexpr TColor kInk = 0xFFFFFF;
constexpr TColor kKeyInk = 0xC8C8C8;
// Colours the flashing notice as well as the status line, so a change here shows in both.
constexpr TColor kStatusInk = 0xFFFF00;

}  // namespace

// Clips by trimming both corners, the right and lower edges being exclusive: x = -5 with w = 20
// paints columns 0 to 14. The pitch steps in pixels, not bytes.
void fill(const TPixelBuffer& p, int x, int y, int w, int h, TColor c) {
  const int x0 = std::max(x, 0), y0 = std::max(y, 0);
  const int x1 = std::min(x + w, p.width), y1 = std::min(y + h, p.height);
  for (int row = y0; row < y1; ++row) {
    std::fill(p.pixels + static_cast<std::ptrdiff_t>(row) * p.pitch + x0,
              p.pixels + static_cast<std::ptrdiff_t>(row) * p.pitch + x1, c);
  }
}

// The 0 without a face lets callers go on with their layout: they still paint a box, and text_at
// leaves it empty.
int width_of(const TFontFace* face, const std::string& text) {
  return face != nullptr ? static_cast<int>(platform::TextWidth(*face, text))
                         : 0;
}

void text_at(const TPixelBuffer& p, const TFontFace* face,
             const std::string& text, int x, int y, TColor ink) {
  if (face == nullptr) return;
  platform::DrawText(p, *face, x, y, text, ink, TRect{0, 0, p.width, p.height});
}

// The indexes follow the order of Action (up, down, back, forwards, fire, bomb), so reordering
// that enum would put names beside the wrong words. Either branch gives three lines.
std::vector<std::string> paused_key_lines(const KeyNames& n) {
  const std::string gap = "    ";
  if (n.controller) {
    return {
        "Up " + n.button[0] + gap + "down " + n.button[1] + gap + "back " +
            n.button[2] + gap + "forwards " + n.button[3],
        "Fire " + n.button[4] + gap + "bomb " + n.button[5] + gap +
            "the left stick steers too",
        "Back options" + gap + "Start to go on",
    };
  }
  return {
      n.action[0] + " up" + gap + n.action[1] + " down" + gap + n.action[2] +
          " back" + gap + n.action[3] + " forwards",
      n.action[4] + " fire" + gap + n.action[5] + " bomb" + gap + "M sound" +
          gap + n.quieter + " " + n.louder + " volume",
      n.options + " options" + gap + "P, Pause or Escape to go on",
  };
}

// Bomb stands before fire here, unlike in Action, so a row's key is found through its action and
// not by its position.
const std::vector<TitleKeyLine>& title_key_lines() {
  // Measured on the title picture, which the window draws at (32, 16).
  static const std::vector<TitleKeyLine> lines = {
      {114, 133, Action::kUp, "A"},
      {135, 149, Action::kDown, "Z"},
      {155, 170, Action::kBack, "Space"},
      {176, 190, Action::kForwards, "Shift"},
      {196, 211, Action::kBomb, "Tab"},
      {217, 231, Action::kFire, "Return"},
  };
  return lines;
}

std::string options_hint(const KeyNames& n) {
  return n.options + " or a controller's Back button: options";
}

std::string table_hint(const KeyNames& n) {
  // A window that keeps no recording (a replay) names no key for it.
  const std::string recording =
      n.save_recording.empty()
          ? ""
          : n.save_recording + " saves the games' recording    ";
  // The recording part brings its own trailing gap, so without it the other two parts stay four
  // spaces apart.
  return n.options + " options    " + recording + "F12 saves the picture";
}

// Paints no box, and uses the same rows as draw_status_line, whose band covers this hint if drawn
// later.
void draw_table_hint(const TPixelBuffer& picture, const KeyNames& names) {
  const TFontFace* small = BuiltinFace(8);
  const std::string hint = table_hint(names);
  const int h = small != nullptr ? small->LineHeight() : 11;
  text_at(picture, small, hint, (picture.width - width_of(small, hint)) / 2,
          picture.height - h - 8, kKeyInk);
}

// Broken into two lines by hand, since the drawing does not wrap.
std::vector<std::string> flashing_notice_lines(const KeyNames& n) {
  return {
      "When the ship crashes, the screen flashes red many times a second.",
      "Press " + n.reduce_flashing +
          " to show the red at most three times a second (kept in the "
          "options).",
  };
}

void draw_title_overlay(const TPixelBuffer& picture, const KeyNames& names,
                        bool flashing_notice) {
  const TFontFace* keys = BuiltinFace(15);
  const TFontFace* small = BuiltinFace(8);
  // The picture's keys end at x 324, before their dash.
  constexpr int kKeysRight = 324, kKeysLeft = 100;
  for (const TitleKeyLine& line : title_key_lines()) {
    const std::string& name = names.action[static_cast<int>(line.action)];
    // Compared before the capitals are made, so "Space" matches the table and the picture's own
    // lettering stays.
    if (name == line.shown) continue;
    std::string upper = name;
    // Only ASCII letters change; other bytes, such as those of an accented letter in UTF-8, pass
    // through.
    for (char& c : upper) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    // Blanks columns 100 to 325, two beyond the right edge the new name is aligned to.
    fill(picture, kKeysLeft, line.top, kKeysRight + 2 - kKeysLeft,
         line.bottom - line.top, kBox);
    const int h = keys != nullptr ? keys->LineHeight() : 0;
    text_at(picture, keys, upper, kKeysRight - width_of(keys, upper),
            (line.top + line.bottom - h) / 2, kInk);
  }
  const int line_h = small != nullptr ? small->LineHeight() : 11;
  const std::string hint = options_hint(names);
  text_at(picture, small, hint, (picture.width - width_of(small, hint)) / 2,
          438, kKeyInk);
  if (!flashing_notice) return;
  const std::vector<std::string> lines = flashing_notice_lines(names);
  int w = 0;
  for (const std::string& l : lines) w = std::max(w, width_of(small, l));
  // Eight pixels of margin on either side of the widest line, but never wider than the picture.
  const int bw = std::min(w + 16, picture.width);
  const int bh = static_cast<int>(lines.size()) * line_h + 8;
  const int bx = (picture.width - bw) / 2, by = 456;
  fill(picture, bx, by, bw, bh, kBox);
  int y = by + 4;
  for (const std::string& l : lines) {
    text_at(picture, small, l, (picture.width - width_of(small, l)) / 2, y,
            kStatusInk);
    y += line_h;
  }
}

void draw_paused(const TPixelBuffer& picture, const KeyNames& names) {
  const TFontFace* word = BuiltinFace(15);
  const TFontFace* small = BuiltinFace(8);
  const std::string text = "Paused";
  const std::vector<std::string> lines = paused_key_lines(names);
  const int word_h = word != nullptr ? word->LineHeight() : 20;
  const int line_h = small != nullptr ? small->LineHeight() : 11;
  // At least 60 wide, which also gives the box a size when there is no face to measure with.
  int w = std::max(width_of(word, text), 60);
  for (const std::string& l : lines) w = std::max(w, width_of(small, l));
  const int bw = w + 32;
  // The word where it stands without the list; the list below it.
  const int by = (picture.height - (word_h + 16)) / 2;
  // With a picture 512 high and line heights of 20 and 11, the box starts at 238 and is 36 + 33 +
  // 4 = 73 high. The list runs from 272 to 305, leaving 6 pixels below it.
  const int bh = word_h + 16 + static_cast<int>(lines.size()) * line_h + 4;
  const int bx = (picture.width - bw) / 2;
  fill(picture, bx, by, bw, bh, kBox);
  text_at(picture, word, text, bx + (bw - width_of(word, text)) / 2, by + 8,
          kInk);
  int y = by + 8 + word_h + 6;
  for (const std::string& l : lines) {
    text_at(picture, small, l, bx + (bw - width_of(small, l)) / 2, y, kKeyInk);
    y += line_h;
  }
}

void draw_notice(const TPixelBuffer& picture, const std::string& text) {
  const TFontFace* face = BuiltinFace(15);
  // A long notice (where a file was saved) in the small face.
  if (width_of(face, text) + 24 > picture.width) face = BuiltinFace(8);
  // Height and width are taken after the face is settled, so the box fits the face really drawn.
  // On a picture 640 wide, text of up to 616 pixels keeps the larger one.
  const int h = face != nullptr ? face->LineHeight() : 20;
  const int w = width_of(face, text);
  const int bw = w + 24, bh = h + 10;
  const int bx = (picture.width - bw) / 2, by = 96;
  fill(picture, bx, by, bw, bh, kBox);
  text_at(picture, face, text, bx + 12, by + 5, kInk);
}

void draw_status_line(const TPixelBuffer& picture, const std::string& text) {
  const TFontFace* small = BuiltinFace(8);
  const int h = small != nullptr ? small->LineHeight() : 11;
  const int y = picture.height - h - 8;
  fill(picture, 0, y - 2, picture.width, h + 4, kBox);
  // A text too long to centre starts at column 4, so it loses its end and not its beginning.
  text_at(picture, small, text,
          std::max(4, (picture.width - width_of(small, text)) / 2), y,
          kStatusInk);
}

// Values outside the range are shown as the nearest limit: 130 reads "Volume 100%".
std::string volume_notice(int volume) {
  return "Volume " + std::to_string(std::clamp(volume, 0, 100)) + "%";
}

std::string mute_notice(bool muted) { return muted ? "Sound off" : "Sound on"; }

}  // namespace host
