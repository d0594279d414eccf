// Before the window opens: which data folder is chosen and entered, what is
// said when files are missing, how the settings file and the command line
// combine, and the settings file's own rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/data_folder.h"
#include "app/launch.h"
#include "app/settings.h"
#include "game/data_files.h"
#include "tests/support/fixture.h"

namespace {

namespace fs = std::filesystem;
using support::ScratchDir;

std::string app_lower(std::string s) {
  for (char& c : s)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

void touch(const fs::path& file) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << "x";
}

// A scratch tree: work/ (the working folder), inst/bin (the executable's
// folder) and inst/share/skarvel (its installed data), other/ (a folder
// named by --data or SKARVEL_DATA).
struct Tree {
  ScratchDir dir;
  fs::path work = dir.path() / "work";
  fs::path bin = dir.path() / "inst" / "bin";
  fs::path installed = dir.path() / "inst" / "share" / "skarvel";
  fs::path other = dir.path() / "other";
  Tree() {
    for (const fs::path& p : {work, bin, installed, other}) {
      fs::create_directories(p);
    }
  }
};

TEST(DataFolder, ChosenInTheDescribedOrder) {
  struct Case {
    const char* what;
    bool arg, env, work_file, installed_file;
    int in_data;         // of the nine files in work/data
    const char* chosen;  // work, work/data, installed, other
    const char* how;
  };
  const Case cases[] = {
      {"--data first", true, true, true, true, 9, "other", "--data"},
      {"then SKARVEL_DATA", false, true, true, true, 9, "other",
       "SKARVEL_DATA"},
      {"then a working folder with a file", false, false, true, true, 9, "work",
       "the working folder"},
      {"then data/ in the working folder with all nine", false, false, false,
       true, 9, "work/data", "data/ in the working folder"},
      {"then the installed folder", false, false, false, true, 8, "installed",
       "the installed data folder"},
      {"else the working folder", false, false, false, false, 8, "work",
       "the working folder, as no data folder was found"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Tree t;
    if (k.work_file) touch(t.work / "rocket.wav");
    if (k.installed_file) touch(t.installed / "scape.txt");
    for (int f = 0; f < k.in_data; ++f)
      touch(t.work / "data" / game::kDataFiles[f]);
    const app::DataFolder got =
        app::choose_data_folder(k.arg ? t.other.string() : "",
                                k.env ? t.other.string() : "", t.work, t.bin);
    const std::map<std::string, fs::path> where = {
        {"work", t.work},
        {"work/data", t.work / "data"},
        {"installed", t.installed},
        {"other", t.other}};
    EXPECT_EQ(fs::weakly_canonical(got.path),
              fs::weakly_canonical(where.at(k.chosen)));
    EXPECT_EQ(got.how, k.how);
  }
}

// A folder with some files: the program enters it, and standard error
// names the folder and exactly the missing files; a full folder says
// nothing; a folder that is not there is refused.
TEST(DataFolder, EnteredAndWhatIsMissingIsSaid) {
  Tree t;
  touch(t.other / "sprites2.bmp");
  touch(t.other / "scape.txt");
  fs::create_directories(t.other / "fire.wav");  // a folder is no file
  std::ostringstream err;
  ASSERT_TRUE(app::enter_data_folder({t.other, "--data"}, err));
  EXPECT_EQ(fs::current_path(), fs::canonical(t.other));
  EXPECT_EQ(err.str(), "skarvel: the data folder " + t.other.string() +
                           " (--data) lacks numbers.bmp, fire.wav, bomb.wav, "
                           "hit.wav, hit_obj.wav, dead.wav, rocket.wav\n");

  std::ostringstream quiet;
  ASSERT_TRUE(app::enter_data_folder({SKARVEL_DATA_DIR, "--data"}, quiet));
  EXPECT_EQ(quiet.str(), "");

  std::ostringstream refused;
  EXPECT_FALSE(app::enter_data_folder(
      {t.dir.path() / "nowhere", "SKARVEL_DATA"}, refused));
  EXPECT_NE(refused.str().find("nowhere"), std::string::npos);
  EXPECT_NE(refused.str().find("SKARVEL_DATA"), std::string::npos);
}

// The whole start-up before the window, with a made-up environment.
struct Start {
  Tree t;
  std::map<std::string, std::string> vars;
  std::ostringstream out, err;
  app::Launch launch;

  std::optional<int> run(const std::vector<std::string>& args) {
    app::Environment env;
    env.getenv = [this](const char* name) {
      auto it = vars.find(name);
      return it == vars.end() ? std::string() : it->second;
    };
    env.working = t.work;
    env.executable_folder = t.bin;
    return app::prepare_launch(args, env, launch, out, err);
  }
  void settings(const std::string& text) {
    vars["XDG_CONFIG_HOME"] = (t.dir.path() / "config").string();
    fs::create_directories(t.dir.path() / "config" / "skarvel");
    std::ofstream(t.dir.path() / "config" / "skarvel" / "skarvel.conf") << text;
  }
};

TEST(Launch, SettingsThenCommandLineThenTheDataFolder) {
  Start s;
  touch(s.t.installed / "scape.txt");
  s.settings("fullscreen = yes\nscale = 3\nmute = yes\nkeep_scores = yes\n");
  s.vars["XDG_DATA_HOME"] = "/var/scores";
  ASSERT_EQ(s.run({"--windowed"}), std::nullopt);
  const host::WindowOptions& w = s.launch.command_line.window;
  EXPECT_FALSE(w.fullscreen);  // the command line wins
  EXPECT_EQ(w.scale, 3);
  EXPECT_TRUE(w.mute);
  EXPECT_EQ(s.launch.kept_scores, fs::path("/var/scores/skarvel/hall-of-fame"));
  EXPECT_EQ(fs::current_path(), fs::canonical(s.t.installed));
  EXPECT_EQ(s.launch.data.how, "the installed data folder");
  // Eight files are missing there, and standard error says so.
  EXPECT_NE(s.err.str().find(" lacks sprites2.bmp, numbers.bmp"),
            std::string::npos)
      << s.err.str();

  // A recording is named from where the player was, and it begins from the
  // usual table, not the kept one.
  Start r;
  r.settings("keep_scores = yes\n");
  r.vars["XDG_DATA_HOME"] = (r.t.dir.path() / "share").string();
  fs::create_directories(r.t.dir.path() / "share" / "skarvel");
  touch(r.t.dir.path() / "share" / "skarvel" / "hall-of-fame");
  ASSERT_EQ(r.run({"--record", "game.keys"}), std::nullopt);
  EXPECT_EQ(r.launch.command_line.record_file,
            (r.t.work / "game.keys").string());
  EXPECT_EQ(r.launch.kept_scores, fs::path());
  EXPECT_NE(r.err.str().find("the kept one is left as it is"),
            std::string::npos);
}

TEST(Launch, EndsAtOnceWhereItMust) {
  struct Case {
    std::vector<std::string> args;
    const char* env_data;
    std::optional<int> code;
    const char* err_has;
  };
  const Case cases[] = {
      {{"--help"}, nullptr, 0, ""},
      {{"--version"}, nullptr, 0, ""},
      {{"--scale", "x"}, nullptr, 2, "usage: skarvel"},
      {{"--data", "missing-folder"}, nullptr, 2, "missing-folder"},
      {{}, "/no/such/skarvel/data", 1, "/no/such/skarvel/data"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::PrintToString(k.args));
    Start s;
    // A bad settings file does not stand in the way of --help.
    s.settings("scale = lots\n");
    if (k.env_data) s.vars["SKARVEL_DATA"] = k.env_data;
    EXPECT_EQ(s.run(k.args), k.code);
    EXPECT_NE(s.err.str().find(k.err_has), std::string::npos) << s.err.str();
    if (k.code == 0) {
      EXPECT_EQ(s.err.str(), "");
    }
  }
}

TEST(Settings, EveryLineAndEveryMistake) {
  const std::string text =
      "volume = 35  # settings\n"
      "fullscreen = Yes\n"
      "scale = fit   # sharp, to the window\n"
      "mute=on\n"
      "reduce_flashing = 1\n"
      "keep_scores = yes\n"
      "key_up = Up, W\n"
      "key_fire = left ctrl\n"
      "button_bomb = leftshoulder, rightshoulder\n"
      "\n"
      "scale = 40\n"           // line 11: out of range
      "mute = perhaps\n"       // 12
      "volume = 101\n"         // 13: out of range
      "just words\n"           // 14: no '='
      "key_down = Z, Hyper\n"  // 15: unknown key; the whole line is dropped
      "button_fire = \n"       // 16: nothing named
      "key_sideways = A\n";    // 17: no such action
  std::vector<std::string> warnings;
  const app::Settings s = app::parse_settings(text, "my.conf", warnings);
  EXPECT_TRUE(s.window.fullscreen);
  EXPECT_TRUE(s.window.fit);
  EXPECT_EQ(s.window.scale, 0);
  EXPECT_TRUE(s.window.mute);
  EXPECT_TRUE(s.window.reduce_flashing);
  EXPECT_TRUE(s.keep_scores);
  EXPECT_EQ(s.window.volume, 35);
  using Names = std::vector<std::string>;
  EXPECT_EQ(s.window.keys[static_cast<int>(host::Action::kUp)],
            (Names{"Up", "W"}));
  EXPECT_EQ(s.window.keys[static_cast<int>(host::Action::kFire)],
            (Names{"Left Ctrl"}));
  EXPECT_EQ(s.window.keys[static_cast<int>(host::Action::kDown)], Names{});
  EXPECT_EQ(s.window.buttons[static_cast<int>(host::Action::kBomb)],
            (Names{"leftshoulder", "rightshoulder"}));
  EXPECT_EQ(s.window.buttons[static_cast<int>(host::Action::kFire)], Names{});

  ASSERT_EQ(warnings.size(), 7u);
  for (std::size_t k = 0; k < warnings.size(); ++k) {
    EXPECT_EQ(
        warnings[k].rfind("my.conf, line " + std::to_string(11 + k) + ": ", 0),
        0u)
        << warnings[k];
  }
  EXPECT_NE(warnings[2].find("volume takes a whole number from 0 to 100"),
            std::string::npos)
      << warnings[2];
  EXPECT_NE(warnings[4].find("Hyper"), std::string::npos);
  EXPECT_NE(warnings[5].find("button_fire names no button"), std::string::npos)
      << warnings[5];
}

// An editor's byte-order mark is no part of the first line; a setting given
// twice says so and the later line counts; what a warning quotes is short
// and can do nothing to the terminal.
TEST(Settings, MarksTwiceGivenSettingsAndQuotedLines) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> warnings;  // each a part of one warning
    bool fullscreen;
  };
  const std::string esc = "\x1b]0;owned\x07\x1b[2J";
  const Case cases[] = {
      {"a byte-order mark",
       "\xEF\xBB\xBF"
       "fullscreen = yes\n",
       {},
       true},
      {"a mark inside a line",
       "fullscreen = \xEF\xBB\xBFyes\n",
       {"line 1: fullscreen takes yes or no, not '\xEF\xBB\xBFyes'"},
       false},
      {"given twice",
       "fullscreen = yes\nmute = no\nFullscreen = no\n",
       {"line 3: fullscreen is given again (line 1 gave it before); the "
        "later line counts"},
       false},
      {"twice, the second wrong",
       "fullscreen = yes\nfullscreen = maybe\n",
       {"line 2: fullscreen takes yes or no, not 'maybe'"},
       true},
      {"escape codes",
       "fullscreen = " + esc + "\n",
       {"not '\\x1b]0;owned\\x07\\x1b[2J'"},
       false},
      {"escape codes in a volume",
       "volume = \x1b[2J\n",
       {"not '\\x1b[2J'"},
       false},
      {"C1 controls and bytes that are not UTF-8",
       "scale = \xC2\x9B"
       "31m\xFF\xC3\n",
       {"not '\\xc2\\x9b31m\\xff\\xc3'"},
       false},
      {"a long line",
       "just" + std::string(500, 'x') + "\n",
       {"'just" + std::string(76, 'x') + "...' is not 'key = value'"},
       false},
      {"long UTF-8 is cut between characters",
       [] {
         std::string s;
         for (int k = 0; k < 100; ++k) s += "\xC3\xA5";
         return s;
       }() +
           " = 1\n",
       {},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> warnings;
    const app::Settings s = app::parse_settings(c.text, "my.conf", warnings);
    EXPECT_EQ(s.window.fullscreen, c.fullscreen);
    if (std::string(c.name).rfind("long UTF-8", 0) == 0) {
      ASSERT_EQ(warnings.size(), 1u);
      // "unknown setting '" and 80 two-byte characters, then "...".
      const std::string& w = warnings[0];
      const std::size_t from = w.find('\'') + 1;
      EXPECT_EQ(w.substr(from, 160), c.text.substr(0, 160));
      EXPECT_EQ(w.substr(from + 160, 4), "...'");
      continue;
    }
    ASSERT_EQ(warnings.size(), c.warnings.size());
    for (std::size_t k = 0; k < warnings.size(); ++k) {
      EXPECT_NE(warnings[k].find(c.warnings[k]), std::string::npos)
          << warnings[k];
      for (unsigned char b : warnings[k]) {
        EXPECT_TRUE(b >= 0x20 && b != 0x7F) << warnings[k];
      }
    }
  }
}

// Files that are no settings at all: no crash, defaults, and at most one
// warning a line.
TEST(Settings, HostileFilesGiveDefaults) {
  Tree t;
  std::vector<std::string> warnings;
  EXPECT_FALSE(app::read_settings(t.dir.path() / "absent.conf", warnings)
                   .window.fullscreen);
  EXPECT_TRUE(warnings.empty());  // no file is no mistake

  const app::Settings dir = app::read_settings(t.work, warnings);
  EXPECT_TRUE(dir.keep_scores);  // the default
  EXPECT_TRUE(dir.found);        // there is a file: no first start
  EXPECT_EQ(warnings.size(), 1u);

  // A folder on the way that cannot be looked into (here a link to itself,
  // which stops even root) is a file that cannot be read, not an absent one.
  warnings.clear();
  fs::create_directory_symlink("loop", t.dir.path() / "loop");
  EXPECT_FALSE(
      app::read_settings(t.dir.path() / "loop" / "skarvel.conf", warnings)
          .window.fullscreen);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("cannot be read"), std::string::npos)
      << warnings[0];

  std::string junk(5000, '\0');
  for (std::size_t k = 0; k < junk.size(); ++k) {
    junk[k] = static_cast<char>((k * 7919) % 256);
  }
  warnings.clear();
  const app::Settings s = app::parse_settings(junk, "junk", warnings);
  const int lines =
      static_cast<int>(std::count(junk.begin(), junk.end(), '\n')) + 1;
  EXPECT_LE(static_cast<int>(warnings.size()), lines);
  EXPECT_TRUE(s.keep_scores);
}

TEST(Settings, PathFollowsTheBaseDirectoryRules) {
  struct Case {
    const char* config;
    const char* home;
    const char* path;
  };
  const Case cases[] = {
      {"/cfg", "/home/p", "/cfg/skarvel/skarvel.conf"},
      {"", "/home/p", "/home/p/.config/skarvel/skarvel.conf"},
      {"relative", "/home/p", "/home/p/.config/skarvel/skarvel.conf"},
      {"", "", ""},
  };
  for (const Case& k : cases) {
    auto env = [&](const char* name) {
      return std::string(std::string(name) == "HOME" ? k.home : k.config);
    };
    EXPECT_EQ(app::settings_path(env), fs::path(k.path)) << k.config;
  }
}

// Names are matched without regard to case and handed on in the window's
// own spelling (SDL's names for key positions and controller buttons).
TEST(Settings, NamesInTheWindowsSpelling) {
  const std::pair<const char*, const char*> keys[] = {
      {"a", "A"},
      {"space", "Space"},
      {"LEFT SHIFT", "Left Shift"},
      {"keypad 8", "Keypad 8"},
      {"f11", "F11"},
      {"right gui", "Right GUI"},
      {"\\", "\\"},
      {"pagedown", "PageDown"},
  };
  for (const auto& [given, spelt] : keys) {
    std::string canonical;
    ASSERT_TRUE(app::known_key_name(given, canonical)) << given;
    EXPECT_EQ(canonical, spelt);
  }
  for (const char* b : {"a", "B", "start", "DPUP", "leftshoulder", "guide"}) {
    std::string canonical;
    ASSERT_TRUE(app::known_button_name(b, canonical)) << b;
    EXPECT_EQ(canonical, app_lower(b));
  }
  std::string unused;
  EXPECT_FALSE(app::known_key_name("Hyper", unused));
  EXPECT_FALSE(app::known_key_name("", unused));
  EXPECT_FALSE(app::known_button_name("trigger", unused));
}

// The example installed with the documentation lists every setting there
// is, in order, each with its default, and is itself a valid settings file
// with the '#' taken off.
TEST(Settings, TheExampleFileListsEverySettingWithItsDefault) {
  std::ifstream in(fs::path(SKARVEL_SOURCE_DIR) / "docs/skarvel.conf.example");
  ASSERT_TRUE(in);
  std::string line, uncommented;
  std::vector<std::string> listed;
  while (std::getline(in, line)) {
    if (line.size() > 1 && line[0] == '#' && line[1] != ' ') {
      uncommented += line.substr(1) + "\n";
      listed.push_back(line.substr(1));
    }
  }
  std::vector<std::string> table;
  for (const app::SettingInfo& setting : app::setting_table()) {
    table.push_back(std::string(setting.name) + " = " + setting.default_value);
  }
  EXPECT_EQ(listed, table);
  std::vector<std::string> warnings;
  const app::Settings s = app::parse_settings(uncommented, "example", warnings);
  EXPECT_TRUE(warnings.empty()) << warnings.front();
  EXPECT_EQ(s.window.keys[static_cast<int>(host::Action::kForwards)],
            (std::vector<std::string>{"Left Shift", "Right Shift"}));
}

// The defaults the table writes are the settings' own: each read alone
// leaves the setting as it was (keys and buttons aside: their defaults are
// the window's own bindings, which an empty list stands for).
TEST(Settings, TheTablesDefaultsAreTheDefaults) {
  const app::Settings fresh;
  for (const app::SettingInfo& setting : app::setting_table()) {
    if (setting.kind == app::SettingKind::kKeys ||
        setting.kind == app::SettingKind::kButtons) {
      continue;
    }
    SCOPED_TRACE(setting.name);
    std::vector<std::string> warnings;
    app::Settings read = app::parse_settings(
        std::string(setting.name) + " = " + setting.default_value, "table",
        warnings);
    EXPECT_TRUE(warnings.empty());
    const host::WindowOptions& a = read.window;
    const host::WindowOptions& b = fresh.window;
    EXPECT_EQ(a.fullscreen, b.fullscreen);
    EXPECT_EQ(a.scale, b.scale);
    EXPECT_EQ(a.fit, b.fit);
    EXPECT_EQ(a.mute, b.mute);
    EXPECT_EQ(a.volume, b.volume);
    EXPECT_EQ(a.reduce_flashing, b.reduce_flashing);
    EXPECT_EQ(read.keep_scores, fresh.keep_scores);
  }
}

// --help lists every setting of the table, with what it takes.
TEST(Settings, HelpListsEverySetting) {
  const std::string help = app::help_text();
  for (const app::SettingInfo& setting : app::setting_table()) {
    SCOPED_TRACE(setting.name);
    const std::size_t at = help.find("\n  " + std::string(setting.name) + " ");
    ASSERT_NE(at, std::string::npos) << help;
    const std::string line = help.substr(at + 1, help.find('\n', at + 1) - at);
    EXPECT_NE(line.find(app::setting_values(setting.kind)), std::string::npos)
        << line;
    EXPECT_NE(line.find(std::string("(default ") + setting.default_value + ")"),
              std::string::npos)
        << line;
  }
}

}  // namespace
