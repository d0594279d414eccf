// What a host shows over the game's picture for the player, drawn into a
// copy of it and never onto the game's surface: "Paused" with a short list
// of the keys under it, and a brief notice such as the volume.
#pragma once

#include <string>
#include <vector>

#include "host/window_options.h"
#include "platform/font.h"

namespace host {

// The lines under "Paused": every key by the name the keyboard prints, or,
// with a controller in use, every button.
std::vector<std::string> paused_key_lines(const KeyNames& names);

// What the window lays over the title picture, never onto it: its key lines
// where the keys are others than the picture names (another layout, keys
// chosen in the settings), drawn in the built-in font over the picture's
// own; the line naming the options key and button; and, at the first start,
// the notice that the game flashes, with the key that reduces it.
void draw_title_overlay(const platform::TPixelBuffer& picture,
                        const KeyNames& names, bool flashing_notice);
// The rows of the title picture's key lines on the surface (top, bottom)
// in the order the picture lists them, and the action of each.
struct TitleKeyLine {
  int top, bottom;
  Action action;
  const char* shown;  // what the picture prints there
};
const std::vector<TitleKeyLine>& title_key_lines();
// The line at the foot of the table after a game: the options, the
// recording and the picture saved by their keys.
void draw_table_hint(const platform::TPixelBuffer& picture,
                     const KeyNames& names);
std::string table_hint(const KeyNames& names);
// The line under the title's start button, and the notice's lines.
std::string options_hint(const KeyNames& names);
std::vector<std::string> flashing_notice_lines(const KeyNames& names);

// "Paused" in white on a black box in the middle of the 640 x 512 picture,
// the key list under the word.
void draw_paused(const platform::TPixelBuffer& picture, const KeyNames& names);

// A short line in a black box near the top of the picture.
void draw_notice(const platform::TPixelBuffer& picture,
                 const std::string& text);

// One line of the program's own across the foot of the picture, in the
// small face on a black band (a hall of fame that could not be kept).
void draw_status_line(const platform::TPixelBuffer& picture,
                      const std::string& text);

// The drawing the overlays share, clipped to the picture: a filled box, a
// text's width (0 without a face) and a text with its top-left corner at
// (x, y).
void fill(const platform::TPixelBuffer& p, int x, int y, int w, int h,
          platform::TColor c);
int width_of(const platform::TFontFace* face, const std::string& text);
void text_at(const platform::TPixelBuffer& p, const platform::TFontFace* face,
             const std::string& text, int x, int y, platform::TColor ink);

// The notice for a volume of 0 .. 100, and for the sound off or on.
std::string volume_notice(int volume);
std::string mute_notice(bool muted);

}  // namespace host
