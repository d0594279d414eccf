// Start-up of the main window: the assets read by FormCreate, what a failing
// file leaves behind, the title screen, and which control Return reaches.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/startup.h"
#include "app/title_picture.h"
#include "host/headless_host.h"
#include "platform/errors.h"
#include "tests/support/fixture.h"

namespace {

using game::TForm1;
using support::ScratchDir;

// The eight files in the order FormCreate reads them.
const std::array<const char*, 8> kFiles = {
    "sprites2.bmp", "numbers.bmp", "fire.wav", "bomb.wav",
    "hit.wav",      "hit_obj.wav", "dead.wav", "rocket.wav"};

// A small picture of distinct colours, so a load that mixes up pixels shows.
platform::TBitmap small_picture(int w, int h, std::uint32_t salt) {
  platform::TBitmap b;
  b.Width = w;
  b.Height = h;
  for (int k = 0; k < w * h; ++k) {
    b.pixels.push_back((0x102030u * static_cast<std::uint32_t>(k + 1) + salt) &
                       0xFFFFFFu);
  }
  return b;
}

// A complete mono 8-bit PCM WAV of three samples; `tag` makes each file's
// bytes its own.
std::vector<std::uint8_t> small_wav(std::uint8_t tag) {
  auto le32 = [](std::vector<std::uint8_t>& v, std::uint32_t x) {
    for (int k = 0; k < 4; ++k)
      v.push_back(static_cast<std::uint8_t>(x >> 8 * k));
  };
  std::vector<std::uint8_t> w = {'R', 'I', 'F', 'F'};
  le32(w, 36 + 3);
  for (char c : std::string("WAVEfmt "))
    w.push_back(static_cast<std::uint8_t>(c));
  le32(w, 16);
  w.insert(w.end(), {1, 0, 1, 0});  // PCM, one channel
  le32(w, 8000);                    // samples per second
  le32(w, 8000);                    // bytes per second
  w.insert(w.end(), {1, 0, 8, 0});  // block 1, 8 bits
  for (char c : std::string("data")) w.push_back(static_cast<std::uint8_t>(c));
  le32(w, 3);
  w.insert(w.end(), {128, tag, 128});
  return w;
}

struct Assets {
  platform::TBitmap sprites = small_picture(3, 2, 7);
  platform::TBitmap digits = small_picture(2, 2, 99);
  std::array<std::vector<std::uint8_t>, 6> sounds;
  Assets() {
    for (std::size_t k = 0; k < sounds.size(); ++k) {
      sounds[k] = small_wav(static_cast<std::uint8_t>(10 + k));
    }
  }
  // Writes every file into the current directory except `skip` (an index
  // into kFiles, or -1 for none).
  void write(const ScratchDir& dir, int skip = -1) const {
    if (skip != 0) {
      ASSERT_TRUE(sprites.SaveToFile(kFiles[0]));
    }
    if (skip != 1) {
      ASSERT_TRUE(digits.SaveToFile(kFiles[1]));
    }
    for (int k = 0; k < 6; ++k) {
      if (skip == k + 2) continue;
      const auto& b = sounds[static_cast<std::size_t>(k)];
      dir.write(kFiles[static_cast<std::size_t>(k + 2)],
                std::string(b.begin(), b.end()));
    }
  }
};

enum class State { Loaded, Empty, Missing };

// What FormCreate left in each asset, in load order. Loaded means the exact
// picture or bytes of the file.
std::array<State, 8> states(const TForm1& f, const Assets& a) {
  std::array<State, 8> s{};
  auto picture = [](const platform::TBitmap* b, const platform::TBitmap& want) {
    if (b == nullptr) return State::Missing;
    if (b->Empty()) return State::Empty;
    EXPECT_EQ(b->Width, want.Width);
    EXPECT_EQ(b->Height, want.Height);
    EXPECT_EQ(b->pixels, want.pixels);
    return State::Loaded;
  };
  s[0] = picture(f.sprites.get(), a.sprites);
  s[1] = picture(f.digits.get(), a.digits);
  const platform::TMemoryStream* sounds[] = {
      f.fire_sound.get(),    f.bomb_sound.get(), f.hit_sound.get(),
      f.hit_obj_sound.get(), f.dead_sound.get(), f.rocket_sound.get()};
  for (std::size_t k = 0; k < 6; ++k) {
    const platform::TMemoryStream* m = sounds[k];
    if (m == nullptr) {
      s[k + 2] = State::Missing;
    } else if (m->Empty()) {
      s[k + 2] = State::Empty;
    } else {
      EXPECT_EQ(m->bytes, a.sounds[k]) << kFiles[k + 2];
      s[k + 2] = State::Loaded;
    }
  }
  return s;
}

// The loading stopped at file `failed`: the ones before it are loaded, it
// is empty, the ones after it do not exist.
std::array<State, 8> stopped_at(int failed) {
  std::array<State, 8> s{};
  for (int k = 0; k < 8; ++k) {
    s[static_cast<std::size_t>(k)] = k < failed    ? State::Loaded
                                     : k == failed ? State::Empty
                                                   : State::Missing;
  }
  return s;
}

// The window after start-up: the title picture at (32, 16) cut to
// 545 x 449, black everywhere else, and `start` shown, enabled and focused.
void expect_title_screen(const TForm1& f) {
  EXPECT_TRUE(f.start.Visible);
  EXPECT_TRUE(f.start.Enabled);
  EXPECT_EQ(f.FocusedButton(), &f.start);

  const platform::TBitmap& title = app::title_picture();
  ASSERT_GE(title.Width, 545);
  ASSERT_GE(title.Height, 449);
  int wrong = 0, first_x = -1, first_y = -1;
  for (int y = 0; y < platform::TCanvas::kHeight; ++y) {
    for (int x = 0; x < platform::TCanvas::kWidth; ++x) {
      bool inside = x >= 32 && x < 32 + 545 && y >= 16 && y < 16 + 449;
      platform::TColor want =
          inside ? title.Pixel(x - 32, y - 16) : platform::clBlack;
      if (f.Canvas.GetPixel(x, y) != want && wrong++ == 0) {
        first_x = x;
        first_y = y;
      }
    }
  }
  EXPECT_EQ(wrong, 0) << "first wrong pixel at (" << first_x << ", " << first_y
                      << ")";
}

void expect_empty_hall_of_fame(const TForm1& f) {
  for (int p = 1; p <= 8; ++p) {
    EXPECT_EQ(f.hi_score[static_cast<std::size_t>(p)], 0) << "place " << p;
    EXPECT_EQ(f.hi_name[static_cast<std::size_t>(p)], "") << "place " << p;
  }
}

TEST(Startup, AllFilesPresent) {
  ScratchDir dir;
  Assets assets;
  assets.write(dir);
  host::HeadlessHost host;
  auto form = app::create_main_window(host);

  EXPECT_TRUE(host.errors.empty());
  EXPECT_EQ(form->Caption, "Skarvel 2002");
  EXPECT_EQ(states(*form, assets), stopped_at(8));
  for (int p = 1; p <= 8; ++p) {
    EXPECT_EQ(form->hi_score[static_cast<std::size_t>(p)], 100 - 10 * p);
    EXPECT_EQ(form->hi_name[static_cast<std::size_t>(p)], "Tarskell");
  }
  expect_title_screen(*form);
  // The picture itself: its red band reaches past the cut and so ends on the
  // window at x = 576.
  EXPECT_EQ(form->Canvas.GetPixel(32 + 100, 16 + 10), game::clRed);
  EXPECT_EQ(form->Canvas.GetPixel(32 + 544, 16 + 10), game::clRed);
  EXPECT_EQ(form->Canvas.GetPixel(32 + 545, 16 + 10), platform::clBlack);
}

TEST(Startup, EachMissingFileStopsTheLoadingThere) {
  for (int failed = 0; failed < 8; ++failed) {
    const char* name = kFiles[static_cast<std::size_t>(failed)];
    SCOPED_TRACE(name);
    ScratchDir dir;
    Assets assets;
    assets.write(dir, failed);
    host::HeadlessHost host;
    auto form = app::create_main_window(host);

    EXPECT_EQ(host.errors, std::vector<std::string>{
                               std::string("Cannot open file ") + name + "."});
    EXPECT_EQ(states(*form, assets), stopped_at(failed));
    expect_empty_hall_of_fame(*form);
    expect_title_screen(*form);
  }
}

// The page's order: the title shown before any file is read, then the files
// read, a failing one reported over the title, leaving what
// create_main_window leaves.
TEST(Startup, TitleShownBeforeTheFilesAreRead) {
  for (int failed : {-1, 0, 5}) {
    SCOPED_TRACE(failed);
    ScratchDir dir;
    Assets assets;
    assets.write(dir, failed);
    host::HeadlessHost host;
    auto form = app::show_main_window(host);

    EXPECT_TRUE(host.errors.empty());
    // Not one file read yet.
    EXPECT_EQ(states(*form, assets), stopped_at(-1));
    expect_title_screen(*form);

    app::read_main_window_files(*form, host);
    if (failed < 0) {
      EXPECT_TRUE(host.errors.empty());
      EXPECT_EQ(states(*form, assets), stopped_at(8));
      EXPECT_EQ(form->hi_score[1], 90);
    } else {
      EXPECT_EQ(host.errors,
                std::vector<std::string>{
                    std::string("Cannot open file ") +
                    kFiles[static_cast<std::size_t>(failed)] + "."});
      EXPECT_EQ(states(*form, assets), stopped_at(failed));
      expect_empty_hall_of_fame(*form);
    }
    expect_title_screen(*form);
  }
}

TEST(Startup, UnreadableOrMalformedFiles) {
  struct Case {
    int file;
    enum { Directory, Garbage } what;
    const char* error;
  };
  const Case cases[] = {
      {0, Case::Garbage, "Bitmap image is not valid."},
      {1, Case::Garbage, "Bitmap image is not valid."},
      {1, Case::Directory, "Cannot open file numbers.bmp."},
      {6, Case::Directory, "Cannot open file dead.wav."},
  };
  for (const Case& c : cases) {
    const char* name = kFiles[static_cast<std::size_t>(c.file)];
    SCOPED_TRACE(std::string(name) +
                 (c.what == Case::Garbage ? " garbage" : " directory"));
    ScratchDir dir;
    Assets assets;
    assets.write(dir, c.file);
    if (c.what == Case::Garbage) {
      dir.write(name, "BM this is not a picture at all");
    } else {
      std::filesystem::create_directory(dir.path() / name);
    }
    host::HeadlessHost host;
    testing::internal::CaptureStderr();
    auto form = app::create_main_window(host);
    const std::string said = testing::internal::GetCapturedStderr();

    EXPECT_EQ(host.errors, std::vector<std::string>{c.error});
    // A picture that is not valid is named on standard error with the
    // reason, in one line; a file that cannot be opened says it all in the
    // box.
    if (c.what == Case::Garbage) {
      EXPECT_EQ(said.rfind(std::string("skarvel: ") + name + ": ", 0), 0u)
          << said;
      EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
    } else {
      EXPECT_EQ(said, "");
    }
    EXPECT_EQ(states(*form, assets), stopped_at(c.file));
    expect_empty_hall_of_fame(*form);
    expect_title_screen(*form);
  }
}

// Return reaches `start` only while it is shown and enabled; the five hidden
// buttons never take the focus, so Return never runs one of them. The
// window's Return goes through the form's own focused-button path.
TEST(Startup, ReturnRunsStartOnlyWhenItHoldsTheFocus) {
  struct Case {
    bool visible, enabled, runs;
  };
  const Case cases[] = {
      {true, true, true},
      {false, true, false},
      {true, false, false},
      {false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "visible " << c.visible << " enabled " << c.enabled);
    support::Game g;
    TForm1& f = g.f();
    int started = 0, hidden = 0;
    f.start.OnClick = [&] { ++started; };
    for (host::TButton* b : {&f.initialise, &f.main_loop, &f.move_ship,
                             &f.crash, &f.change_score}) {
      b->OnClick = [&] { ++hidden; };
    }
    f.start.Visible = c.visible;
    f.start.Enabled = c.enabled;

    EXPECT_EQ(f.PressReturn(), c.runs);
    EXPECT_EQ(started, c.runs ? 1 : 0);
    EXPECT_EQ(hidden, 0);
    EXPECT_EQ(f.FocusedButton(), c.runs ? &f.start : nullptr);
  }
}

// The game reaches its hidden procedures only through their buttons' click:
// a hook put into each button's handler sees every call. Ground so high that
// every round ends in its first frame: three crashes, then the game is over.
TEST(Startup, TheGameRunsItsProceduresThroughTheHiddenButtons) {
  support::Game g;
  TForm1& f = g.f();
  g.write_landscape(support::flat_rows(400, 200));
  g.host.clock_step = 1001;  // one pass of the crash flash
  g.host.frame_limit = 20;
  std::map<std::string, int> calls;
  for (host::TButton* b :
       {&f.initialise, &f.main_loop, &f.move_ship, &f.crash, &f.change_score}) {
    b->OnClick = [&calls, b, run = b->OnClick] {
      ++calls[b->Name];
      run();
    };
  }
  ASSERT_TRUE(f.PressReturn());
  EXPECT_EQ(g.host.frame, 3);
  const std::map<std::string, int> expected = {
      {"initialise", 4},  // the game's start and after each crash
      {"main_loop", 1},    {"move_ship", 3}, {"crash", 3},
      {"change_score", 5},  // the game's start and every round set-up
  };
  EXPECT_EQ(calls, expected);
}

// A platform error escaping the game is shown with a full stop added, and
// the window goes on.
TEST(Startup, ErrorOutOfTheGameIsShownInAnErrorBox) {
  support::Game g;
  g.f().start.OnClick = [] {
    throw platform::EPlatformError("File not found");
  };
  EXPECT_TRUE(g.f().PressReturn());
  EXPECT_EQ(g.host.errors, std::vector<std::string>{"File not found."});
}

}  // namespace
