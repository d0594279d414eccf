// The game's command line: what each option sets, what is refused, and what
// --help, --version and a bad option print and return, in-process and from
// the built program.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "app/arguments.h"
#include "app/command_line.h"
#include "game/stages.h"
#include "tests/support/x11_session.h"

namespace {

using app::CommandLine;

// One row of the accepted table: the arguments without the program's name, and the whole
// CommandLine they must give, so an option that also changed some other compared field would fail
// its row.
struct Accepted {
  std::vector<std::string> args;
  CommandLine expected;
};

// Starts from a default CommandLine, so a row states only the fields that differ from it. The
// parameter is a plain function pointer, which the rows' lambdas convert to because they capture
// nothing.
CommandLine with(void (*set)(CommandLine&)) {
  CommandLine c;
  set(c);
  return c;
}

// Compares field by field, taking five of the window options as a tuple. The window's keys are not
// among them; OverridesOnlyWhatItNames checks those itself. A new option has to be added here, or
// the accepted table will not notice its value.
bool same(const CommandLine& a, const CommandLine& b) {
  auto options = [](const host::WindowOptions& w) {
    return std::tuple(w.fullscreen, w.scale, w.fit, w.mute, w.reduce_flashing);
  };
  return a.data_dir == b.data_dir && options(a.window) == options(b.window) &&
         a.record_file == b.record_file && a.replay_file == b.replay_file &&
         a.help == b.help && a.version == b.version;
}

TEST(CommandLine, AcceptedArguments) {
  const Accepted cases[] = {
      {{}, CommandLine{}},
      {{"--data", "/opt/x"},
       with([](CommandLine& c) { c.data_dir = "/opt/x"; })},
      {{"--data=/opt/y"}, with([](CommandLine& c) { c.data_dir = "/opt/y"; })},
      {{"--fullscreen"},
       with([](CommandLine& c) { c.window.fullscreen = true; })},
      {{"--scale", "3"}, with([](CommandLine& c) { c.window.scale = 3; })},
      {{"--scale=16"}, with([](CommandLine& c) { c.window.scale = 16; })},
      // --scale takes what the setting takes, read by the same reader.
      {{"--scale", "fit"}, with([](CommandLine& c) { c.window.fit = true; })},
      {{"--scale=AUTO"}, CommandLine{}},
      {{"--fit"}, with([](CommandLine& c) { c.window.fit = true; })},
      {{"--mute", "--reduce-flashing"}, with([](CommandLine& c) {
         c.window.mute = true;
         c.window.reduce_flashing = true;
       })},
      {{"--record", "game.keys"},
       with([](CommandLine& c) { c.record_file = "game.keys"; })},
      {{"--replay", "old.keys", "--windowed"},
       with([](CommandLine& c) { c.replay_file = "old.keys"; })},
      {{"--help"}, with([](CommandLine& c) { c.help = true; })},
      {{"--version", "--mute"}, with([](CommandLine& c) {
         c.version = true;
         c.window.mute = true;
       })},
      // A value that looks like an option is still the value.
      {{"--data", "--fit"}, with([](CommandLine& c) { c.data_dir = "--fit"; })},
  };
  for (const Accepted& k : cases) {
    SCOPED_TRACE(::testing::PrintToString(k.args));
    CommandLine got;
    std::string error;
    ASSERT_TRUE(app::parse_command_line(k.args, got, error)) << error;
    EXPECT_TRUE(same(got, k.expected));
  }
}

TEST(CommandLine, RefusedArguments) {
  const std::vector<std::string> cases[] = {
      {"--bogus"},
      {"-h"},
      {"data"},
      {"--data"},
      {"--data="},
      {"--record"},
      {"--scale"},
      {"--scale", "0"},
      {"--scale", "17"},
      {"--scale", "2x"},
      {"--scale", "-1"},
      {"--mute=yes"},
      {"--fullscreen", "--windowed"},
      {"--scale", "2", "--fit"},
      {"--record", "a", "--replay", "b"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    CommandLine got;
    std::string error;
    EXPECT_FALSE(app::parse_command_line(args, got, error));
    EXPECT_FALSE(error.empty());
  }
  // A value the setting refuses is said in the setting's words.
  CommandLine got;
  std::string error;
  EXPECT_FALSE(app::parse_command_line({"--scale", "2x"}, got, error));
  EXPECT_EQ(error,
            "--scale takes auto, fit or a whole number from 1 to 16, not '2x'");
}

// The settings file's choices stand where the command line is silent and
// give way where it speaks.
TEST(CommandLine, OverridesOnlyWhatItNames) {
  // Plays the part of the settings already read: the parser then works on this same object instead
  // of a default one.
  CommandLine c;
  c.window.fullscreen = true;
  c.window.scale = 2;
  c.window.mute = true;
  c.window.keys[0] = {"Up"};
  std::string error;
  ASSERT_TRUE(app::parse_command_line({"--windowed", "--fit"}, c, error));
  EXPECT_FALSE(c.window.fullscreen);
  EXPECT_TRUE(c.window.fit);
  // --fit replaces the settings' way of scaling, so the scale of 2 goes back to 0 and does not
  // stand beside it. Mute and the keys were not named and keep their values.
  EXPECT_EQ(c.window.scale, 0);
  EXPECT_TRUE(c.window.mute);
  EXPECT_EQ(c.window.keys[0], std::vector<std::string>{"Up"});
}

TEST(CommandLine, HelpVersionAndBadOptionInProcess) {
  struct Case {
    std::vector<std::string> args;
    // The status to end the program with, or nullopt when the command line asks for nothing but to
    // go on and start the game, as with --mute alone.
    std::optional<int> code;
    // Text that must occur in each stream. An empty string means that nothing at all may be
    // written there.
    std::string out_has, err_has;
    bool french = false;  // the keys as a French layout prints them
  };
  const Case cases[] = {
      {{"--help"},
       0,
       "\n  A                 up\n  Z                 down\n",
       ""},
      {{"--help"},
       0,
       "\n  Q                 up\n  W                 down\n",
       "",
       true},
      {{"--help"}, 0, "\n  ), =              volume down and up\n", "", true},
      {{"--version"}, 0, "Skarvel 2002 ", ""},
      {{"--nonsense"}, 2, "", "usage: skarvel"},
      {{"--mute"}, std::nullopt, "", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::PrintToString(k.args));
    CommandLine c;
    std::ostringstream out, err;
    // Left empty unless the row is French; the help then lists A and Z for up and down. With the
    // French names it lists Q and W, and the volume line reads "), =" because only the quieter key
    // is replaced.
    std::function<host::KeyNames()> names;
    if (k.french) {
      names = [] {
        host::KeyNames n;
        n.action[0] = "Q";
        n.action[1] = "W";
        n.quieter = ")";
        return n;
      };
    }
    EXPECT_EQ(app::handle_command_line(k.args, c, out, err, names), k.code);
    EXPECT_NE(out.str().find(k.out_has), std::string::npos) << out.str();
    EXPECT_NE(err.str().find(k.err_has), std::string::npos) << err.str();
    // Searching for an empty string succeeds in any text, so the search above proves nothing for
    // these rows and silence needs its own check.
    if (k.out_has.empty()) {
      EXPECT_EQ(out.str(), "");
    }
    if (k.err_has.empty()) {
      EXPECT_EQ(err.str(), "");
    }
  }
  EXPECT_NE(app::help_text().find("--reduce-flashing"), std::string::npos);
  EXPECT_EQ(app::version_text().rfind("Skarvel 2002 ", 0), 0u);
}

// The built program answers --help and --version without a display, and a
// bad option ends it with status 2 before any window opens.
TEST(CommandLine, TheProgramAnswersWithoutAWindow) {
  const std::string game = std::string(SKARVEL_BINARY_DIR) + "/skarvel";
  auto help = x11::output_of({game, "--help"});
  ASSERT_TRUE(help);
  EXPECT_EQ(*help, app::help_text());
  auto version = x11::output_of({game, "--version"});
  ASSERT_TRUE(version);
  EXPECT_EQ(*version, app::version_text());

  // What ends the program before any window: the status and what standard
  // error says.
  struct Ending {
    std::vector<std::string> args;
    int status;
    std::vector<std::string> said;
  };
  // A data folder of its own, the settings and a kept table where the
  // environment puts them, and files of every kind to record to or replay.
  namespace fs = std::filesystem;
  const fs::path tree = fs::path(::testing::TempDir()) /
                        ("skarvel-endings-" + std::to_string(getpid()));
  fs::remove_all(tree);
  fs::create_directories(tree / "data");
  fs::create_directories(tree / "config" / "skarvel");
  fs::create_directories(tree / "share" / "skarvel");
  std::string landscape;
  for (int k = 0; k < game::kRowsTheStagesUse; ++k) landscape += "0 0 0 0\r\n";
  std::ofstream(tree / "data" / "scape.txt") << landscape;
  std::ofstream(tree / "config" / "skarvel" / "skarvel.conf") << "mute = yes\n";
  std::ofstream(tree / "share" / "skarvel" / "hall-of-fame") << "kept\n";
  ASSERT_EQ(mkfifo((tree / "fifo").c_str(), 0644), 0);
  std::ofstream(tree / "big.keys") << "1 A\n";
  fs::resize_file(tree / "big.keys", std::uintmax_t{100} << 20);
  const std::string data = (tree / "data").string();
  const std::vector<std::string> env = {
      "DISPLAY=", "XDG_CONFIG_HOME=" + (tree / "config").string(),
      "XDG_DATA_HOME=" + (tree / "share").string()};

  const Ending endings[] = {
      {{"--frobnicate"}, 2, {"'--frobnicate'", app::kUsage}},
      {{"--data", "/no/such/folder"}, 2, {"/no/such/folder", "--data"}},
      // Recording over a file the game reads, or over anything but a file.
      {{"--data", data, "--record", data + "/scape.txt"},
       2,
       {"will not record to", "it is the data file scape.txt in use"}},
      {{"--data", data, "--record", data + "/../data/./scape.txt"},
       2,
       {"it is the data file scape.txt in use"}},
      {{"--data", data, "--record",
        (tree / "config" / "skarvel" / "skarvel.conf").string()},
       2,
       {"it is the settings file"}},
      {{"--data", data, "--record",
        (tree / "share" / "skarvel" / "hall-of-fame").string()},
       2,
       {"it is the kept hall of fame"}},
      {{"--data", data, "--record", "/dev/null"},
       2,
       {"it is not a regular file"}},
      {{"--data", data, "--record", (tree / "fifo").string()},
       2,
       {"it is not a regular file"}},
      {{"--data", data, "--record", tree.string()}, 2, {"it is a folder"}},
      // Replays that cannot be read say why, without waiting or reading on.
      {{"--data", SKARVEL_DATA_DIR, "--replay", "/no/such/game.keys"},
       1,
       {"cannot read the recording /no/such/game.keys: No such file"}},
      {{"--data", SKARVEL_DATA_DIR, "--replay", "/dev/zero"},
       1,
       {"cannot read the recording /dev/zero: it is not a regular file"}},
      {{"--data", SKARVEL_DATA_DIR, "--replay", (tree / "fifo").string()},
       1,
       {"it is not a regular file"}},
      {{"--data", SKARVEL_DATA_DIR, "--replay", (tree / "big.keys").string()},
       1,
       {"it is bigger than 64 MiB"}},
      {{"--data", SKARVEL_DATA_DIR, "--replay", SKARVEL_DATA_DIR},
       1,
       {"cannot read the recording " SKARVEL_DATA_DIR}},
      {{"--data", SKARVEL_DATA_DIR, "--replay", SKARVEL_DATA_DIR "/scape.txt"},
       1,
       {"is not a recorded game: line 1"}},
  };
  for (const Ending& e : endings) {
    SCOPED_TRACE(::testing::PrintToString(e.args));
    const std::string log = ::testing::TempDir() + "skarvel_ending-" +
                            std::to_string(getpid()) + ".log";
    std::vector<std::string> argv = {game};
    argv.insert(argv.end(), e.args.begin(), e.args.end());
    x11::Process p;
    ASSERT_TRUE(p.start(argv, "", env, log));
    auto status = p.wait_for(std::chrono::milliseconds(10000));
    ASSERT_TRUE(status);
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), e.status);
    std::ifstream in(log);
    std::string said((std::istreambuf_iterator<char>(in)),
                     std::istreambuf_iterator<char>());
    for (const std::string& part : e.said) {
      EXPECT_NE(said.find(part), std::string::npos) << said;
    }
  }
  // Nothing was written over.
  std::ifstream in(tree / "data" / "scape.txt", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), landscape);
  EXPECT_EQ(fs::file_size(tree / "share" / "skarvel" / "hall-of-fame"), 5u);
  EXPECT_EQ(fs::file_size(tree / "config" / "skarvel" / "skarvel.conf"), 11u);
  EXPECT_TRUE(fs::is_fifo(tree / "fifo"));
  fs::remove_all(tree);
}

// The reader every program takes its options through: "--name=value" and
// "--name value" alike, a value that looks like an option still a value, a
// number read whole or not at all, and what is left without a value.
TEST(ArgumentReader, OneFormForEveryProgram) {
  app::ArgumentReader r(
      {"--frames=12", "--data", "--fit", "plain", "--n", "7x", "--last"});
  ASSERT_TRUE(r.next());
  EXPECT_EQ(r.option(), "--frames");
  EXPECT_TRUE(r.has_inline_value());
  EXPECT_EQ(r.count(1, 100), 12);
  ASSERT_TRUE(r.next());
  EXPECT_FALSE(r.has_inline_value());
  EXPECT_EQ(r.value(), "--fit");
  ASSERT_TRUE(r.next());
  EXPECT_EQ(r.option(), "plain");
  ASSERT_TRUE(r.next());
  EXPECT_EQ(r.count(1, 100), std::nullopt) << "7x is no number";
  ASSERT_TRUE(r.next());
  EXPECT_EQ(r.argument(), "--last");
  EXPECT_EQ(r.value(), std::nullopt);
  EXPECT_FALSE(r.next());
  app::ArgumentReader bounds({"--n=0", "--n=101", "--n=100"});
  for (const std::optional<std::int64_t> want :
       {std::optional<std::int64_t>{}, std::optional<std::int64_t>{},
        std::optional<std::int64_t>{100}}) {
    ASSERT_TRUE(bounds.next());
    EXPECT_EQ(bounds.count(1, 100), want) << bounds.argument();
  }
}

}  // namespace
