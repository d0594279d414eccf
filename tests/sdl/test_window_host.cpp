// The real window's host driven in this process on SDL's dummy video and
// audio drivers (asked for by name): where the picture lies and how it is
// scaled, what each present shows, the pause, fewer flashes, controllers
// through a virtual joystick, and the one voice with its mute.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/form1.h"
#include "game/stages.h"
#include "platform/errors.h"
#include "sdl/host.h"
#include "sdl/place.h"
#include "sdl/view.h"
#include "tests/support/fixture.h"

namespace {

#ifdef _WIN32
// Windows' C library names the environment's calls otherwise.
int setenv(const char* name, const char* value, int) {
  return _putenv_s(name, value);
}
int unsetenv(const char* name) { return _putenv_s(name, ""); }
#endif

namespace fs = std::filesystem;
using sdl::Scaler;
using sdl::View;
using sdl::view_for;

constexpr int kW = 640;
constexpr int kH = 512;

TEST(WindowView, WholeFactorsWhereThePictureFitsTwiceSharpElsewhere) {
  struct Case {
    int w, h, scale;
    bool fit;
    View want;
  };
  const Case cases[] = {
      // The window's own size, and twice it: whole factors, centred.
      {640, 512, 0, false, {0, 0, 640, 512, 1, 0}},
      {1280, 1024, 0, false, {0, 0, 1280, 1024, 2, 0}},
      {1920, 1080, 0, false, {320, 28, 1280, 1024, 2, 0}},
      // Fits once but not twice: up by 2, then down to fill the height.
      {1366, 768, 0, false, {203, 0, 960, 768, 0, 2}},
      {1000, 700, 0, false, {62, 0, 875, 700, 0, 2}},
      // Smaller than the picture: shrunk smoothly, aspect kept.
      {320, 300, 0, false, {0, 22, 320, 256, 0, 1}},
      {300, 300, 0, false, {0, 30, 300, 240, 0, 1}},
      // --fit fills whatever whole factor would fit.
      {1920, 1080, 0, true, {285, 0, 1350, 1080, 0, 3}},
      {1280, 1024, 0, true, {0, 0, 1280, 1024, 2, 0}},
      // --scale N: that factor, or the largest that fits.
      {1920, 1080, 1, false, {640, 284, 640, 512, 1, 0}},
      {1366, 768, 1, false, {363, 128, 640, 512, 1, 0}},
      {1280, 1024, 3, false, {0, 0, 1280, 1024, 2, 0}},
      {500, 400, 2, false, {0, 0, 500, 400, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " scale " +
                 std::to_string(c.scale) + (c.fit ? " fit" : ""));
    const View v = view_for(c.w, c.h, c.scale, c.fit);
    EXPECT_EQ(v.x, c.want.x);
    EXPECT_EQ(v.y, c.want.y);
    EXPECT_EQ(v.w, c.want.w);
    EXPECT_EQ(v.h, c.want.h);
    EXPECT_EQ(v.factor, c.want.factor);
    EXPECT_EQ(v.up, c.want.up);
  }
}

// Where the window opens on a screen (its usable part smaller where a panel
// takes some), for the scale asked for: never larger than the usable part,
// a scale lowered to fit with a line for the player, the form's own place
// (315, 105) only for a scale as asked that fits there, centred otherwise.
TEST(WindowPlace, FitsTheUsableScreenLoweringAScaleThatDoesNot) {
  using sdl::Area;
  using sdl::place_window;
  struct Case {
    const char* what;
    Area screen, usable;
    int scale;
    Area want;
    int want_scale;
    bool lowered;
  };
  const Area hd{0, 0, 1920, 1080}, laptop{0, 0, 1366, 768};
  const Area hd_panel{0, 0, 1920, 1000}, laptop_panel{0, 27, 1366, 741};
  const Case cases[] = {
      {"full HD, no scale: twice, centred",
       hd,
       hd,
       0,
       {320, 28, 1280, 1024},
       0,
       false},
      {"full HD with a panel: once",
       hd,
       hd_panel,
       0,
       {640, 244, 640, 512},
       0,
       false},
      {"laptop, no scale: once, centred",
       laptop,
       laptop,
       0,
       {363, 128, 640, 512},
       0,
       false},
      {"laptop, scale 1: the form's place",
       laptop,
       laptop,
       1,
       {315, 105, 640, 512},
       1,
       false},
      {"laptop, scale 2: lowered to 1, centred",
       laptop,
       laptop_panel,
       2,
       {363, 141, 640, 512},
       1,
       true},
      {"full HD, scale 2: as asked, centred",
       hd,
       hd,
       2,
       {320, 28, 1280, 1024},
       2,
       false},
      {"full HD, scale 3: lowered to 2",
       hd,
       hd,
       3,
       {320, 28, 1280, 1024},
       2,
       true},
      {"a panel over the form's place: centred",
       laptop,
       {0, 120, 1366, 648},
       1,
       {363, 188, 640, 512},
       1,
       false},
      {"a second screen on the right",
       {1920, 0, 1280, 1024},
       {1920, 0, 1280, 1024},
       1,
       {2235, 105, 640, 512},
       1,
       false},
      {"smaller than the picture: the picture's shape",
       {0, 0, 600, 480},
       {0, 0, 600, 480},
       0,
       {0, 0, 600, 480},
       0,
       false},
      {"smaller, with a scale",
       {0, 0, 800, 450},
       {0, 0, 800, 450},
       2,
       {119, 0, 562, 450},
       1,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const sdl::WindowPlace p =
        place_window(c.screen, c.usable, 315, 105, c.scale);
    EXPECT_EQ(p.window.x, c.want.x);
    EXPECT_EQ(p.window.y, c.want.y);
    EXPECT_EQ(p.window.w, c.want.w);
    EXPECT_EQ(p.window.h, c.want.h);
    EXPECT_EQ(p.scale, c.want_scale);
    EXPECT_EQ(!p.lowered.empty(), c.lowered) << p.lowered;
    EXPECT_LE(p.window.x + p.window.w, c.usable.x + c.usable.w);
    EXPECT_LE(p.window.y + p.window.h, c.usable.y + c.usable.h);
    EXPECT_GE(p.window.x, c.usable.x);
    EXPECT_GE(p.window.y, c.usable.y);
  }
  EXPECT_EQ(place_window(hd, hd, 315, 105, 3).lowered,
            "the window at scale 3 (1920 x 1536) does not fit the screen "
            "(1920 x 1080 usable); it opens at scale 2");
}

// A checkerboard of 1-pixel squares in two colours, the hardest picture to
// keep crisp, with a 4 x 4 block of a third colour.
std::vector<std::uint32_t> checkerboard() {
  std::vector<std::uint32_t> p(kW * kH);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      p[static_cast<std::size_t>(y) * kW + x] =
          x >= 100 && x < 104 && y >= 100 && y < 104 ? 0x00FF00u
          : (x + y) % 2 == 0                         ? 0xFF00FFu
                                                     : 0x000000u;
    }
  }
  return p;
}

TEST(WindowView, WholeFactorsCopyEveryPixelAsASquare) {
  const auto src = checkerboard();
  for (int f : {1, 2, 3}) {
    const int ww = kW * f + 10, wh = kH * f + 6;
    std::vector<std::uint32_t> dst(static_cast<std::size_t>(ww) * wh,
                                   0x123456u);
    const View v{5, 3, kW * f, kH * f, f, 0};
    Scaler().draw(src.data(), dst.data(), ww, v);
    int off = 0;
    for (int y = 0; y < wh; ++y) {
      for (int x = 0; x < ww; ++x) {
        const bool in = x >= 5 && x < 5 + kW * f && y >= 3 && y < 3 + kH * f;
        const std::uint32_t want =
            in ? src[static_cast<std::size_t>((y - 3) / f) * kW + (x - 5) / f]
               : 0x123456u;
        off += dst[static_cast<std::size_t>(y) * ww + x] != want;
      }
    }
    EXPECT_EQ(off, 0) << "factor " << f;
  }
}

TEST(WindowView, SharpScalingBlendsOnlyAtTheSeams) {
  const auto src = checkerboard();
  const View v = view_for(1366, 768, 0, false);
  ASSERT_EQ(v.up, 2);
  std::vector<std::uint32_t> dst(static_cast<std::size_t>(v.w) * v.h, 0);
  View at_origin = v;
  at_origin.x = at_origin.y = 0;
  Scaler().draw(src.data(), dst.data(), v.w, at_origin);
  // Every window pixel mixes only its two nearest source pixels on each
  // axis, so inside the green block (well away from its edges) it is pure
  // green, and nowhere does a colour appear that is not a mix of the
  // source's colours.
  const double sx = static_cast<double>(v.w) / kW;
  const double sy = static_cast<double>(v.h) / kH;
  const int cx = static_cast<int>(102 * sx), cy = static_cast<int>(102 * sy);
  EXPECT_EQ(dst[static_cast<std::size_t>(cy) * v.w + cx], 0x00FF00u);
  int pure = 0;
  for (std::uint32_t p : dst) {
    pure += p == 0xFF00FFu || p == 0u;
    const std::uint32_t r = p >> 16, g = (p >> 8) & 255, b = p & 255;
    if (g == 0) {
      EXPECT_EQ(r, b) << std::hex << p;  // magenta over black
    }
  }
  // A smooth filter over the whole picture would leave no pure pixel of a
  // 1-pixel checkerboard; sharp scaling keeps most of them.
  EXPECT_GT(pure, static_cast<int>(dst.size() / 3));
}

// ---- The host on SDL's dummy drivers.

class SdlHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  }

  // The game with its real assets in a scratch directory over flat ground,
  // a round set up.
  void start_round(const host::WindowOptions& options = {}) {
    host = std::make_unique<sdl::SdlHost>(options);
    for (const auto& e : fs::directory_iterator(SKARVEL_DATA_DIR)) {
      if (e.is_regular_file()) {
        fs::copy_file(e.path(), dir.path() / e.path().filename(),
                      fs::copy_options::overwrite_existing);
      }
    }
    dir.write("scape.txt",
              support::landscape_text(support::flat_rows(15001, 20)));
    form = std::make_unique<game::TForm1>(*host);
    form->FormCreate();
    form->start.Visible = false;
    form->start.Enabled = false;
    form->lives = 3;
    form->stage = 1;
    form->stage_start = game::kStageStarts;
    form->initialiseClick();
  }

  void TearDown() override {
    form.reset();
    host.reset();
  }

  support::ScratchDir dir;
  std::unique_ptr<sdl::SdlHost> host;
  std::unique_ptr<game::TForm1> form;
};

int count_colour(const std::uint32_t* p, int w, int h, std::uint32_t c) {
  return static_cast<int>(
      std::count(p, p + static_cast<std::ptrdiff_t>(w) * h, c));
}

// Every frame is shown once, as it ends, just as it stands then: with the
// fuel gauge blackened in the frames that drain it (after their sleep).
TEST_F(SdlHostTest, EachFrameShowsTheSurfaceOnceAsItEnds) {
  start_round();
  int presents = 0;
  std::vector<std::uint32_t> shown;
  host->on_presented = [&](const std::uint32_t* px, int w, int h) {
    ++presents;
    ASSERT_EQ(w, kW);
    ASSERT_EQ(h, kH);
    shown.assign(px, px + static_cast<std::ptrdiff_t>(w) * h);
  };
  int differing = 0, drains = 0;
  for (int frame = 0; frame < 40; ++frame) {
    ASSERT_TRUE(form->frame());
    drains += form->scroll_pos % 30 == 0;
    // Read without marking the surface drawn: the next present draws only
    // what the frame changed.
    const platform::TColor* now = std::as_const(form->Canvas).data();
    for (int i = 0; i < kW * kH; ++i) {
      differing += shown[static_cast<std::size_t>(i)] != now[i];
    }
  }
  EXPECT_EQ(presents, 40) << "one present a frame, none besides";
  EXPECT_EQ(drains, 1) << "a frame that drains the fuel";
  EXPECT_EQ(differing, 0) << "the window shows the frame as it ends";
}

// The start button, drawn straight into the window when nothing else lies
// over the picture: inside its place the window shows the button, outside
// the surface, and once it is hidden the surface again everywhere (the rows
// it covered are drawn anew, though the surface did not change there).
TEST_F(SdlHostTest, TheStartButtonComesAndGoesOverThePicture) {
  start_round();
  std::vector<std::uint32_t> shown;
  host->on_presented = [&](const std::uint32_t* px, int w, int h) {
    shown.assign(px, px + static_cast<std::ptrdiff_t>(w) * h);
  };
  const host::TButton& b = form->start;
  auto compare = [&](int& inside, int& outside) {
    inside = outside = 0;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const std::size_t i = static_cast<std::size_t>(y) * kW + x;
        const bool in = x >= b.Left && x < b.Left + b.Width && y >= b.Top &&
                        y < b.Top + b.Height;
        const bool same = shown[i] == std::as_const(form->Canvas).data()[i];
        (in ? inside : outside) += !same;
      }
    }
  };
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "first showing" : "shown again");
    form->start.Visible = true;
    form->start.Enabled = true;
    host->present();
    ASSERT_EQ(shown.size(), static_cast<std::size_t>(kW * kH));
    int inside = 0, outside = 0;
    compare(inside, outside);
    EXPECT_GT(inside, b.Width * b.Height / 4) << "no button";
    EXPECT_EQ(outside, 0) << "the button reaches past its place";
    host->present();  // nothing changed: the same picture
    compare(inside, outside);
    EXPECT_GT(inside, b.Width * b.Height / 4) << "the button went by itself";
    form->start.Visible = false;
    form->start.Enabled = false;
    host->present();
    compare(inside, outside);
    EXPECT_EQ(inside + outside, 0) << "the button stayed behind";
  }
  host->on_presented = nullptr;
}

// A line of the program's own (the hall of fame not kept) lies at the foot
// of the picture the window shows, in the built-in font, until taken away;
// the game's surface never has it.
TEST_F(SdlHostTest, AStatusLineIsShownOverThePictureNotOnTheSurface) {
  start_round();
  std::vector<std::uint32_t> shown;
  host->on_presented = [&](const std::uint32_t* px, int w, int h) {
    shown.assign(px, px + static_cast<std::ptrdiff_t>(w) * h);
  };
  const std::vector<std::uint32_t> surface(form->Canvas.data(),
                                           form->Canvas.data() + kW * kH);
  host->set_status_line(
      "The hall of fame was not kept: No space left on device");
  ASSERT_EQ(shown.size(), static_cast<std::size_t>(kW * kH));
  int ink = 0, changed_above = 0;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * kW + x;
      if (y >= kH - 24) {
        ink += shown[i] == 0xFFFF00u;
      } else {
        changed_above += shown[i] != surface[i];
      }
    }
  }
  EXPECT_GT(ink, 100) << "no line at the foot";
  EXPECT_EQ(changed_above, 0) << "one line only, at the foot";
  EXPECT_TRUE(std::equal(surface.begin(), surface.end(), form->Canvas.data()));
  // Taken away, the window shows the surface again.
  host->set_status_line("");
  EXPECT_TRUE(std::equal(surface.begin(), surface.end(), shown.begin()));
  host->on_presented = nullptr;
}

TEST_F(SdlHostTest, FewerFlashesShowTheCrashRedAtMostThreeTimesASecond) {
  for (bool reduce : {false, true}) {
    SCOPED_TRACE(reduce ? "reduced" : "as drawn");
    host::WindowOptions options;
    options.reduce_flashing = reduce;
    start_round(options);
    std::vector<std::uint32_t> red_at;
    // Every picture shown, red or not, and when: what a probe looking at
    // the window every 2 ms sees.
    std::vector<std::pair<std::uint64_t, bool>> shown_at;
    const auto clock_us = [] {
      return static_cast<std::uint64_t>(
          std::chrono::duration_cast<std::chrono::microseconds>(
              std::chrono::steady_clock::now().time_since_epoch())
              .count());
    };
    host->on_presented = [&](const std::uint32_t* px, int w, int h) {
      const bool red = count_colour(px, w, h, 0xFF0000u) > w * h / 4;
      if (red) red_at.push_back(SDL_GetTicks());
      shown_at.emplace_back(clock_us(), red);
    };
    const std::uint32_t start = SDL_GetTicks();
    form->crashClick();
    EXPECT_GT(SDL_GetTicks() - start, 1000u) << "the sequence keeps its time";
    EXPECT_EQ(form->lives, 2);
    // The red onsets a 2 ms probe counts in the busiest second.
    int most = 0;
    if (!shown_at.empty()) {
      std::vector<std::uint64_t> onsets;
      bool was = false;
      std::size_t next = 0;
      bool now = false;
      for (std::uint64_t t = shown_at.front().first; t <= shown_at.back().first;
           t += 2000) {
        while (next < shown_at.size() && shown_at[next].first <= t) {
          now = shown_at[next++].second;
        }
        if (now && !was) onsets.push_back(t);
        was = now;
      }
      for (std::size_t i = 0; i < onsets.size(); ++i) {
        int n = 0;
        for (std::size_t k = i; k < onsets.size(); ++k) {
          n += onsets[k] - onsets[i] < 1000000 ? 1 : 0;
        }
        most = std::max(most, n);
      }
    }
    std::cout << (reduce ? "reduced" : "as drawn")
              << ": red onsets in a second, 2 ms probe: " << most << "\n";
    RecordProperty(reduce ? "red_onsets_reduced" : "red_onsets_as_drawn", most);
    if (reduce) {
      EXPECT_LE(most, 3);
    }
    if (!reduce) {
      EXPECT_GT(red_at.size(), 3u) << "every fill is shown";
    } else {
      ASSERT_LE(red_at.size(), 3u);
      for (std::size_t i = 1; i < red_at.size(); ++i) {
        EXPECT_GE(red_at[i] - red_at[i - 1], 333u);
      }
    }
    form.reset();
    host.reset();
  }
}

// The id of the one window SDL has open.
std::uint32_t main_window_id() {
  for (std::uint32_t id = 1; id < 1000; ++id) {
    if (SDL_GetWindowFromID(id) != nullptr) return id;
  }
  return 0;
}

// Pushes a key press as the keyboard would.
void push_key(SDL_Keycode sym, SDL_Scancode sc) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.state = SDL_PRESSED;
  e.key.keysym.sym = sym;
  e.key.keysym.scancode = sc;
  SDL_PushEvent(&e);
}

TEST_F(SdlHostTest, PauseShowsPausedOverThePictureButNeverOnTheSurface) {
  struct Case {
    const char* what;
    bool by_focus;
    SDL_Keycode resume;
    SDL_Scancode resume_sc;
  };
  const Case cases[] = {
      {"P, then P", false, SDLK_p, SDL_SCANCODE_P},
      {"focus lost, then Escape", true, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE},
  };
  start_round();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.by_focus) {
      SDL_Event e{};
      e.type = SDL_WINDOWEVENT;
      e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
      e.window.windowID = main_window_id();
      ASSERT_NE(e.window.windowID, 0u);
      SDL_PushEvent(&e);
    } else {
      push_key(SDLK_p, SDL_SCANCODE_P);
    }
    // The frame's end takes the request and pauses there.
    const std::vector<std::uint32_t> before(form->Canvas.data(),
                                            form->Canvas.data() + kW * kH);
    std::vector<std::vector<std::uint32_t>> shown;
    host->on_presented = [&](const std::uint32_t* px, int w, int h) {
      shown.emplace_back(px, px + static_cast<std::ptrdiff_t>(w) * h);
      if (shown.size() == 1) push_key(c.resume, c.resume_sc);
    };
    host->frame_end();
    host->on_presented = nullptr;
    ASSERT_EQ(shown.size(), 2u) << "shown paused, then as it is";
    // "Paused" in white on a black box in the middle of the picture.
    int text = 0;
    for (int y = 236; y < 276; ++y) {
      for (int x = 270; x < 370; ++x) {
        text += (shown[0][static_cast<std::size_t>(y) * kW + x] & 0xC0C0C0u) ==
                0xC0C0C0u;
      }
    }
    EXPECT_GT(text, 30) << "no \"Paused\" on the window";
    // The keys listed under the word, in grey.
    int keys = 0;
    for (int y = 268; y < 310; ++y) {
      for (int x = 100; x < 540; ++x) {
        keys += shown[0][static_cast<std::size_t>(y) * kW + x] == 0xC8C8C8u;
      }
    }
    EXPECT_GT(keys, 300) << "no keys under \"Paused\"";
    EXPECT_TRUE(std::equal(before.begin(), before.end(), form->Canvas.data()))
        << "the pause drew on the game's surface";
    EXPECT_TRUE(std::equal(before.begin(), before.end(), shown[1].begin()))
        << "after the pause the window shows the surface again";
  }
  // The focus gone and back within the frame (a window manager at work):
  // the frame ends as usual.
  for (SDL_WindowEventID ev :
       {SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_FOCUS_GAINED}) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = ev;
    e.window.windowID = main_window_id();
    SDL_PushEvent(&e);
  }
  int presents = 0;
  host->on_presented = [&](const std::uint32_t*, int, int) { ++presents; };
  host->frame_end();
  host->on_presented = nullptr;
  EXPECT_EQ(presents, 1) << "paused for a focus that came back at once";
}

TEST_F(SdlHostTest, ControllerSteersFiresAndBombs) {
  start_round();
  const int joystick = SDL_JoystickAttachVirtual(
      SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
      SDL_CONTROLLER_BUTTON_MAX, 0);
  ASSERT_GE(joystick, 0) << SDL_GetError();
  SDL_Joystick* j = SDL_JoystickOpen(joystick);
  ASSERT_NE(j, nullptr);
  host->frame_end();  // the host sees the controller arrive
  struct Case {
    const char* what;
    int button;  // or -1
    int axis;
    Sint16 value;
    int vk;               // the game's key it is; 0: none
    bool pauses = false;  // pauses the game, and a second press goes on
  };
  const Case cases[] = {
      {"Start pauses and goes on", SDL_CONTROLLER_BUTTON_START, 0, 0, 0, true},
      {"south fires", SDL_CONTROLLER_BUTTON_A, 0, 0, host::VK_RETURN},
      {"east bombs", SDL_CONTROLLER_BUTTON_B, 0, 0, host::VK_TAB},
      {"west bombs", SDL_CONTROLLER_BUTTON_X, 0, 0, host::VK_TAB},
      {"d-pad up", SDL_CONTROLLER_BUTTON_DPAD_UP, 0, 0, host::VK_A},
      {"d-pad down", SDL_CONTROLLER_BUTTON_DPAD_DOWN, 0, 0, host::VK_Z},
      {"d-pad left", SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0, 0, host::VK_SPACE},
      {"d-pad right", SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0, 0, host::VK_SHIFT},
      {"stick up", -1, SDL_CONTROLLER_AXIS_LEFTY, -30000, host::VK_A},
      {"stick down", -1, SDL_CONTROLLER_AXIS_LEFTY, 30000, host::VK_Z},
      {"stick left", -1, SDL_CONTROLLER_AXIS_LEFTX, -30000, host::VK_SPACE},
      {"stick right", -1, SDL_CONTROLLER_AXIS_LEFTX, 30000, host::VK_SHIFT},
  };
  const int all[] = {host::VK_A,     host::VK_Z,      host::VK_SPACE,
                     host::VK_SHIFT, host::VK_RETURN, host::VK_TAB};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.button >= 0) {
      SDL_JoystickSetVirtualButton(j, c.button, 1);
    } else {
      SDL_JoystickSetVirtualAxis(j, c.axis, c.value);
    }
    // The frame's end takes the press, and pauses when asked to: "Paused"
    // is shown until the button is let go and pressed again.
    int presents = 0;
    host->on_presented = [&](const std::uint32_t*, int, int) {
      if (++presents != 1 || !c.pauses) return;
      SDL_JoystickSetVirtualButton(j, c.button, 0);
      SDL_PumpEvents();
      SDL_JoystickSetVirtualButton(j, c.button, 1);
    };
    host->frame_end();
    host->on_presented = nullptr;
    EXPECT_EQ(presents, c.pauses ? 2 : 1) << "paused, then as it is";
    for (int vk : all) EXPECT_EQ(form->key_down(vk), vk == c.vk) << vk;
    if (c.button >= 0) {
      SDL_JoystickSetVirtualButton(j, c.button, 0);
    } else {
      SDL_JoystickSetVirtualAxis(j, c.axis, 0);
    }
    host->frame_end();
    for (int vk : all) EXPECT_FALSE(form->key_down(vk)) << vk;
  }
  // Unplugged in play: the keys alone are left, nothing breaks.
  SDL_JoystickClose(j);
  SDL_JoystickDetachVirtual(joystick);
  host->frame_end();
  EXPECT_FALSE(form->key_down(host::VK_RETURN));
}

// Presses of a controller's buttons from a timer thread, each held a moment:
// the player's thumb on a virtual controller while a dialog waits.
struct Thumb {
  struct Press {
    int button;
    Uint32 after_ms;  // after the previous press was let go
  };
  SDL_Joystick* joystick = nullptr;
  std::vector<Press> presses;
  // Written by the timer thread.
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> pressed{0};  // presses so far
  std::atomic<bool> down{false};

  static Uint32 tick(Uint32, void* p) {
    auto& t = *static_cast<Thumb*>(p);
    if (t.next >= t.presses.size()) return 0;
    const Press& press = t.presses[t.next];
    SDL_JoystickSetVirtualButton(t.joystick, press.button, t.down ? 0 : 1);
    t.down = !t.down;
    if (t.down.load()) {
      ++t.pressed;
      return 40;
    }
    if (++t.next >= t.presses.size()) return 0;
    return t.presses[t.next].after_ms;
  }
  SDL_TimerID start() {
    return SDL_AddTimer(presses.empty() ? 1 : presses[0].after_ms, tick, this);
  }
};

// Ends a dialog that no button closes, so that the test fails instead of
// waiting for ever.
SDL_TimerID guard() {
  return SDL_AddTimer(
      20000,
      [](Uint32, void*) -> Uint32 {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
        return 0;
      },
      nullptr);
}

TEST_F(SdlHostTest, ControllerAnswersThePromptAndClosesTheErrorBox) {
  start_round();
  const int joystick = SDL_JoystickAttachVirtual(
      SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
      SDL_CONTROLLER_BUTTON_MAX, 0);
  ASSERT_GE(joystick, 0) << SDL_GetError();
  SDL_Joystick* j = SDL_JoystickOpen(joystick);
  ASSERT_NE(j, nullptr);
  host->frame_end();  // the host sees the controller arrive
  constexpr int kUp = SDL_CONTROLLER_BUTTON_DPAD_UP;
  constexpr int kDown = SDL_CONTROLLER_BUTTON_DPAD_DOWN;
  constexpr int kLeft = SDL_CONTROLLER_BUTTON_DPAD_LEFT;
  constexpr int kRight = SDL_CONTROLLER_BUTTON_DPAD_RIGHT;
  constexpr int kSouth = SDL_CONTROLLER_BUTTON_A;
  constexpr int kEast = SDL_CONTROLLER_BUTTON_B;
  // The first press comes after the prompt's 0.75 s of grace unless said.
  struct Case {
    const char* what;
    bool south_held;  // south still down (fire) as the prompt opens
    std::vector<Thumb::Press> presses;
    host::PromptResult want;
  };
  const Case cases[] = {
      {"up and down change the letter, left and right move",
       false,
       {{kUp, 900},
        {kUp, 10},
        {kRight, 10},
        {kUp, 10},
        {kLeft, 10},
        {kDown, 10},
        {kSouth, 10}},
       {true, "AA"}},
      {"down from the end gives the last Latin-1 letter",
       false,
       {{kDown, 900}, {kDown, 10}, {kSouth, 10}},
       {true, "\xC3\xBE"}},
      {"a press in the grace time does nothing",
       false,
       {{kSouth, 100}, {kUp, 800}, {kSouth, 10}},
       {true, "A"}},
      {"south held as it opens is not OK; east cancels",
       true,
       {{kEast, 900}},
       {false, "Ann"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.south_held) {
      SDL_JoystickSetVirtualButton(j, kSouth, 1);
      SDL_PumpEvents();
    }
    Thumb thumb;
    thumb.joystick = j;
    thumb.presses = c.presses;
    SDL_TimerID presses = thumb.start();
    SDL_TimerID stuck = guard();
    host::PromptResult r;
    try {
      r = host->input_box("HISCORES", "Congratulations, you are in the top 8",
                          c.south_held ? "Ann" : "", "Score: 450");
    } catch (const platform::EQuitRequested&) {
      ADD_FAILURE() << "the prompt did not close";
    }
    SDL_RemoveTimer(presses);
    SDL_RemoveTimer(stuck);
    EXPECT_EQ(r.ok, c.want.ok);
    EXPECT_EQ(r.text, c.want.text);
    EXPECT_EQ(thumb.pressed, c.presses.size())
        << "closed before the last press";
    SDL_JoystickSetVirtualButton(j, kSouth, 0);
    SDL_PumpEvents();
  }
  // The error box: south or Start closes it.
  for (int b : {kSouth, static_cast<int>(SDL_CONTROLLER_BUTTON_START)}) {
    SCOPED_TRACE(b);
    Thumb thumb;
    thumb.joystick = j;
    thumb.presses = {{b, 900}};
    SDL_TimerID press = thumb.start();
    SDL_TimerID stuck = guard();
    try {
      host->error_box("Cannot open file numbers.bmp.");
    } catch (const platform::EQuitRequested&) {
      ADD_FAILURE() << "the error box did not close";
    }
    SDL_RemoveTimer(press);
    SDL_RemoveTimer(stuck);
  }
  SDL_JoystickClose(j);
  SDL_JoystickDetachVirtual(joystick);
}

TEST_F(SdlHostTest, StartOnAControllerStartsAGameOnTheTitle) {
  host = std::make_unique<sdl::SdlHost>();
  host::TForm title(*host);
  host::TButton start;
  start.Left = 264;
  start.Top = 408;
  start.Width = 139;
  start.Height = 25;
  int clicks = 0;
  start.OnClick = [&] {
    ++clicks;
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
  };
  title.Controls = {&start};
  host->attach(&title);
  const int joystick = SDL_JoystickAttachVirtual(
      SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
      SDL_CONTROLLER_BUTTON_MAX, 0);
  ASSERT_GE(joystick, 0) << SDL_GetError();
  SDL_Joystick* j = SDL_JoystickOpen(joystick);
  // The button goes down once the loop runs and has opened the controller;
  // a timer stands in for the player's thumb, and for a stuck loop.
  SDL_TimerID press = SDL_AddTimer(
      300,
      [](Uint32, void* p) -> Uint32 {
        SDL_JoystickSetVirtualButton(static_cast<SDL_Joystick*>(p),
                                     SDL_CONTROLLER_BUTTON_START, 1);
        return 0;
      },
      j);
  SDL_TimerID stuck = SDL_AddTimer(
      20000,
      [](Uint32, void*) -> Uint32 {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
        return 0;
      },
      nullptr);
  EXPECT_EQ(host->run(), 0);
  SDL_RemoveTimer(press);
  SDL_RemoveTimer(stuck);
  EXPECT_EQ(clicks, 1);
  SDL_JoystickClose(j);
  SDL_JoystickDetachVirtual(joystick);
  host->attach(nullptr);
}

// The pointer hides while a game is played and in full screen, and shows
// again when it moves on the title or the table.
TEST_F(SdlHostTest, ThePointerHidesInPlayAndFullScreenAndShowsWhenMoved) {
  host = std::make_unique<sdl::SdlHost>();
  host::TForm title(*host);
  host::TButton start;
  start.Left = 264;
  start.Top = 408;
  start.Width = 139;
  start.Height = 25;
  int in_play = -1, in_full_screen = -1;
  start.OnClick = [&] {
    in_play = SDL_ShowCursor(SDL_QUERY);
    // Back on the table, the player goes to full screen.
    push_key(SDLK_F11, SDL_SCANCODE_F11);
  };
  title.Controls = {&start};
  host->attach(&title);
  SDL_Window* window = SDL_GetWindowFromID(main_window_id());
  ASSERT_NE(window, nullptr);
  host->on_presented = [&](const std::uint32_t*, int, int) {
    if (in_full_screen >= 0 ||
        (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) == 0) {
      return;
    }
    in_full_screen = SDL_ShowCursor(SDL_QUERY);
    // Then the mouse moves, and the window is closed.
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.windowID = main_window_id();
    SDL_PushEvent(&motion);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
  };
  SDL_ShowCursor(SDL_ENABLE);
  push_key(SDLK_RETURN, SDL_SCANCODE_RETURN);
  SDL_TimerID stuck = guard();
  EXPECT_EQ(host->run(), 0);
  SDL_RemoveTimer(stuck);
  EXPECT_EQ(in_play, SDL_DISABLE) << "shown while a game is played";
  EXPECT_EQ(in_full_screen, SDL_DISABLE) << "shown in full screen";
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE) << "not shown when moved";
  host->on_presented = nullptr;
  host->attach(nullptr);
}

TEST_F(SdlHostTest, OneVoiceConvertedOnceMutedByMAndFollowingItsDevice) {
  start_round();
  sdl::SdlAudio& audio = host->audio();
  ASSERT_NE(audio.device(), 0u) << "the dummy audio driver opens a device";
  const platform::TMemoryStream& fire = *form->fire_sound;
  const platform::TMemoryStream& bomb = *form->bomb_sound;
  host->play_sound(fire);
  EXPECT_GT(audio.queued(), 0u);
  host->play_sound(bomb);
  host->play_sound(fire);
  host->play_sound(fire);
  EXPECT_EQ(audio.conversions(), 2) << "each image converted once";

  // M mutes: nothing plays, what played stops; M again brings sound back.
  push_key(SDLK_m, SDL_SCANCODE_M);
  host->frame_end();
  EXPECT_TRUE(audio.muted());
  EXPECT_EQ(audio.queued(), 0u);
  host->play_sound(fire);
  EXPECT_EQ(audio.queued(), 0u);
  push_key(SDLK_m, SDL_SCANCODE_M);
  host->frame_end();
  EXPECT_FALSE(audio.muted());
  host->play_sound(fire);
  EXPECT_GT(audio.queued(), 0u);

  // - and + by their place step the volume by tenths, and the picture says
  // so for a moment (over it, never on the surface).
  std::vector<std::uint32_t> shown;
  host->on_presented = [&](const std::uint32_t* px, int w, int h) {
    shown.assign(px, px + static_cast<std::ptrdiff_t>(w) * h);
  };
  const std::vector<std::uint32_t> surface(form->Canvas.data(),
                                           form->Canvas.data() + kW * kH);
  struct Step {
    SDL_Keycode sym;
    SDL_Scancode sc;
    int volume;
  };
  for (const Step& step : {Step{SDLK_MINUS, SDL_SCANCODE_MINUS, 90},
                           Step{SDLK_KP_MINUS, SDL_SCANCODE_KP_MINUS, 80},
                           Step{SDLK_EQUALS, SDL_SCANCODE_EQUALS, 90},
                           Step{SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS, 100},
                           Step{SDLK_EQUALS, SDL_SCANCODE_EQUALS, 100}}) {
    push_key(step.sym, step.sc);
    host->frame_end();
    EXPECT_EQ(audio.volume(), step.volume);
  }
  int notice = 0;
  for (int y = 96; y < 126; ++y) {
    for (int x = 200; x < 440; ++x) {
      notice += shown[static_cast<std::size_t>(y) * kW + x] == 0xFFFFFFu;
    }
  }
  EXPECT_GT(notice, 40) << "no volume shown";
  EXPECT_TRUE(std::equal(surface.begin(), surface.end(), form->Canvas.data()));
  host->on_presented = nullptr;
  // Half loud still plays; at 0 nothing does.
  audio.set_volume(50);
  EXPECT_TRUE(audio.play(fire.bytes));
  audio.set_volume(0);
  EXPECT_FALSE(audio.play(fire.bytes));
  EXPECT_EQ(audio.queued(), 0u);
  audio.set_volume(100);

  // The device goes away: silence, no failure; another comes: sound again.
  SDL_Event gone{};
  gone.type = SDL_AUDIODEVICEREMOVED;
  gone.adevice.which = audio.device();
  SDL_PushEvent(&gone);
  host->frame_end();
  EXPECT_EQ(audio.device(), 0u);
  host->play_sound(fire);
  EXPECT_EQ(audio.queued(), 0u);
  SDL_Event back{};
  back.type = SDL_AUDIODEVICEADDED;
  SDL_PushEvent(&back);
  host->frame_end();
  EXPECT_NE(audio.device(), 0u);
  host->play_sound(fire);
  EXPECT_GT(audio.queued(), 0u);
}

TEST_F(SdlHostTest, ThePromptIgnoresKeysPressedAsItOpens) {
  start_round();
  // The player taps Return as the prompt opens, then types a name and
  // Return; the presses go in from a timer thread, stamped when they happen.
  struct Player {
    int step = 0;
  } player;
  SDL_TimerID typing = SDL_AddTimer(
      100,
      [](Uint32, void* p) -> Uint32 {
        auto& pl = *static_cast<Player*>(p);
        switch (pl.step++) {
          case 0:
            push_key(SDLK_RETURN, SDL_SCANCODE_RETURN);
            return 900;  // past the grace time
          case 1: {
            push_key(SDLK_a, SDL_SCANCODE_A);
            SDL_Event text{};
            text.type = SDL_TEXTINPUT;
            text.text.text[0] = 'A';
            SDL_PushEvent(&text);
            return 50;
          }
          default:
            push_key(SDLK_RETURN, SDL_SCANCODE_RETURN);
            return 0;
        }
      },
      &player);
  const host::PromptResult r = host->input_box(
      "HISCORES", "Congratulations, you are in the top 8", "", "Score: 450");
  SDL_RemoveTimer(typing);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.text, "A") << "the first Return closed the prompt";
  EXPECT_EQ(player.step, 3);
}

TEST(SdlHostNoDisplay, RefusesToRunInvisibly) {
  // No display and no driver asked for: SDL would fall back on one that
  // shows nothing.
  unsetenv("SDL_VIDEODRIVER");
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  try {
    sdl::SdlHost host;
    FAIL() << "a window without a display";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("display"), std::string::npos)
        << e.what();
  }
}

}  // namespace
