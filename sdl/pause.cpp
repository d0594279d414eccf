// The pause's state and what the window writes over the picture: "Paused",
// the notice and the status line.
#include "sdl/pause.h"

namespace sdl {

namespace {

// How long a notice (the volume, the sound off or on) shows.
constexpr std::uint64_t kNoticeUs = 1500000;

}  // namespace

void Pause::request(bool focus) {
  requested = true;
  for_focus = focus;
}

void Pause::focus_back() {
  // Back before the frame's sleep (a window manager busy with the full
  // screen, say): no pause for that.
  if (for_focus) requested = false;
}

void Pause::show_notice(const std::string& text, std::uint64_t now_us) {
  notice = text;
  notice_until_us = now_us + kNoticeUs;
}

bool Pause::notice_shown(std::uint64_t now_us) {
  if (!notice.empty() && now_us >= notice_until_us) notice.clear();
  return !notice.empty();
}

bool Pause::notice_due(std::uint64_t now_us) const {
  return !notice.empty() && now_us >= notice_until_us;
}

bool Pause::over_picture(std::uint64_t now_us) {
  return paused || notice_shown(now_us) || !status_line.empty() || title ||
         table || options != nullptr;
}

void Pause::draw(const platform::TPixelBuffer& over, std::uint64_t now_us) {
  if (title) host::draw_title_overlay(over, key_names, flashing_notice);
  if (table && status_line.empty()) host::draw_table_hint(over, key_names);
  if (paused) host::draw_paused(over, key_names);
  if (options != nullptr) host::draw_options(over, *options, key_names);
  if (notice_shown(now_us)) host::draw_notice(over, notice);
  if (!status_line.empty()) host::draw_status_line(over, status_line);
}

}  // namespace sdl
