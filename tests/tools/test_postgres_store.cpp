// The board's PostgreSQL store against a real PostgreSQL server of the
// test's own: the schema steps under two servers starting at once, bytes
// kept as sent, the ranking, races between two servers on one recording, a
// database that goes away and comes back, and the bound on every wait.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <atomic>
#include <chrono>
#include <map>
#include <set>
#include <thread>

#include "tests/support/postgres.h"
#include "tools/board/postgres_store.h"

namespace {

using board::Entry;
using board::NewRun;
using board::PostgresOptions;
using board::PostgresStore;
using board::StoreUnavailable;
using Clock = std::chrono::steady_clock;

support::ScratchPostgres& server() {
  static support::ScratchPostgres pg;
  return pg;
}

Entry game(int index, std::int64_t score,
           std::string date = "2026-12-25T13:05:00Z") {
  Entry e;
  e.game = index;
  e.score = score;
  e.name = "P" + std::to_string(index);
  e.frames = 1000 + index;
  e.stage = 1 + index % 6;
  e.mission_completed = index % 2 == 0;
  e.date = std::move(date);
  e.version = "1.0";
  return e;
}

NewRun run_of(const std::string& hash, std::vector<Entry> entries) {
  NewRun r;
  r.content_hash = hash;
  r.keys = "keys of " + hash + "\n";
  r.version = "1.0";
  r.data_hash = std::string(64, 'a');
  r.entries = std::move(entries);
  return r;
}

// One statement on a connection of the test's own; the first value.
std::string query(const std::string& conninfo, const std::string& sql) {
  PGconn* c = PQconnectdb(conninfo.c_str());
  PGresult* r = PQexec(c, sql.c_str());
  std::string v;
  if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0) {
    v = PQgetvalue(r, 0, 0);
  } else if (PQresultStatus(r) != PGRES_COMMAND_OK &&
             PQresultStatus(r) != PGRES_TUPLES_OK) {
    v = "error: " + std::string(PQerrorMessage(c));
  }
  PQclear(r);
  PQfinish(c);
  return v;
}

class PostgresStoreTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!server().available()) GTEST_SKIP() << server().why();
    db_ = server().new_database();
  }
  std::string db_;
};

TEST_F(PostgresStoreTest, ServersStartingTogetherMakeTheSchemaOnce) {
  std::vector<std::thread> starts;
  std::atomic<int> failures{0};
  for (int i = 0; i < 8; ++i) {
    starts.emplace_back([&] {
      try {
        PostgresStore s(db_);
      } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
        ++failures;
      }
    });
  }
  for (auto& t : starts) t.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(query(db_, "SELECT count(*) FROM board_schema"),
            std::to_string(PostgresStore::schema_version()));
  EXPECT_EQ(query(db_, "SELECT max(version) FROM board_schema"),
            std::to_string(PostgresStore::schema_version()));
  // And a server started on the finished schema uses it as it is.
  PostgresStore again(server().url(db_.substr(db_.rfind('=') + 1)));
  EXPECT_EQ(again.count(), 0);
}

TEST_F(PostgresStoreTest, RefusesASchemaNewerThanItKnows) {
  { PostgresStore s(db_); }
  query(db_, "INSERT INTO board_schema (version) VALUES (99)");
  try {
    PostgresStore s(db_);
    FAIL() << "opened a database of schema 99";
  } catch (const StoreUnavailable& e) {
    FAIL() << "took a newer schema for an unreachable database: " << e.what();
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("99"), std::string::npos) << e.what();
  }
}

// A board made by the first schema, with entries, opened by this server:
// the later steps run once, and the entries and their count carry over.
TEST_F(PostgresStoreTest, UpgradesAnOlderSchemaKeepingItsEntries) {
  PostgresStore::make_schema(db_, 1);
  ASSERT_EQ(query(db_, "SELECT max(version) FROM board_schema"), "1");
  query(db_,
        "INSERT INTO runs (content_hash, keys, version, data_hash) VALUES "
        "('old-1', '\\x31', '\\x31', 'd'), ('old-2', '\\x32', "
        "'\\x31', 'd')");
  query(db_,
        "INSERT INTO entries (run_id, game, score, name, frames, stage, "
        "mission_completed, date, version) SELECT id, g, 100 * g, '\\x41', "
        "10, 1, false, '2026-12-01T00:00:00Z', '\\x31' FROM runs, "
        "generate_series(1, 2) g");
  PostgresStore s(db_);
  EXPECT_EQ(query(db_, "SELECT max(version) FROM board_schema"),
            std::to_string(PostgresStore::schema_version()));
  EXPECT_EQ(s.count(), 4);
  s.add_run(run_of("new", {game(1, 50), game(2, 60)}));
  EXPECT_EQ(s.count(), 6);
  EXPECT_EQ(s.ranking(100, 0).size(), 6u);
  EXPECT_EQ(s.ranking(1, 0)[0].score, 200);
  // Two old entries of 200 on the same date: the first made ranks first.
  EXPECT_EQ(s.keys(s.ranking(1, 0)[0].id), "1");
}

TEST_F(PostgresStoreTest, RefusesWhatIsNoConnectionString) {
  EXPECT_THROW(PostgresStore("host=/tmp dbname"), std::invalid_argument);
  // A server nobody listens on is unreachable, not a wrong string.
  EXPECT_THROW(PostgresStore("host=/nonexistent/skarvel port=5432 user=board"),
               StoreUnavailable);
}

TEST_F(PostgresStoreTest, KeepsNamesVersionsAndRecordingsByteForByte) {
  PostgresStore s(db_);
  const std::vector<std::string> names = {"",
                                          "Åsa",
                                          std::string("\xff\xfe\x80", 3),
                                          "a\"b\\c{},'NULL'",
                                          "<img src=x onerror=alert(1)>",
                                          std::string(255, 'x')};
  std::vector<Entry> entries;
  for (std::size_t i = 0; i < names.size(); ++i) {
    entries.push_back(game(static_cast<int>(i) + 1, 100));
    entries.back().name = names[i];
    entries.back().version = names[names.size() - 1 - i];
  }
  NewRun run = run_of("bytes", entries);
  run.keys = std::string("version 1\0\xff\nfire\r\n", 17);
  const board::AddResult added = s.add_run(run);
  ASSERT_TRUE(added.inserted);
  ASSERT_EQ(added.entries.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    const auto e = s.entry(added.entries[i].id);
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->name, names[i]);
    EXPECT_EQ(e->version, names[names.size() - 1 - i]);
    EXPECT_EQ(e->game, static_cast<int>(i) + 1);
    EXPECT_EQ(e->run_id, added.entries[i].run_id);
    EXPECT_EQ(s.keys(e->id), run.keys);
  }
}

TEST_F(PostgresStoreTest, RanksByScoreThenEarliestDateThenFirstMade) {
  PostgresStore s(db_);
  // Added in an order the ranking must undo.
  s.add_run(run_of("a", {game(1, 500, "2026-12-25T10:00:00Z")}));
  s.add_run(run_of("b", {game(1, 900, "2026-12-25T12:00:00Z"),
                         game(2, 500, "2026-12-25T09:00:00Z")}));
  s.add_run(run_of("c", {game(1, 500, "2026-12-25T10:00:00Z")}));
  s.add_run(run_of("d", {game(1, 50, "2026-12-24T00:00:00Z")}));
  const auto all = s.ranking(100, 0);
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(s.count(), 5);
  const std::vector<std::pair<std::int64_t, std::string>> expected = {
      {900, "2026-12-25T12:00:00Z"},
      {500, "2026-12-25T09:00:00Z"},
      {500, "2026-12-25T10:00:00Z"},
      {500, "2026-12-25T10:00:00Z"},
      {50, "2026-12-24T00:00:00Z"}};
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(all[i].score, expected[i].first) << i;
    EXPECT_EQ(all[i].date, expected[i].second) << i;
    EXPECT_EQ(s.place(all[i].id), static_cast<std::int64_t>(i) + 1);
  }
  EXPECT_LT(all[2].id, all[3].id)
      << "the same score and date: first made first";
  const auto page = s.ranking(2, 2);
  ASSERT_EQ(page.size(), 2u);
  EXPECT_EQ(page[0].id, all[2].id);
  EXPECT_EQ(page[1].id, all[3].id);
  EXPECT_TRUE(s.ranking(10, 5).empty());
  EXPECT_FALSE(s.entry(999999).has_value());
  EXPECT_FALSE(s.keys(999999).has_value());
  EXPECT_EQ(s.place(999999), 0);
  EXPECT_TRUE(s.healthy());
}

TEST_F(PostgresStoreTest, TheSameRecordingAgainReturnsTheFirstEntries) {
  PostgresStore s(db_);
  const auto first = s.add_run(run_of("twice", {game(1, 10), game(2, 20)}));
  ASSERT_TRUE(first.inserted);
  const auto second = s.add_run(run_of("twice", {game(1, 99)}));
  EXPECT_FALSE(second.inserted);
  ASSERT_EQ(second.entries.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(second.entries[i].id, first.entries[i].id);
    EXPECT_EQ(second.entries[i].score, first.entries[i].score);
    EXPECT_EQ(second.entries[i].run_id, first.entries[i].run_id);
  }
  EXPECT_EQ(s.count(), 2);
}

TEST_F(PostgresStoreTest, TwoServersRacingOnTheSameRecordingsMakeEachOnce) {
  PostgresStore one(db_), two(db_);
  constexpr int kRuns = 40, kThreads = 12;
  std::mutex m;
  std::map<std::string, std::set<std::vector<std::int64_t>>> ids_seen;
  std::map<std::string, int> inserted;
  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; ++t) {
    senders.emplace_back([&, t] {
      PostgresStore& s = t % 2 == 0 ? one : two;
      for (int k = 0; k < kRuns; ++k) {
        const int r = (k * 7 + t * 3) % kRuns;  // each thread its own order
        const std::string hash = "race-" + std::to_string(r);
        const auto res = s.add_run(run_of(hash, {game(1, r), game(2, r + 1)}));
        std::vector<std::int64_t> ids;
        for (const auto& e : res.entries) ids.push_back(e.id);
        std::lock_guard lock(m);
        ids_seen[hash].insert(ids);
        inserted[hash] += res.inserted ? 1 : 0;
      }
    });
  }
  for (auto& t : senders) t.join();
  ASSERT_EQ(ids_seen.size(), static_cast<std::size_t>(kRuns));
  for (const auto& [hash, seen] : ids_seen) {
    EXPECT_EQ(inserted[hash], 1) << hash;
    EXPECT_EQ(seen.size(), 1u) << hash << ": every sender got the same ids";
    EXPECT_EQ(seen.begin()->size(), 2u) << hash;
  }
  EXPECT_EQ(one.count(), 2 * kRuns);
  EXPECT_EQ(two.ranking(1000, 0).size(), static_cast<std::size_t>(2 * kRuns));
}

// The server stopped (orderly, then as in a crash) and started again under
// a store that stays open: unavailable while it is gone, then the same store
// goes on without being told.
TEST_F(PostgresStoreTest, ADatabaseThatGoesAwayIsUnavailableThenComesBack) {
  // Its own server, so stopping it leaves the other tests' one alone.
  support::ScratchPostgres own;
  const std::string db = own.new_database();
  PostgresStore s(db, PostgresOptions{4, std::chrono::milliseconds(2000)});
  const auto first = s.add_run(run_of("before", {game(1, 7)}));
  ASSERT_TRUE(first.inserted);
  int round = 0;
  for (bool immediate : {false, true}) {
    SCOPED_TRACE(immediate ? "immediate stop" : "fast stop");
    own.stop(immediate);
    EXPECT_FALSE(s.healthy());
    EXPECT_THROW(s.add_run(run_of("while-down", {game(1, 8)})),
                 StoreUnavailable);
    EXPECT_THROW(s.ranking(10, 0), StoreUnavailable);
    EXPECT_THROW(s.count(), StoreUnavailable);
    EXPECT_THROW(s.entry(first.entries[0].id), StoreUnavailable);
    EXPECT_THROW(s.place(first.entries[0].id), StoreUnavailable);
    EXPECT_THROW(s.keys(first.entries[0].id), StoreUnavailable);
    own.start();
    // Every connection of the pool went with the old server; the first
    // calls after it must not fail on them.
    EXPECT_TRUE(s.healthy());
    const auto again =
        s.add_run(run_of("after-" + std::to_string(round++), {game(1, 9)}));
    EXPECT_TRUE(again.inserted);
    EXPECT_TRUE(s.add_run(run_of("while-down", {game(1, 8)})).inserted ||
                immediate);
    EXPECT_EQ(s.entry(first.entries[0].id)->score, 7);
  }
  EXPECT_EQ(s.count(), 4);
}

// A database that holds every call (a lock another session keeps on every
// table the calls read) answers within the deadline, and a pool whose
// connections are all held waits no longer than that either: whichever call
// takes the pool's one connection waits for a lock, the other for the
// connection, and each ends by its own deadline.
TEST_F(PostgresStoreTest, NoCallWaitsPastItsDeadline) {
  const auto deadline = std::chrono::milliseconds(600);
  PostgresStore s(db_, PostgresOptions{1, deadline});
  s.add_run(run_of("x", {game(1, 1)}));
  PGconn* holder = PQconnectdb(db_.c_str());
  PQclear(PQexec(holder, "BEGIN"));
  // The ranking reads entries, the count entry_counts.
  PGresult* locked = PQexec(
      holder, "LOCK TABLE entries, entry_counts IN ACCESS EXCLUSIVE MODE");
  ASSERT_EQ(PQresultStatus(locked), PGRES_COMMAND_OK)
      << PQresultErrorMessage(locked);
  PQclear(locked);

  // Each call's wait on its own clock: it was held (it took its deadline
  // at least) and it let go (it took not much more).
  auto held_then_refused = [&](const char* what, auto call) {
    const auto start = Clock::now();
    EXPECT_THROW(call(), StoreUnavailable) << what;
    const auto took = Clock::now() - start;
    EXPECT_GE(took, deadline) << what;
    // Generous: the deadline and a loaded machine's scheduling.
    EXPECT_LT(took, deadline + std::chrono::seconds(3)) << what;
  };
  std::thread blocked(
      [&] { held_then_refused("count", [&] { return s.count(); }); });
  held_then_refused("ranking", [&] { return s.ranking(10, 0); });
  blocked.join();

  PQclear(PQexec(holder, "ROLLBACK"));
  PQfinish(holder);
  EXPECT_EQ(s.count(), 1);
}

}  // namespace
