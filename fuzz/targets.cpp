#include "fuzz/targets.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/startup.h"
#include "game/form1.h"
#include "platform/canvas.h"
#include "platform/errors.h"
#include "platform/headless_host.h"
#include "platform/wav.h"
#include "tools/soak/invariants.h"

namespace fuzz {

namespace {

// One scratch working directory per process, made on first use.
void enter_scratch_dir() {
  static bool done = false;
  if (done) return;
  std::string tmpl =
      (std::filesystem::temp_directory_path() / "skarvel-fuzz-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) std::abort();
  std::filesystem::current_path(tmpl);
  done = true;
}

void write_file(const char* name, const void* data, std::size_t size) {
  std::FILE* f = std::fopen(name, "wb");
  if (f == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}

std::uint32_t read_u32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) |
         (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) |
         (static_cast<std::uint32_t>(p[3]) << 24);
}

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

// Blank pictures and sounds, so the game runs without any data file but the
// landscape.
void give_blank_assets(game::TForm1& f) {
  f.sprites = std::make_unique<plat::TBitmap>();
  f.sprites->Width = 500;
  f.sprites->Height = 48;
  f.sprites->pixels.assign(500 * 48, plat::clBlack);
  f.digits = std::make_unique<plat::TBitmap>();
  f.digits->Width = 80;
  f.digits->Height = 9;
  f.digits->pixels.assign(80 * 9, 0x808080);
  for (auto* s : {&f.fire_sound, &f.bomb_sound, &f.hit_sound, &f.hit_obj_sound,
                  &f.dead_sound, &f.rocket_sound}) {
    *s = std::make_unique<plat::TMemoryStream>();
    (*s)->FileName = "x.wav";
    (*s)->bytes = {1};
  }
}

void invariants_of(const game::TForm1& f) {
  if (const char* broken = soak::broken_invariant(f)) check(false, broken);
}

}  // namespace

void landscape(const std::uint8_t* data, std::size_t size) {
  enter_scratch_dir();
  write_file("scape.txt", data, size);
  // One window for the whole run: every load overwrites all 15001 rows.
  static plat::HeadlessHost host;
  static auto form = std::make_unique<game::TForm1>(host);
  try {
    form->load_landscape();
  } catch (const plat::EPlatformError&) {
  }
  check(form->ship_x == 50 && form->ship_y == 300, "ship start after a load");
  check(form->controls_on == 1, "controls on after a load");
}

void bitmap(const std::uint8_t* data, std::size_t size) {
  plat::TBitmap b;
  try {
    b.LoadFromMemory(data, size);
  } catch (const plat::EPlatformError&) {
    return;
  }
  check(b.Width > 0 && b.Height > 0, "a loaded bitmap has a size");
  check(b.pixels.size() == static_cast<std::size_t>(b.Width) *
                               static_cast<std::size_t>(b.Height),
        "pixels match the size");
  // Draw it, stretched, to exercise the copy on odd sizes.
  plat::TCanvas c;
  c.CopyRect(plat::Rect(-3, -3, 700, 600), b,
             plat::Rect(-1, -1, b.Width + 2, b.Height + 2));
}

void wav(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> bytes(data, data + size);
  plat::WavPcm pcm;
  if (!plat::ParseWav(bytes, pcm)) return;
  check(pcm.data >= bytes.data() &&
            pcm.data + pcm.size <= bytes.data() + bytes.size(),
        "samples inside the image");
}

void game(const std::uint8_t* data, std::size_t size) {
  enter_scratch_dir();
  // Layout: a byte n, then up to 16 * n rows of four raw 32-bit values, then
  // the key script: each byte is one frame's keys (six bits), repeated.
  std::size_t pos = 0;
  std::size_t rows = size > 0 ? static_cast<std::size_t>(data[0]) * 16 : 0;
  pos = size > 0 ? 1 : 0;
  std::string text;
  text.reserve(rows * 48);
  for (std::size_t r = 0; r < rows && pos + 16 <= size; ++r, pos += 16) {
    for (int k = 0; k < 4; ++k) {
      text += std::to_string(
          static_cast<std::int32_t>(read_u32(data + pos + 4 * k)));
      text += k < 3 ? " " : "\r\n";
    }
  }
  write_file("scape.txt", text.data(), text.size());

  plat::HeadlessHost host;
  // A clock step over a second keeps each crash flash to one pass.
  host.clock_step = 1001;
  constexpr int kFrames = 400;
  host.frame_limit = kFrames;
  static const int kKeys[6] = {plat::VK_A,     plat::VK_Z,      plat::VK_SPACE,
                               plat::VK_SHIFT, plat::VK_RETURN, plat::VK_TAB};
  std::size_t script_len = size - pos;
  for (int fr = 1; fr <= kFrames && script_len > 0; ++fr) {
    std::uint8_t b = data[pos + static_cast<std::size_t>(fr - 1) % script_len];
    std::set<int> held;
    for (int k = 0; k < 6; ++k) {
      if (b & (1u << k)) held.insert(kKeys[k]);
    }
    host.hold_from(fr, held);
  }
  auto form = std::make_unique<game::TForm1>(host);
  give_blank_assets(*form);
  for (int p = 1; p <= 8; ++p) form->hi_score[p] = 100 - 10 * p;

  // Invariants at every frame boundary.
  game::TForm1& f = *form;
  host.on_frame = [&] { invariants_of(f); };
  for (int games = 0; games < 3; ++games) {
    try {
      if (!app::press_return(f)) break;
    } catch (const plat::EStopRun&) {
      break;
    }
    if (!f.start.Visible) break;  // the landscape failed
    invariants_of(f);
  }
  if (f.frames > 0) invariants_of(f);
}

}  // namespace fuzz
