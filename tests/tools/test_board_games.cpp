// What the board makes of a recording before it stores anything: the games
// in it, each known by what its replay read; names as players read them;
// messages that show what cannot be seen; recordings kept compressed.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/fixture.h"
#include "tools/board/names.h"
#include "tools/board/packed.h"
#include "tools/board/recording.h"
#include "tools/board/replay.h"
#include "tools/board/sqlite_store.h"

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

const fs::path kSource = SKARVEL_SOURCE_DIR;

// The replays read the data files from the working folder.
class BoardGames : public testing::Test {
 protected:
  void SetUp() override {
    home_ = fs::current_path();
    fs::current_path(SKARVEL_DATA_DIR);
  }
  void TearDown() override { fs::current_path(home_); }
  fs::path home_;
};

// The recording the board keeps of a game replays to that game: the same
// score, frames and identity; and a game's identity is that of the same
// game in a longer recording.
TEST_F(BoardGames, TheKeptRecordingReplaysToItsGame) {
  const board::ReplayLimits limits;
  const std::string two =
      slurp(kSource / "tests" / "fixtures" / "board" / "short_game.keys");
  const board::Replayed both = board::replay_recording(two, limits);
  ASSERT_TRUE(both.ok) << both.error;
  ASSERT_EQ(both.games.size(), 2u);
  for (const board::PlayedGame& g : both.games) {
    SCOPED_TRACE(g.entry.game);
    const board::Replayed again = board::replay_recording(g.recording, limits);
    ASSERT_TRUE(again.ok) << again.error;
    ASSERT_EQ(again.games.size(), static_cast<std::size_t>(g.entry.game));
    const board::PlayedGame& same = again.games.back();
    EXPECT_EQ(same.entry.score, g.entry.score);
    EXPECT_EQ(same.entry.frames, g.entry.frames);
    EXPECT_EQ(same.identity, g.identity);
    EXPECT_GT(g.entry.score, 0);
    EXPECT_FALSE(g.no_key);
  }
  EXPECT_NE(both.games[0].identity, both.games[1].identity);
  // The second game's recording holds the first: it plays only after it.
  EXPECT_EQ(both.games[1].canonical.find("game\ngame\n"), 0u);
}

// Lines that change nothing are not part of a game: a line that holds what
// the line before held, "-" before any key, a key whose queries in one
// frame all answered alike; keys after the end neither.
TEST(BoardRecording, LinesThatChangeNothingAreLeftOut) {
  auto canonical = [](const std::string& text, std::int64_t end) {
    host::KeyScript s;
    std::string why;
    EXPECT_TRUE(host::parse_key_script(text, s, why)) << why;
    return board::canonical_game(s.holds, "1.0", "ab", 1, end);
  };
  const std::string plain = canonical("5 Z\n9 -\n", 100);
  EXPECT_EQ(plain, "version 1.0\ndata ab\ngame\n5 Z\n9 -\n");
  for (const char* same :
       {"1 -\n5 Z\n9 -\n", "5 Z\n7 Z\n9 -\n", "5 Z=++\n9 -\n",
        "5 Z\n9 -\n200 A\n", "5 z\n9 -\n12 -\n"}) {
    EXPECT_EQ(canonical(same, 100), plain) << same;
  }
  EXPECT_NE(canonical("5 Z=+-\n9 -\n", 100), plain);
  EXPECT_NE(canonical("5 Z\n10 -\n", 100), plain);

  host::KeyScript s;
  std::string why;
  ASSERT_TRUE(host::parse_key_script("5 -\n20 A\n30 -\n40 TAB=-+-\n", s, why));
  EXPECT_FALSE(board::key_pressed(s.holds, 0, 19));
  EXPECT_TRUE(board::key_pressed(s.holds, 0, 20));
  EXPECT_TRUE(board::key_pressed(s.holds, 25, 26));  // held from before
  EXPECT_FALSE(board::key_pressed(s.holds, 30, 39));
  EXPECT_TRUE(board::key_pressed(s.holds, 30, 40));
}

TEST(BoardNames, NamesAsPlayersReadThem) {
  const std::string e_acute = "\xC3\xA9", a_acute = "\xC3\xA1",
                    acute = "\xCC\x81";
  struct Case {
    const char* what;
    std::string name, kept;
  };
  const Case cases[] = {
      {"the letters the prompt types", "Zo\xC3\xAB 42", "Zo\xC3\xAB 42"},
      {"zero-width joiner and space", "Ta\xE2\x80\x8Dr\xE2\x80\x8Bskell",
       "Tarskell"},
      {"a right-to-left override",
       "\xE2\x80\xAE"
       "exe.live",
       "exe.live"},
      {"a byte-order mark inside",
       "A\xEF\xBB\xBF"
       "B",
       "AB"},
      {"composed", "e" + acute + "t" + e_acute, e_acute + "t" + e_acute},
      {"three marks and more", "a" + acute + acute + acute + acute + "b",
       a_acute + acute + "b"},
      {"control bytes",
       "a\tb\x7f\x01"
       "c",
       "abc"},
      {"spaces trimmed, a no-break space a space", "  Ada\xC2\xA0L  ", "Ada L"},
      {"a byte that is not UTF-8 read as Latin-1", "Zo\xEB", "Zo\xC3\xAB"},
      {"only unseen", "\xE2\x80\x8B \xE2\x80\x8E", ""},
      {"a line separator",
       "a\xE2\x80\xA8"
       "b",
       "ab"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(board::clean_name(c.name), c.kept) << c.what;
  }
  // The limit in characters: 255 of "ë" is 510 bytes.
  std::string wide;
  for (int k = 0; k < 300; ++k) wide += "\xC3\xAB";
  EXPECT_EQ(board::characters(board::clean_name(wide)), 255u);
  EXPECT_EQ(board::clean_name(std::string(300, 'x')), std::string(255, 'x'));
  // 200 marks on one letter keep two.
  std::string tower = "a";
  for (int k = 0; k < 200; ++k) tower += acute;
  EXPECT_EQ(board::clean_name(tower), a_acute + acute);
}

TEST(BoardNames, MessagesShowWhatCannotBeSeen) {
  EXPECT_EQ(board::visible_bytes(std::string("line 1: 'T\0AB'", 14)),
            "line 1: 'T\\x00AB'");
  EXPECT_EQ(board::visible_bytes("\xEF\xBB\xBF"
                                 "1"),
            "\\xef\\xbb\\xbf1");
  EXPECT_EQ(board::visible_bytes("a\xFF"
                                 "b\r"),
            "a\\xffb\\x0d");
  EXPECT_EQ(board::visible_bytes("Zo\xC3\xAB"), "Zo\xC3\xAB");
  EXPECT_EQ(board::without_bom("\xEF\xBB\xBF"
                               "game"),
            "game");
  EXPECT_EQ(board::without_bom("game"), "game");
}

TEST(BoardPacked, RecordingsComeBackAsTheyWent) {
  const std::string mission =
      slurp(kSource / "tests" / "replays" / "mission.keys");
  const std::string packed = board::pack(mission);
  EXPECT_LT(packed.size() * 4, mission.size());
  EXPECT_EQ(board::unpack(packed), mission);
  EXPECT_EQ(board::unpack(board::pack("")), "");
  EXPECT_FALSE(board::unpack(packed.substr(0, packed.size() / 2)));
  EXPECT_FALSE(board::unpack("not packed"));
}

// A board's file from before games were kept compressed: its runs and
// entries stay as they were, its recordings come back as they were sent,
// and new games go in beside them.
TEST(BoardStore, AFileFromBeforeKeepsItsRecordings) {
  support::ScratchDir scratch;
  const std::string path = (scratch.path() / "old.sqlite").string();
  const std::string sent = "# as it was sent\ngame\n1 Z\n";
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    const std::string sql =
        "CREATE TABLE runs (id INTEGER PRIMARY KEY, content_hash TEXT NOT "
        "NULL UNIQUE, keys BLOB NOT NULL, version TEXT NOT NULL, data_hash "
        "TEXT NOT NULL);"
        "CREATE TABLE entries (id INTEGER PRIMARY KEY, run_id INTEGER NOT "
        "NULL REFERENCES runs(id), game INTEGER NOT NULL, score INTEGER NOT "
        "NULL, name BLOB NOT NULL, frames INTEGER NOT NULL, stage INTEGER NOT "
        "NULL, mission_completed INTEGER NOT NULL, date TEXT NOT NULL, "
        "version TEXT NOT NULL);"
        "INSERT INTO runs VALUES (1, 'file-hash', '" +
        sent +
        "', '', '');"
        "INSERT INTO entries VALUES (1, 1, 1, 50, 'Old', 100, 1, 0, "
        "'2026-12-25T10:00:00Z', '');";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
  }
  board::SqliteStore store(path);
  EXPECT_EQ(store.count(), 1);
  EXPECT_EQ(store.keys(1), sent);
  board::NewRun run;
  run.content_hash = "identity";
  run.keys = "game\n5 Z\n";
  run.client = "192.0.2.1";
  board::Entry e;
  e.game = 1;
  e.score = 70;
  e.name = "New";
  e.frames = 90;
  e.stage = 1;
  e.date = "2027-01-03T10:00:00Z";
  run.entries.push_back(e);
  const board::AddResult added = store.add_run(run);
  ASSERT_TRUE(added.inserted);
  EXPECT_EQ(store.keys(added.entries[0].id), run.keys);
  EXPECT_EQ(store.stored_since("192.0.2.1", "2027-01-03T00:00:00Z"),
            added.stored_bytes);
  EXPECT_EQ(store.stored_since("192.0.2.1", "2027-01-04T00:00:00Z"), 0);
  EXPECT_EQ(store.ranking(10, 0).front().name, "New");
}

}  // namespace
