// The landscape reader: the parse rules of "scape.txt", the errors and what
// a load leaves behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "game/stages.h"
#include "platform/errors.h"
#include "tests/support/fixture.h"

namespace {

using support::Game;
using support::Row;

constexpr std::int32_t kOld = 99;  // what the rows held before the load

// Fills the rows a case looks at with kOld and the ship state with values a
// load must replace.
void dirty(game::TForm1& f) {
  for (int k : {1, 2, 3, 4, 5, 15001, 15002, 20001}) {
    f.ground[k] = f.roof[k] = f.obj_code[k] = f.obj_height[k] = kOld;
  }
  f.ship_x = 7;
  f.ship_y = 8;
  f.fire_held = 1;
  f.bomb_held = 1;
  f.controls_on = 0;
}

Row row(const game::TForm1& f, int k) {
  return Row{f.ground[k], f.roof[k], f.obj_code[k], f.obj_height[k]};
}

// Loads and returns the error message, "" for none.
std::string load(Game& g) {
  try {
    g.f().load_landscape();
  } catch (const platform::EPlatformError& e) {
    return e.what();
  }
  return "";
}

void expect_ship_reset(const game::TForm1& f) {
  EXPECT_EQ(f.ship_x, 50);
  EXPECT_EQ(f.ship_y, 300);
  EXPECT_EQ(f.fire_held, 0);
  EXPECT_EQ(f.bomb_held, 0);
  EXPECT_EQ(f.controls_on, 1);
}

struct Case {
  const char* name;
  std::string bytes;
  std::string error;      // "" when the load succeeds
  std::vector<Row> rows;  // expected rows 1, 2, 3 ...
  // The bytes are the whole file; else rows of zeros follow them, so that
  // the file holds the rows the stages use.
  bool whole = false;
};

// `count` lines of `line`.
std::string lines_of(int count, const std::string& line) {
  std::string s;
  for (int k = 0; k < count; ++k) s += line;
  return s;
}

const std::string kZeroRows = lines_of(game::kRowsTheStagesUse, "0 0 0 0\r\n");

// The box's text for a file that ends after row `rows`.
std::string too_few(int rows) {
  return "scape.txt holds " + std::to_string(rows) +
         " of the 14462 rows the stages need";
}

const Row kZero{0, 0, 0, 0};
const Row kUntouched{kOld, kOld, kOld, kOld};

const std::vector<Case>& cases() {
  static const std::vector<Case> k = {
      {"short file",
       "120 0 0 0\r\n30 40 10 25\r\n",
       "",
       {{120, 0, 0, 0}, {30, 40, 10, 25}, kZero}},
      {"empty file", "", too_few(0), {kZero, kZero}, true},
      {"all NUL bytes", std::string(4096, '\0'), too_few(0), {kZero}, true},
      {"cut short in stage 2",
       lines_of(3001, "1 2 3 4\r\n"),
       too_few(3001),
       {{1, 2, 3, 4}},
       true},
      {"one row short",
       lines_of(14461, "1 2 3 4\r\n"),
       too_few(14461),
       {},
       true},
      {"the rows the stages use and no more",
       lines_of(14462, "1 2 3 4\r\n"),
       "",
       {{1, 2, 3, 4}},
       true},
      {"line feeds alone, a whole file",
       lines_of(15001, "1 2 3 4\n"),
       too_few(1),
       {{1, 2, 3, 4}, kZero},
       true},
      {"trailing words",
       "120 0 0 0 some words 5 6\r\n7 8 9 10\r\n",
       "",
       {{120, 0, 0, 0}, {7, 8, 9, 10}, kZero}},
      {"two-number line",
       "1 2\r\n3 4 rest\r\n5 6 7 8\r\n",
       "",
       {{1, 2, 3, 4}, {5, 6, 7, 8}, kZero}},
      {"empty lines and control separators",
       "\r\n\r\n1\t2\x01 3\x0b\x1f"
       "4\r\n\r\n\r\n5 6 7 8\r\n",
       "",
       {{1, 2, 3, 4}, {5, 6, 7, 8}, kZero}},
      {"line feeds alone end no line",
       "1 2 3 4\n5 6 7 8\n9 9 9 9\n",
       "",
       {{1, 2, 3, 4}, kZero, kZero}},
      {"carriage return alone ends a line",
       "1 2 3 4\r5 6 7 8\r\r\n",
       "",
       {{1, 2, 3, 4}, {5, 6, 7, 8}, kZero}},
      {"byte-order mark",
       "\xEF\xBB\xBF"
       "1 2 3 4\r\n5 6 7 8\r\n",
       "Invalid numeric input",
       {{0, 2, 3, 4}, kUntouched}},
      {"signs", "-5 +7 -0 +0\r\n", "", {{-5, 7, 0, 0}}},
      {"hexadecimal prefixes",
       "$1F x1a 0XfF 0x10\r\n-$10 +x7 -0x1 $0\r\n",
       "",
       {{31, 26, 255, 16}, {-16, 7, -1, 0}}},
      {"range limits",
       "2147483647 -2147483648 $7FFFFFFF -$80000000\r\n"
       "00000000000000000000000000000009 0 0 0\r\n",
       "",
       {{INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN}, {9, 0, 0, 0}}},
      {"decimal point",
       "1.5 2 3 4\r\n5 6 7 8\r\n",
       "Invalid numeric input",
       {{0, 2, 3, 4}, kUntouched}},
      {"comma", "1 2,0 3 4\r\n", "Invalid numeric input", {{1, 0, 3, 4}}},
      {"failing second row keeps the first",
       "1 2 3 4\r\n5 6 7 y\r\n",
       "Invalid numeric input",
       {{1, 2, 3, 4}, {5, 6, 7, 0}, kUntouched}},
      {"malformed number after the fourth is ignored",
       "1 2 3 4 1.5\r\n",
       "",
       {{1, 2, 3, 4}}},
      {"decimal out of range",
       "2147483648 5 6 7\r\n",
       "Invalid numeric input",
       {{0, 5, 6, 7}}},
      {"negative out of range",
       "-2147483649 5 6 7\r\n",
       "Invalid numeric input",
       {{0, 5, 6, 7}}},
      {"hexadecimal out of range",
       "$80000000 5 6 7\r\n",
       "Invalid numeric input",
       {{0, 5, 6, 7}}},
      {"prefix without digits",
       "0x 5 6 7\r\n",
       "Invalid numeric input",
       {{0, 5, 6, 7}}},
      {"sign behind the prefix",
       "$-1 5 6 7\r\n",
       "Invalid numeric input",
       {{0, 5, 6, 7}}},
      {"sign alone", "- 5 6 7\r\n", "Invalid numeric input", {{0, 5, 6, 7}}},
      {"high bytes belong to the number",
       "1\x80 5 6 7\r\n",
       "Invalid numeric input",
       {{0, 5, 6, 7}}},
      // 32 characters make one number; the 33rd starts the next.
      {"33 characters",
       "00000000000000000000000000000001"
       "2 3 4\r\n",
       "",
       {{1, 2, 3, 4}, kZero}},
      {"33 digits out of range in 32",
       "111111111111111111111111111111111 "
       "5 6\r\n",
       "Invalid numeric input",
       {{0, 1, 5, 6}}},
      {"Ctrl-Z ends the file",
       "1 2 3 4\r\n5 6\x1a 7 8\r\n9 9 9 9\r\n" + kZeroRows,
       too_few(2),
       {{1, 2, 3, 4}, {5, 6, 0, 0}, kZero},
       true},
      {"Ctrl-Z inside a number",
       "12\x1a"
       "3 4 5 6\r\n" +
           kZeroRows,
       too_few(1),
       {{12, 0, 0, 0}, kZero},
       true},
      {"Ctrl-Z after the rows the stages use",
       "1 2 3 4\r\n" + kZeroRows + "\x1a 9 9 9 9\r\n",
       "",
       {{1, 2, 3, 4}, kZero},
       true},
  };
  return k;
}

TEST(LandscapeReader, ParseRulesTable) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    Game g;
    g.dir.write("scape.txt", c.whole ? c.bytes : c.bytes + kZeroRows);
    dirty(g.f());
    g.host.sound_playing = true;
    const std::int64_t flushes = g.host.flushes;

    EXPECT_EQ(load(g), c.error);
    for (std::size_t k = 0; k < c.rows.size(); ++k) {
      EXPECT_EQ(row(g.f(), static_cast<int>(k) + 1), c.rows[k])
          << "row " << k + 1;
    }
    expect_ship_reset(g.f());
    // The sound stops and the keys are flushed only after a good load.
    const bool ok = c.error.empty();
    EXPECT_EQ(g.host.sound_playing, !ok);
    EXPECT_EQ(g.host.flushes - flushes, ok ? 1 : 0);
    if (ok || c.error.starts_with("scape.txt holds")) {
      // A short file leaves every later row 0 up to the last file row; the
      // rows behind the file's 15001 are never written.
      EXPECT_EQ(row(g.f(), 15001), kZero);
      EXPECT_EQ(row(g.f(), 15002), kUntouched);
      EXPECT_EQ(row(g.f(), 20001), kUntouched);
    }
  }
}

// Standard error says which file and where: the line of a malformed
// number (by its line feeds, as an editor counts them) and its row, or how
// far a file too short for the stages goes.
TEST(LandscapeReader, ErrorsNameTheFileAndTheLine) {
  struct Detail {
    const char* name;
    std::string bytes;
    std::string detail;
  };
  const Detail details[] = {
      {"on line 3", "1 2 3 4\r\n5 6 7 8\r\n9 x 9 9\r\n",
       "scape.txt: line 3, row 3: \"x\" is not a whole number of 32 bits"},
      {"blank lines and a second bad number",
       "\r\n\r\n1 2 3 4\r\n1.5 2 z 4\r\n",
       "scape.txt: line 4, row 2: \"1.5\" is not a whole number of 32 bits"},
      {"far into the file, past the first piece",
       lines_of(9000, "1 2 3 4\r\n") + "1 2 3 $-4\r\n",
       "scape.txt: line 9001, row 9001: \"$-4\" is not a whole number of 32 "
       "bits"},
      {"bytes beyond ASCII", "1 2\xc3\xa5 3 4\r\n",
       "scape.txt: line 1, row 1: \"2\\xc3\\xa5\" is not a whole number of "
       "32 bits"},
      {"empty", "",
       "scape.txt: the file ends after row 0, in 0 lines (empty, cut short or "
       "damaged); the six stages need rows 1 to 14462, each a line of four "
       "numbers ending with a carriage return and a line feed"},
      {"line feeds alone", lines_of(15001, "1 2 3 4\n"),
       "scape.txt: the file ends after row 1, in 15001 lines"},
      {"cut inside its last line", lines_of(3000, "1 2 3 4\r\n") + "1 2",
       "scape.txt: the file ends after row 3001, in 3001 lines"},
  };
  for (const Detail& c : details) {
    SCOPED_TRACE(c.name);
    Game g;
    g.dir.write("scape.txt", c.bytes);
    try {
      g.f().load_landscape();
      ADD_FAILURE() << "loaded";
    } catch (const platform::EPlatformError& e) {
      EXPECT_TRUE(e.detail().starts_with(c.detail)) << e.detail();
    }
  }
  // The window's event handling shows the box and puts the detail on
  // standard error.
  Game g;
  g.dir.write("scape.txt", "1 2 3 4\r\n1,5 2 3 4\r\n");
  testing::internal::CaptureStderr();
  g.f().DispatchClick(g.f().start);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(g.host.errors, std::vector<std::string>{"Invalid numeric input."});
  EXPECT_EQ(said,
            "skarvel: scape.txt: line 2, row 2: \"1,5\" is not a whole number "
            "of 32 bits\n");
}

TEST(LandscapeReader, ExactlyTheFileRowsAreRead) {
  Game g;
  std::vector<Row> rows;
  for (int k = 1; k <= 15002; ++k) rows.push_back({k, -k, k % 60, 3 * k});
  g.write_landscape(rows);
  dirty(g.f());
  EXPECT_EQ(load(g), "");
  EXPECT_EQ(row(g.f(), 1), (Row{1, -1, 1, 3}));
  EXPECT_EQ(row(g.f(), 7777), (Row{7777, -7777, 7777 % 60, 3 * 7777}));
  EXPECT_EQ(row(g.f(), 15001), (Row{15001, -15001, 15001 % 60, 45003}));
  EXPECT_EQ(row(g.f(), 15002), kUntouched);

  // A second load into the same buffer reads a shorter file afresh.
  g.write_landscape({{5, 6, 7, 8}});
  EXPECT_EQ(load(g), "");
  EXPECT_EQ(row(g.f(), 1), (Row{5, 6, 7, 8}));
  EXPECT_EQ(row(g.f(), 2), kZero);
  EXPECT_EQ(row(g.f(), 15001), kZero);
}

// Tools play several games side by side, one window to a thread: each load
// reads the file into its own thread's buffer, so the rows of one game never
// come from another's read.
TEST(LandscapeReader, GamesOnSeveralThreadsLoadApart) {
  Game g;
  std::vector<Row> rows;
  for (int k = 1; k <= 15001; ++k) rows.push_back({k, -k, k % 60, 3 * k});
  g.write_landscape(rows);

  constexpr int kGames = 4;
  std::vector<std::unique_ptr<host::HeadlessHost>> hosts;
  std::vector<std::unique_ptr<game::TForm1>> forms;
  for (int t = 0; t < kGames; ++t) {
    hosts.push_back(std::make_unique<host::HeadlessHost>());
    forms.push_back(std::make_unique<game::TForm1>(*hosts.back()));
  }
  std::vector<int> wrong(kGames, 0);
  std::vector<std::thread> pool;
  for (int t = 0; t < kGames; ++t) {
    pool.emplace_back([&, t] {
      game::TForm1& f = *forms[static_cast<std::size_t>(t)];
      for (int pass = 0; pass < 3; ++pass) {
        f.load_landscape();
        for (int k = 1; k <= 15001; ++k) {
          if (row(f, k) != Row{k, -k, k % 60, 3 * k}) {
            ++wrong[static_cast<std::size_t>(t)];
          }
        }
      }
    });
  }
  for (std::thread& t : pool) t.join();
  EXPECT_EQ(wrong, std::vector<int>(kGames, 0));
}

// The file is read a piece at a time (64 KiB): a number, a 32-character
// text, a carriage return or a Ctrl-Z that lies across the end of a piece
// reads as it would anywhere else.
TEST(LandscapeReader, PiecesJoinSeamlessly) {
  constexpr std::size_t kPiece = 64 * 1024;
  const std::string text32 = "+0000000000000000000000000000012";  // 32 chars
  ASSERT_EQ(text32.size(), 32u);
  for (std::size_t shift = 0; shift <= 34; ++shift) {
    SCOPED_TRACE(shift);
    Game g;
    // Row 1 and a comment that brings row 2 up to the end of the piece.
    std::string file = "1 2 3 4 ";
    file += std::string(kPiece - file.size() - shift, 'c') + "\r\n";
    file += "123456789 " + text32 + "345 -77\r\n";
    file += "5 6 7 8\r\n" + kZeroRows;
    file += std::string(1, 26) + "9 9 9 9\r\n";
    g.dir.write("scape.txt", file);
    dirty(g.f());
    EXPECT_EQ(load(g), "");
    EXPECT_EQ(row(g.f(), 1), (Row{1, 2, 3, 4}));
    EXPECT_EQ(row(g.f(), 2), (Row{123456789, 12, 345, -77}));
    EXPECT_EQ(row(g.f(), 3), (Row{5, 6, 7, 8}));
    EXPECT_EQ(row(g.f(), 4), kZero);
  }
}

// Whatever the file, the reader holds one piece of it: a 3 GB file plays on
// its first 15001 rows, an endless stream of noise fails at once, and a pipe
// that stays open after its last row starts the game.
TEST(LandscapeReader, BigFilesStreamsAndPipes) {
  std::vector<Row> rows;
  for (int k = 1; k <= 15001; ++k) rows.push_back({k % 300, 0, 0, k});
  const std::string text = support::landscape_text(rows);
  {
    SCOPED_TRACE("3 GB file, sparse past its rows");
    Game g;
    g.dir.write("scape.txt", text + "junk that no row reaches\r\n");
    ASSERT_EQ(
        truncate((g.dir.path() / "scape.txt").c_str(), std::int64_t{3} << 30),
        0);
    dirty(g.f());
    EXPECT_EQ(load(g), "");
    EXPECT_EQ(row(g.f(), 15001), (Row{15001 % 300, 0, 0, 15001}));
  }
  {
    SCOPED_TRACE("a link to /dev/urandom");
    Game g;
    std::filesystem::create_symlink("/dev/urandom", g.dir.path() / "scape.txt");
    EXPECT_EQ(load(g), "Invalid numeric input");
  }
  {
    SCOPED_TRACE("a pipe left open after row 15001");
    Game g;
    const auto fifo = g.dir.path() / "scape.txt";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::atomic<bool> loaded{false};
    bool open_when_loaded = false;
    std::thread writer([&] {
      const int fd = ::open(fifo.c_str(), O_WRONLY);
      if (fd < 0) return;
      for (std::size_t at = 0; at < text.size();) {
        const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
        if (n <= 0) break;
        at += static_cast<std::size_t>(n);
      }
      // Held open until the load is done, or for ten seconds at most: a
      // reader that waits for more would then see the end and pass, but
      // too late.
      const auto until =
          std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!loaded && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      open_when_loaded = loaded;
      ::close(fd);
    });
    EXPECT_EQ(load(g), "");
    loaded = true;
    writer.join();
    EXPECT_TRUE(open_when_loaded);
    EXPECT_EQ(row(g.f(), 15001), (Row{15001 % 300, 0, 0, 15001}));
  }
}

TEST(LandscapeReader, FileErrors) {
  struct ErrorCase {
    const char* name;
    void (*prepare)(Game&);
    const char* message;
  };
  const ErrorCase errors[] = {
      {"missing file", [](Game&) {}, "File not found"},
      {"scape.txt is a folder",
       [](Game& g) {
         std::filesystem::create_directory(g.dir.path() / "scape.txt");
       },
       "I/O error 21"},
      {"the working folder was removed",
       [](Game& g) {
         const auto gone = g.dir.path() / "gone";
         std::filesystem::create_directory(gone);
         std::filesystem::current_path(gone);
         std::filesystem::remove(gone);
       },
       "Invalid filename"},
  };
  for (const ErrorCase& c : errors) {
    SCOPED_TRACE(c.name);
    Game g;
    c.prepare(g);
    dirty(g.f());
    g.host.sound_playing = true;
    EXPECT_EQ(load(g), c.message);
    EXPECT_EQ(row(g.f(), 1), kUntouched);
    expect_ship_reset(g.f());
    EXPECT_TRUE(g.host.sound_playing);
    EXPECT_EQ(g.host.flushes, 0);
    std::filesystem::current_path(g.dir.path());
  }
}

TEST(LandscapeReader, AccessDenied) {
  if (geteuid() == 0) GTEST_SKIP() << "file permissions do not bind root";
  Game g;
  g.write_landscape({{1, 2, 3, 4}});
  ASSERT_EQ(chmod((g.dir.path() / "scape.txt").c_str(), 0), 0);
  EXPECT_EQ(load(g), "File access denied");
  expect_ship_reset(g.f());
}

}  // namespace
