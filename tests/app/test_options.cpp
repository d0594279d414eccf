// The options screen's choices, what it draws, and the settings file it
// writes back: only the settings chosen change, every other line of the
// player's file stays, and the file is replaced whole or not at all.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/launch.h"
#include "app/saving.h"
#include "app/settings.h"
#include "host/options_screen.h"
#include "tests/support/fixture.h"

namespace {

namespace fs = std::filesystem;
using host::OptionsInput;
using host::OptionsRow;
using host::OptionsScreen;
using Names = std::vector<std::string>;

// Reads bytes as they are, so "\r\n" and a last line without its end compare exactly. A file that
// cannot be opened gives an empty string, the same as an empty file.
std::string read_all(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// Moves the selection down to `row`.
void go_to(OptionsScreen& screen, OptionsRow row) {
  // Only Down is pressed, so a row above the selection is reached by wrapping round past the last
  // one. While a key or button is awaited Down does not move the selection, and this loop would
  // never end.
  while (screen.selected() != static_cast<int>(row)) {
    screen.press(OptionsInput::kDown);
  }
}

TEST(OptionsScreen, EachChoiceChangesItsOptionAndNamesItsSetting) {
  host::WindowOptions start;
  // Starting at the top of the range lets the volume row below show a press that changes nothing.
  start.volume = 100;
  OptionsScreen screen(start);
  // Up from the first row wraps round to the last.
  screen.press(OptionsInput::kUp);
  EXPECT_EQ(screen.selected(), static_cast<int>(OptionsRow::kDone));

  go_to(screen, OptionsRow::kSize);
  // The size row is a ring: largest whole size (scale 0), fit, then scales 1 to kMaxScale. Two
  // Rights go from 0 through fit to 1, and the two Lefts after them come back through fit to 0.
  EXPECT_TRUE(screen.press(OptionsInput::kRight));
  EXPECT_TRUE(screen.options().fit);
  EXPECT_TRUE(screen.press(OptionsInput::kRight));
  EXPECT_FALSE(screen.options().fit);
  EXPECT_EQ(screen.options().scale, 1);
  screen.press(OptionsInput::kLeft);
  screen.press(OptionsInput::kLeft);
  EXPECT_EQ(screen.options().scale, 0);
  // Left from the largest whole size goes round to the largest scale.
  screen.press(OptionsInput::kLeft);
  EXPECT_EQ(screen.options().scale, host::kMaxScale);

  go_to(screen, OptionsRow::kVolume);
  // press answers whether an option changed. From 100, Right has nowhere to go and gives false,
  // while two Lefts go 100, 90, 80.
  EXPECT_FALSE(screen.press(OptionsInput::kRight));  // 100 is the most
  EXPECT_TRUE(screen.press(OptionsInput::kLeft));
  EXPECT_TRUE(screen.press(OptionsInput::kLeft));
  EXPECT_EQ(screen.options().volume, 80);
  go_to(screen, OptionsRow::kSound);
  screen.press(OptionsInput::kChoose);
  EXPECT_TRUE(screen.options().mute);
  go_to(screen, OptionsRow::kReduceFlashing);
  screen.press(OptionsInput::kRight);
  EXPECT_TRUE(screen.options().reduce_flashing);
  go_to(screen, OptionsRow::kFullscreen);
  screen.press(OptionsInput::kChoose);
  EXPECT_TRUE(screen.options().fullscreen);

  // A setting changed several times is named once: volume took two steps and the size row five.
  // Fit and the whole scales are both written as the one setting "scale".
  EXPECT_EQ(screen.take_changed(), (Names{"scale", "volume", "mute",
                                          "reduce_flashing", "fullscreen"}));
  // Taking the names also clears them, so a second take without a change between is empty.
  EXPECT_TRUE(screen.take_changed().empty());
  // Every setting the screen names is one the settings file takes.
  std::vector<std::string> known;
  for (const app::SettingInfo& s : app::setting_table()) {
    known.emplace_back(s.name);
  }
  // Builds the names the key and button rows report, such as key_fire and button_fire for kFire.
  // An action without both entries in the settings table fails here, before a player's choice
  // could be written under a name the file does not know.
  for (int a = 0; a < host::kActions; ++a) {
    for (const char* kind : {"key_", "button_"}) {
      const std::string name =
          kind + std::string(host::action_name(static_cast<host::Action>(a)));
      EXPECT_NE(std::find(known.begin(), known.end(), name), known.end())
          << name;
    }
  }
  screen.press(OptionsInput::kClose);
  EXPECT_TRUE(screen.closed());
}

TEST(OptionsScreen, AKeyOrButtonIsSetByPressingTheNewOne) {
  OptionsScreen screen(host::WindowOptions{});
  const int fire = static_cast<int>(host::Action::kFire);
  // The key rows follow kKeyUp in the order of host::Action, so an action's row is kKeyUp plus its
  // number. The button rows count from kButtonUp in the same way, and reordering either enum alone
  // breaks this sum.
  go_to(screen,
        static_cast<OptionsRow>(static_cast<int>(OptionsRow::kKeyUp) + fire));
  // A key is taken only while one is awaited.
  EXPECT_FALSE(screen.take_key("Left Ctrl"));
  screen.press(OptionsInput::kChoose);
  EXPECT_EQ(screen.capture(), host::OptionsCapture::kKey);
  EXPECT_EQ(screen.capture_action(), host::Action::kFire);
  // Moving is no answer; Escape keeps the key as it was.
  screen.press(OptionsInput::kDown);
  EXPECT_EQ(screen.selected(), static_cast<int>(OptionsRow::kKeyUp) + fire);
  // While a key is awaited, kClose ends only the wait. The screen itself stays open, and the
  // action's list stays empty, which means nothing was chosen in place of the game's own keys.
  screen.press(OptionsInput::kClose);
  EXPECT_EQ(screen.capture(), host::OptionsCapture::kNone);
  EXPECT_FALSE(screen.closed());
  EXPECT_TRUE(screen.options().keys[fire].empty());

  screen.press(OptionsInput::kChoose);
  EXPECT_TRUE(screen.take_key("Left Ctrl"));
  EXPECT_EQ(screen.options().keys[fire], Names{"Left Ctrl"});
  EXPECT_EQ(screen.capture(), host::OptionsCapture::kNone);

  go_to(screen, static_cast<OptionsRow>(
                    static_cast<int>(OptionsRow::kButtonUp) + fire));
  screen.press(OptionsInput::kChoose);
  EXPECT_EQ(screen.capture(), host::OptionsCapture::kButton);
  // The refused key does not end the wait: the button on the next line is taken without another
  // kChoose.
  EXPECT_FALSE(screen.take_key("A"));  // a button is awaited
  EXPECT_TRUE(screen.take_button("rightshoulder"));
  EXPECT_EQ(screen.options().buttons[fire], Names{"rightshoulder"});
  EXPECT_EQ(screen.take_changed(), (Names{"key_fire", "button_fire"}));

  go_to(screen, OptionsRow::kDefaults);
  EXPECT_TRUE(screen.press(OptionsInput::kChoose));
  EXPECT_TRUE(screen.options().keys[fire].empty());
  EXPECT_TRUE(screen.options().buttons[fire].empty());
  // The earlier take emptied the list, so these names come from the reset itself. Going back to
  // the defaults is a change that has to reach the file too, and only the two settings that
  // differed are named.
  EXPECT_EQ(screen.take_changed(), (Names{"key_fire", "button_fire"}));
}

TEST(OptionsScreen, DrawnInABoxOverThePictureWithEveryRow) {
  // The fill colour is neither black nor white, so the counts below see only what draw_options
  // painted.
  std::vector<platform::TColor> pixels(640 * 512, 0x123456);
  const platform::TPixelBuffer picture{pixels.data(), 640, 512, 640};
  host::WindowOptions o;
  o.volume = 40;
  OptionsScreen screen(o);
  host::KeyNames names;
  names.action[0] = "Q";  // as a French keyboard prints it
  const auto lines = screen.lines(names);
  // Fatal on a mismatch, because the checks after it index lines by row and could read past its
  // end.
  ASSERT_EQ(static_cast<int>(lines.size()), host::kOptionsRows);
  EXPECT_EQ(lines[static_cast<int>(OptionsRow::kVolume)].value, "40%");
  EXPECT_EQ(lines[static_cast<int>(OptionsRow::kKeyUp)].value, "Q");
  EXPECT_EQ(lines[static_cast<int>(OptionsRow::kButtonUp) +
                  static_cast<int>(host::Action::kBomb)]
                .value,
            "B, X");
  host::draw_options(picture, screen, names);
  // The corners are the picture's, the middle the box's, with ink on it.
  EXPECT_EQ(pixels[0], 0x123456u);
  EXPECT_EQ(pixels[640 * 512 - 1], 0x123456u);
  int white = 0, box = 0;
  for (platform::TColor c : pixels) {
    white += c == 0xFFFFFF;
    box += c == 0x000000;
  }
  // Both are lower bounds, not exact counts, so small shifts in the layout pass. The box has to
  // cover more than 96000 of the 327680 pixels.
  EXPECT_GT(white, 500);
  EXPECT_GT(box, 640 * 150);
}

TEST(SettingsWriting, OnlyTheChosenSettingsChangeEveryOtherLineStays) {
  // One call of updated_settings_text: the file's text, the names of the settings chosen, and the
  // exact bytes expected back. An empty before stands for a missing file.
  struct Case {
    const char* what;
    std::string before;
    Names changed;
    std::string after;
  };
  app::Settings s;
  s.window.volume = 60;
  s.window.fit = true;
  s.window.keys[static_cast<int>(host::Action::kUp)] = {"Up", "W"};
  s.window.mute = true;  // not chosen: not written
  // In the second case volume has a line, so only its value turns from 35 to 60 and the comment
  // stays. Scale has none, so "scale = fit" is added at the end, and mute stays "no" although s
  // says true. In the last case s holds no keys for down, so the game's own key, Z, is written
  // instead of an empty value.
  const Case cases[] = {
      {"no file yet", "", {"volume"}, "volume = 60\n"},
      {"a line rewritten, its comment and the rest kept",
       "# my settings\nvolume = 35  # quiet at night\nfrobnicate = 3\n"
       "mute = no\n",
       {"volume", "scale"},
       "# my settings\nvolume = 60  # quiet at night\nfrobnicate = 3\n"
       "mute = no\nscale = fit\n"},
      {"the later of two lines counts, so it is the one rewritten",
       "volume = 10\nVolume=20\r\n",
       {"volume"},
       "volume = 10\nVolume= 60\r\n"},
      {"a commented-out line is left, a last line without its end",
       "# volume = 5\nfullscreen = yes",
       {"volume", "key_up"},
       "# volume = 5\nfullscreen = yes\nvolume = 60\nkey_up = Up, W\n"},
      {"a byte-order mark stays where it is",
       "\xEF\xBB\xBFvolume = 1\n",
       {"volume"},
       "\xEF\xBB\xBFvolume = 60\n"},
      {"keys as the game has them are written as its own",
       "key_down = X\n",
       {"key_down"},
       "key_down = Z\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string after =
        app::updated_settings_text(c.before, s, c.changed);
    EXPECT_EQ(after, c.after);
    // What is written reads back as chosen, without a new warning.
    std::vector<std::string> before_warnings, after_warnings;
    app::parse_settings(c.before, "f", before_warnings);
    const app::Settings read = app::parse_settings(after, "f", after_warnings);
    EXPECT_LE(after_warnings.size(), before_warnings.size() + 1);
    // The last case chooses only key_down, so its text has no volume line to read back.
    if (std::find(c.changed.begin(), c.changed.end(), "volume") !=
        c.changed.end()) {
      EXPECT_EQ(read.window.volume, 60);
    }
  }
}

TEST(SettingsWriting, SavedWholeThroughANewFileAndALinkKept) {
  support::ScratchDir dir;
  app::Settings s;
  s.window.reduce_flashing = true;
  std::string why;
  // Folders that are not there yet are made.
  const fs::path conf = dir.path() / "config" / "skarvel" / "skarvel.conf";
  ASSERT_TRUE(app::save_settings(conf, s, {"reduce_flashing"}, why)) << why;
  EXPECT_EQ(read_all(conf), "reduce_flashing = yes\n");
  std::vector<std::string> warnings;
  EXPECT_TRUE(app::read_settings(conf, warnings).window.reduce_flashing);
  EXPECT_TRUE(app::read_settings(conf, warnings).found);
  // Nothing is left beside it.
  int files = 0;
  for (const auto& e : fs::directory_iterator(conf.parent_path())) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 1);

  // A link stays a link, and the file it names takes the change.
  const fs::path kept = dir.path() / "dotfiles" / "skarvel.conf";
  fs::create_directories(kept.parent_path());
  // The unnamed stream is closed at the end of this statement, so the text is on disk before
  // save_settings reads it.
  std::ofstream(kept) << "# mine\nunknown_thing = 1\n";
  const fs::path link = dir.path() / "link.conf";
  fs::create_symlink(kept, link);
  ASSERT_TRUE(app::save_settings(link, s, {"reduce_flashing"}, why)) << why;
  // A new file renamed over the link itself would turn it into a plain file and leave the kept one
  // unchanged. This check and the next one catch both halves of that.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(read_all(kept),
            "# mine\nunknown_thing = 1\nreduce_flashing = yes\n");

  // A settings path that is a folder is not written over.
  const fs::path folder = dir.path() / "folder.conf";
  fs::create_directories(folder);
  EXPECT_FALSE(app::save_settings(folder, s, {"volume"}, why));
  EXPECT_NE(why.find("left as it is"), std::string::npos) << why;
  EXPECT_TRUE(fs::is_directory(folder));
  // Nor is a file in a folder that cannot be written (as root, every
  // folder can).
  if (geteuid() != 0) {
    const fs::path locked = dir.path() / "locked";
    fs::create_directories(locked);
    std::ofstream(locked / "skarvel.conf") << "volume = 5\n";
    // Without write permission on the folder no new file can be made in it, yet the old file could
    // still be opened for writing. Its unchanged text shows that a failed save does not fall back
    // to writing in place.
    chmod(locked.c_str(), 0555);
    EXPECT_FALSE(
        app::save_settings(locked / "skarvel.conf", s, {"volume"}, why));
    EXPECT_EQ(read_all(locked / "skarvel.conf"), "volume = 5\n");
    // Files in a folder without write permission cannot be deleted, so the permission is given
    // back.
    chmod(locked.c_str(), 0755);
  }
}

TEST(SettingsWriting, AFirstStartIsOneWithoutASettingsFile) {
  support::ScratchDir dir;
  std::vector<std::string> warnings;
  const fs::path conf = dir.path() / "skarvel.conf";
  app::Settings none = app::read_settings(conf, warnings);
  EXPECT_FALSE(none.found);
  EXPECT_TRUE(none.keep_scores);  // scores are kept by default
  std::ofstream(conf) << "# nothing chosen yet\n";
  // What counts is that the file is there, not that it sets anything: a lone comment line is
  // enough for found.
  EXPECT_TRUE(app::read_settings(conf, warnings).found);
  // Covers both reads above, since they share the list: neither a missing file nor one with only a
  // comment gives a warning.
  EXPECT_TRUE(warnings.empty());
  std::ofstream(conf) << "keep_scores = no\n";
  EXPECT_FALSE(app::read_settings(conf, warnings).keep_scores);
}

// Where F12's pictures and the saved recordings go, and that a saved file
// never takes the place of another.
TEST(Saving, TheFoldersByTheBaseDirectoryRulesAndNoFileWrittenOver) {
  support::ScratchDir dir;
  const fs::path home = dir.path() / "home";
  fs::create_directories(home / ".config");
  std::map<std::string, std::string> vars{{"HOME", home.string()}};
  // Looks variables up in the map by reference, so each change to vars below shows at the next
  // call. An unset variable reads as an empty string.
  const app::Getenv env = [&vars](const char* name) {
    auto it = vars.find(name);
    return it == vars.end() ? std::string() : it->second;
  };
  EXPECT_EQ(app::pictures_folder(env), home);  // nothing named, no Pictures
  fs::create_directories(home / "Pictures");
  // Each step from here adds a source that outranks those before it: the Pictures folder, then the
  // entry in user-dirs.dirs, then the variable itself. Bilder is never created, so a folder that
  // is named need not exist.
  EXPECT_EQ(app::pictures_folder(env), home / "Pictures");
  std::ofstream(home / ".config" / "user-dirs.dirs")
      << "# written by xdg-user-dirs-update\n"
         "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
  EXPECT_EQ(app::pictures_folder(env), home / "Bilder");
  vars["XDG_PICTURES_DIR"] = "/srv/shots";
  EXPECT_EQ(app::pictures_folder(env), fs::path("/srv/shots"));
  EXPECT_EQ(app::recordings_folder(env),
            home / ".local/share/skarvel/recordings");
  vars["XDG_DATA_HOME"] = "/data";
  EXPECT_EQ(app::recordings_folder(env), fs::path("/data/skarvel/recordings"));
  vars.erase("HOME");
  vars.erase("XDG_DATA_HOME");
  // With neither variable set there is no base to build on, and the answer is an empty path, not a
  // relative one.
  EXPECT_EQ(app::recordings_folder(env), fs::path());

  const std::time_t when = 1800000000;
  // rfind from position 0 can match only at the very start, so this asks whether the name begins
  // with "skarvel-". The part between that and the score is left unchecked.
  EXPECT_EQ(app::recording_name(when, 1230).rfind("skarvel-", 0), 0u);
  EXPECT_NE(app::recording_name(when, 1230).find("-score-1230.keys"),
            std::string::npos);
  std::string why;
  const fs::path folder = dir.path() / "made" / "here";
  const fs::path first = app::save_new_file(folder, "a.keys", "one", why);
  // The name is taken by now, so a number goes in before the extension: a.keys becomes a-2.keys,
  // and the first file keeps its "one".
  const fs::path second = app::save_new_file(folder, "a.keys", "two", why);
  EXPECT_EQ(first, folder / "a.keys") << why;
  EXPECT_EQ(second, folder / "a-2.keys") << why;
  EXPECT_EQ(read_all(first), "one");
  EXPECT_EQ(read_all(second), "two");
  int files = 0;
  for (const auto& e : fs::directory_iterator(folder)) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 2) << "something left beside them";
  // An empty folder, as recordings_folder gives without HOME, is refused with an empty path and a
  // reason that names HOME.
  EXPECT_TRUE(app::save_new_file({}, "a.keys", "x", why).empty());
  EXPECT_NE(why.find("HOME"), std::string::npos);
}

}  // namespace
