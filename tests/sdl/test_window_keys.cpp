// The game's keys by their place on the keyboard: the real window's host in
// this process on a private X server with a French layout, keys pressed
// through xdotool while a game runs inside the message loop, as the frame
// loop would ask for them; and the pause when the focus goes. Skips where
// the X tools are missing.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/forms.h"
#include "platform/errors.h"
#include "sdl/host.h"
#include "tests/support/x11_session.h"

// The X, font and desktop-bus libraries keep their tables to the end of the
// process.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libX11\nleak:libfontconfig\nleak:libxkbcommon\nleak:libdbus\n";
}

namespace {

using std::chrono::milliseconds;
using x11::Clock;

struct Press {
  const char* what;
  const char* key;  // as xdotool names it on the French layout
  int vk;           // the game's key it must be; 0: none
};

// Runs a game in the host's message loop and presses the keys there, each
// held until the key query sees it (or not, within a generous time).
void play_keys(x11::XSession& x, const host::WindowOptions& options,
               const std::vector<Press>& presses, bool check_focus = false) {
  sdl::SdlHost host(options);
  host::TForm form(host);
  form.Caption = "Keys by position";
  host::TButton start;
  start.Left = 264;
  start.Top = 408;
  start.Width = 139;
  start.Height = 25;
  const int all[] = {host::VK_A,     host::VK_Z,      host::VK_SPACE,
                     host::VK_SHIFT, host::VK_RETURN, host::VK_TAB};
  bool played = false;
  start.OnClick = [&] {
    played = true;
    const std::string id =
        x.wait_for_window("^Keys by position$", std::chrono::seconds(30));
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(x.xdotool({"windowfocus", "--sync", id}));
    for (const Press& p : presses) {
      SCOPED_TRACE(p.what);
      ASSERT_TRUE(x.key_down(p.key));
      // Pressed, the key shows at the next query; a key that is no game
      // key is given the same time to show up wrongly.
      const auto until = Clock::now() + milliseconds(p.vk != 0 ? 10000 : 500);
      bool seen = false;
      while (!seen && Clock::now() < until) {
        seen = p.vk != 0 && host.key_down(p.vk);
        for (int vk : all) {
          if (vk != p.vk) {
            EXPECT_FALSE(host.key_down(vk)) << vk;
          }
        }
        // The frame ends: the window takes its events, and with them the
        // keys' states.
        host.frame_end();
        SDL_Delay(2);
      }
      EXPECT_EQ(seen, p.vk != 0);
      ASSERT_TRUE(x.key_up(p.key));
      const auto up = Clock::now() + milliseconds(10000);
      while (p.vk != 0 && host.key_down(p.vk) && Clock::now() < up) {
        host.frame_end();
        SDL_Delay(2);
      }
    }
    if (check_focus) {
      // The focus goes elsewhere: the frame's end pauses, with "Paused"
      // on the window, until the focus is back and P is pressed.
      ASSERT_TRUE(x.focus_nowhere());
      const auto until = Clock::now() + milliseconds(10000);
      int shown = 0;
      std::thread back;
      host.on_presented = [&](const std::uint32_t*, int, int) {
        if (++shown == 1) {
          // The player comes back (from another thread: the pause holds
          // this one).
          back = std::thread([&x, id] {
            x.xdotool({"windowfocus", "--sync", id});
            x.tap("p");
          });
        }
      };
      while (Clock::now() < until && shown == 0) {
        host.sleep_ms(8);
        host.frame_end();
      }
      host.on_presented = nullptr;
      if (back.joinable()) back.join();
      EXPECT_EQ(shown, 2) << "no pause, or no end of it";
    }
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
  };
  form.Controls = {&start};
  host.attach(&form);
  // Return on the title starts the "game".
  SDL_Event ret{};
  ret.type = SDL_KEYDOWN;
  ret.key.keysym.sym = SDLK_RETURN;
  ret.key.keysym.scancode = SDL_SCANCODE_RETURN;
  SDL_PushEvent(&ret);
  EXPECT_EQ(host.run(), 0);
  EXPECT_TRUE(played);
  host.attach(nullptr);
}

TEST(WindowKeys, FrenchLayoutPlaysWithTheKeysWhereTheTitleShowsThem) {
  const std::string missing = x11::XSession::missing_tools();
  if (!missing.empty()) GTEST_SKIP() << missing;
  const std::string setxkbmap = x11::find_program("setxkbmap");
  if (setxkbmap.empty()) {
    GTEST_SKIP() << "setxkbmap is not installed (package x11-xkb-utils)";
  }
  x11::XSession x;
  ASSERT_TRUE(x.ok());
  ASSERT_TRUE(x11::output_of({setxkbmap, "-display", x.display(), "fr"}))
      << "the French layout cannot be set";
  setenv("DISPLAY", x.display().c_str(), 1);
  unsetenv("SDL_VIDEODRIVER");
  setenv("SDL_AUDIODRIVER", "dummy", 1);

  // The keys named as this layout prints them, for --help and under
  // "Paused": the game's own keys and the volume keys by their place, and
  // the player's own.
  const host::KeyNames names = sdl::SdlKeyNames({});
  const std::vector<std::string> printed(names.action,
                                         names.action + host::kActions);
  EXPECT_EQ(printed, (std::vector<std::string>{"Q", "W", "Space", "Shift",
                                               "Return", "Tab"}));
  EXPECT_EQ(names.quieter, ")");
  EXPECT_EQ(names.louder, "=");

  // On a French keyboard the key in A's place prints "q" and the key in
  // Z's place "w"; "a" and "z" lie where Q and W are.
  play_keys(x, {},
            {
                {"the key in A's place", "q", host::VK_A},
                {"the key in Z's place", "w", host::VK_Z},
                {"the key printing A", "a", 0},
                {"the key printing Z", "z", 0},
                {"space", "space", host::VK_SPACE},
                {"left shift", "Shift_L", host::VK_SHIFT},
                {"right shift", "Shift_R", host::VK_SHIFT},
                {"return", "Return", host::VK_RETURN},
                {"tab", "Tab", host::VK_TAB},
            },
            true);

  // Keys of the player's choosing, also by position: up on the key in Q's
  // place (printing "a" here), fire on the left Ctrl key.
  host::WindowOptions chosen;
  chosen.keys[static_cast<int>(host::Action::kUp)] = {"Q"};
  chosen.keys[static_cast<int>(host::Action::kFire)] = {"Left Ctrl"};
  EXPECT_EQ(sdl::SdlKeyNames(chosen).action[0], "A");
  EXPECT_EQ(sdl::SdlKeyNames(chosen).action[4], "Left Ctrl");
  play_keys(x, chosen,
            {
                {"up on Q's place", "a", host::VK_A},
                {"A's place is free", "q", 0},
                {"fire on left Ctrl", "Control_L", host::VK_RETURN},
                {"Return is free", "Return", 0},
            });
}

// The error box open and the keyboard nowhere (another program's window
// took it and went, with no window manager to hand it back): a click on the
// box gives it the keyboard, and Escape closes it.
TEST(WindowKeys, AClickGivesTheErrorBoxTheKeyboardFromNowhere) {
  const std::string missing = x11::XSession::missing_tools();
  if (!missing.empty()) GTEST_SKIP() << missing;
  x11::XSession x;
  ASSERT_TRUE(x.ok());
  setenv("DISPLAY", x.display().c_str(), 1);
  unsetenv("SDL_VIDEODRIVER");
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  sdl::SdlHost host;
  host::TForm form(host);
  form.Caption = "Main window";
  host.attach(&form);
  std::thread player([&x] {
    const std::string box =
        x.wait_for_window("^Skarvel 2002$", std::chrono::seconds(30));
    if (box.empty()) return;
    x.focus_nowhere();
    std::this_thread::sleep_for(milliseconds(1000));  // past the grace time
    x.xdotool({"mousemove", "--window", box, "10", "10", "click", "1"});
    std::this_thread::sleep_for(milliseconds(300));
    x.tap("Escape");
  });
  // Without the keyboard the box would stay; after 20 s it is closed as the
  // window would be.
  SDL_TimerID stuck = SDL_AddTimer(
      20000,
      [](Uint32, void*) -> Uint32 {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
        return 0;
      },
      nullptr);
  bool closed = false;
  try {
    host.error_box("Cannot open file scape.txt.");
    closed = true;
  } catch (const platform::EQuitRequested&) {
  }
  SDL_RemoveTimer(stuck);
  player.join();
  EXPECT_TRUE(closed) << "Escape never reached the box";
  host.attach(nullptr);
}

}  // namespace
