// The game as installed: the install rules put the binary, the data, the
// desktop entry, icons, metainfo, manual page and documents under any
// prefix, the desktop tools accept what they check, the installed game
// started from "/" finds its data and plays in a window, and the Debian
// package holds the same tree with its dependencies found from the binary.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/x11_session.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::seconds;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

const char* const kDataFiles[] = {"sprites2.bmp", "numbers.bmp", "fire.wav",
                                  "bomb.wav",     "hit.wav",     "hit_obj.wav",
                                  "dead.wav",     "rocket.wav",  "scape.txt"};
const int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

// Every file the install puts under the prefix.
std::set<std::string> expected_tree() {
  std::set<std::string> files = {
      "games/skarvel",
      "share/applications/skarvel.desktop",
      "share/metainfo/org.skarvel2002.skarvel.metainfo.xml",
      "share/man/man6/skarvel.6.gz",
      "share/doc/skarvel/README.md",
      "share/doc/skarvel/LICENSE",
      "share/doc/skarvel/copyright",
      "share/doc/skarvel/changelog.gz",
      "share/doc/skarvel/skarvel.conf.example",
      "share/doc/skarvel/docs/screenshot.png",
      "share/doc/skarvel/docs/map.png",
      "share/doc/skarvel/docs/hall-of-fame.png",
  };
  for (const char* f : kDataFiles)
    files.insert(std::string("share/skarvel/") + f);
  for (int s : kIconSizes) {
    const std::string n = std::to_string(s);
    files.insert("share/icons/hicolor/" + n + "x" + n + "/apps/skarvel.png");
  }
  return files;
}

// What the board server adds, where this build has it: its program, and
// the browser page it serves when the page was built.
std::set<std::string> board_tree() {
  std::set<std::string> files;
  if (!fs::exists(fs::path(SKARVEL_BINARY_DIR) / "skarvel-board")) return files;
  files.insert("bin/skarvel-board");
  files.insert("share/man/man1/skarvel-board.1.gz");
  files.insert("share/doc/skarvel-board/copyright");
  files.insert("share/doc/skarvel-board/changelog.gz");
  const fs::path web = fs::path(SKARVEL_SOURCE_DIR) / "build" / "web";
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(web, ec)) {
    if (!e.is_directory()) {
      files.insert("share/skarvel/web/" + fs::relative(e.path(), web).string());
    }
  }
  return files;
}

std::set<std::string> files_under(const fs::path& root) {
  std::set<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_directory()) files.insert(fs::relative(e.path(), root).string());
  }
  return files;
}

class Installed : public ::testing::Test {
 protected:
  void SetUp() override {
    // A prefix with a blank in it, far from the build and the sources.
    root_ = fs::temp_directory_path() /
            ("skarvel install " + std::to_string(getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    prefix_ = root_ / "opt" / "skarvel";
    const std::string cmake = x11::find_program("cmake");
    ASSERT_FALSE(cmake.empty());
    ASSERT_TRUE(x11::output_of(
        {cmake, "--install", SKARVEL_BINARY_DIR, "--prefix", prefix_.string()},
        seconds(120)))
        << "cmake --install failed";
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  fs::path root_, prefix_;
};

TEST_F(Installed, TheTreeUnderAnyPrefix) {
  std::set<std::string> all = expected_tree();
  all.merge(board_tree());
  EXPECT_EQ(files_under(prefix_), all);
  const fs::path source(SKARVEL_SOURCE_DIR);
  for (const char* f : kDataFiles) {
    EXPECT_EQ(slurp(prefix_ / "share/skarvel" / f), slurp(source / "data" / f))
        << f;
  }
  for (int s : kIconSizes) {
    const std::string n = std::to_string(s);
    EXPECT_EQ(slurp(prefix_ / ("share/icons/hicolor/" + n + "x" + n +
                               "/apps/skarvel.png")),
              slurp(source / "data/icons" / ("skarvel-" + n + ".png")));
  }
  EXPECT_EQ(access((prefix_ / "games/skarvel").c_str(), X_OK), 0);

  // The desktop's own checkers, where installed.
  const std::string dfv = x11::find_program("desktop-file-validate");
  if (!dfv.empty()) {
    auto said = x11::output_of(
        {dfv, (prefix_ / "share/applications/skarvel.desktop").string()});
    EXPECT_TRUE(said && said->empty()) << "desktop-file-validate refused it";
  }
  const std::string as = x11::find_program("appstreamcli");
  if (!as.empty()) {
    // Not a word, not even a pedantic one.
    auto said = x11::output_of(
        {as, "validate-tree", "--pedantic", "--no-net", prefix_.string()},
        seconds(60));
    ASSERT_TRUE(said) << "appstreamcli refused the metainfo";
    EXPECT_EQ(*said, "✔ Validation was successful.\n");
  }
  const std::string man = x11::find_program("man");
  if (!man.empty()) {
    auto page =
        x11::output_of({man, "-l", "-P", "cat",
                        (prefix_ / "share/man/man6/skarvel.6.gz").string()});
    ASSERT_TRUE(page);
    EXPECT_NE(page->find("--reduce-flashing"), std::string::npos);
    EXPECT_NE(page->find("hall-of-fame"), std::string::npos);
  }
}

// Started from "/" with no settings and no SKARVEL_DATA, the installed game
// finds the data beside it: the title picture shows, no file is missing,
// Return starts a game on the real landscape, and closing ends it.
TEST_F(Installed, StartedFromTheRootItPlays) {
  const std::string missing = x11::XSession::missing_tools();
  if (!missing.empty()) GTEST_SKIP() << missing;
  x11::XSession x;
  ASSERT_TRUE(x.ok());
  std::vector<std::string> env = x.game_environment();
  fs::create_directories(root_ / "home");
  env.push_back("HOME=" + (root_ / "home").string());
  env.push_back("XDG_CONFIG_HOME=" + (root_ / "home/config").string());
  env.push_back("XDG_DATA_HOME=" + (root_ / "home/data").string());
  env.push_back("SKARVEL_DATA=");
  const fs::path log = root_ / "game.log";
  x11::Process game;
  ASSERT_TRUE(game.start({(prefix_ / "games/skarvel").string()}, "/", env,
                         log.string()));
  const std::string window =
      x.wait_for_window("^Skarvel 2002$", seconds(60), &game);
  ASSERT_FALSE(window.empty()) << slurp(log);

  auto surface_when = [&](auto ready) -> std::optional<x11::Picture> {
    const auto until = x11::Clock::now() + seconds(30);
    while (x11::Clock::now() < until && game.running()) {
      if (auto shot = x.screenshot(window)) {
        const x11::SurfaceView view = x11::SurfaceView::of(*shot);
        if (view.factor > 0) {
          x11::Picture s = view.surface(*shot);
          if (ready(s)) return s;
        }
      }
      std::this_thread::sleep_for(milliseconds(50));
    }
    return std::nullopt;
  };
  // The red band of the title picture: no error box stopped the start-up.
  EXPECT_TRUE(surface_when([](const x11::Picture& s) {
    return s.at(332, 26) == 0xFF0000u;
  })) << slurp(log);
  // One window of that name: no error box beside it.
  auto windows =
      x.xdotool({"search", "--onlyvisible", "--name", "^Skarvel 2002$"});
  ASSERT_TRUE(windows);
  EXPECT_EQ(std::count(windows->begin(), windows->end(), '\n'), 1) << *windows;
  ASSERT_TRUE(x.xdotool({"mousemove", "--window", window, "10", "10"}));
  ASSERT_TRUE(x.tap("Return"));
  // The fuel gauge's green bar and ground in the stage-1 colour: the
  // landscape was read.
  EXPECT_TRUE(surface_when([](const x11::Picture& s) {
    int ground = 0;
    for (int px = 0; px < 640; ++px) ground += s.at(px, 505) == 0xFF00FFu;
    return s.at(60, 44) == 0x00FF00u && ground > 100;
  })) << slurp(log);
  ASSERT_TRUE(x.request_close(window));
  auto status = game.wait_for(seconds(20));
  ASSERT_TRUE(status);
  ASSERT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  EXPECT_EQ(slurp(log).find("lacks"), std::string::npos) << slurp(log);
}

// The Debian packages of this build: the game's tree under /usr, and the
// libraries it needs found from the binary; the board server in a package
// of its own, so that the game needs none of the board's libraries.
TEST_F(Installed, TheDebianPackageHoldsTheTree) {
  const std::string cpack = x11::find_program("cpack");
  const std::string dpkg_deb = x11::find_program("dpkg-deb");
  if (cpack.empty() || dpkg_deb.empty() ||
      x11::find_program("dpkg-shlibdeps").empty()) {
    GTEST_SKIP() << "cpack or the dpkg tools are not installed";
  }
  const fs::path out = root_ / "package";
  ASSERT_TRUE(
      x11::output_of({cpack, "--config",
                      std::string(SKARVEL_BINARY_DIR) + "/CPackConfig.cmake",
                      "-B", out.string()},
                     seconds(300)))
      << "cpack failed";
  fs::path deb, board_deb;
  std::set<std::string> made;
  for (const auto& e : fs::directory_iterator(out)) {
    if (e.path().extension() != ".deb") continue;
    const std::string name = e.path().filename().string();
    made.insert(name);
    if (name.rfind("skarvel_", 0) == 0) deb = e.path();
    if (name.rfind("skarvel-board_", 0) == 0) board_deb = e.path();
  }
  ASSERT_FALSE(deb.empty()) << "no package of the game made";
  const std::set<std::string> board_files = board_tree();
  EXPECT_EQ(made.size(), board_files.empty() ? 1u : 2u);

  auto contents = [&](const fs::path& package) {
    std::set<std::string> files;
    auto listing = x11::output_of({dpkg_deb, "--contents", package.string()});
    EXPECT_TRUE(listing);
    std::istringstream lines(listing.value_or(""));
    std::string line;
    while (std::getline(lines, line)) {
      const std::size_t at = line.find(" ./usr/");
      if (at != std::string::npos && line[0] != 'd') {
        files.insert(line.substr(at + 7));
      }
    }
    std::cout << listing.value_or("");
    return files;
  };
  EXPECT_EQ(contents(deb), expected_tree());
  if (!board_files.empty()) {
    ASSERT_FALSE(board_deb.empty()) << "no package of the board made";
    EXPECT_EQ(contents(board_deb), board_files);
    auto needs =
        x11::output_of({dpkg_deb, "--field", board_deb.string(), "Depends"});
    ASSERT_TRUE(needs);
    // The game's data, and the libraries of the board itself.
    EXPECT_NE(needs->find("skarvel (= "), std::string::npos) << *needs;
    EXPECT_NE(needs->find("libsqlite3"), std::string::npos) << *needs;
    EXPECT_NE(needs->find("libpq"), std::string::npos) << *needs;
  }

  auto depends = x11::output_of({dpkg_deb, "--field", deb.string(), "Depends"});
  ASSERT_TRUE(depends);
  EXPECT_NE(depends->find("libsdl2-2.0-0"), std::string::npos) << *depends;
  // Text is drawn with the font built into the program.
  EXPECT_EQ(depends->find("libsdl2-ttf"), std::string::npos) << *depends;
  EXPECT_EQ(depends->find("fontconfig"), std::string::npos) << *depends;
  EXPECT_NE(depends->find("libc6"), std::string::npos);
  // Nothing of the board's.
  EXPECT_EQ(depends->find("sqlite"), std::string::npos) << *depends;
  EXPECT_EQ(depends->find("libpq"), std::string::npos) << *depends;
  auto section = x11::output_of({dpkg_deb, "--field", deb.string(), "Section"});
  EXPECT_EQ(section.value_or(""), "games\n");
  auto maintainer =
      x11::output_of({dpkg_deb, "--field", deb.string(), "Maintainer"});
  EXPECT_EQ(maintainer.value_or("").find("localhost"), std::string::npos);

  // Debian's package checker finds no error and no warning (its notes, the
  // "I:" lines, are allowed).
  const std::string lintian = x11::find_program("lintian");
  if (lintian.empty()) {
    std::cout << "lintian is not installed: the package is not checked\n";
    return;
  }
  std::vector<std::string> checked = {lintian, "--no-cfg", "--fail-on", "none",
                                      deb.string()};
  if (!board_deb.empty()) checked.push_back(board_deb.string());
  auto report = x11::output_of(checked, seconds(300));
  ASSERT_TRUE(report) << "lintian did not run";
  std::istringstream said(*report);
  std::string complaints, line;
  while (std::getline(said, line)) {
    if (line.rfind("E: ", 0) == 0 || line.rfind("W: ", 0) == 0) {
      complaints += line + "\n";
    }
  }
  EXPECT_EQ(complaints, "") << *report;
}

}  // namespace
