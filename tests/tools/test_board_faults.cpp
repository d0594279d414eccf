// The board under faults, with the real server as a process of its own and
// a real database: the server killed in the middle of a burst, PostgreSQL
// stopped under it, two servers on one database sent the same recordings at
// once, the SQLite disk full, and slow clients holding connections open.
// What must hold each time: every submission answered 201 is there exactly
// once, nothing half there, and every answer is one the client can act on.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <barrier>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>

#include "tests/support/board_process.h"
#include "tests/support/http_client.h"
#include "tests/support/postgres.h"

namespace {

namespace fs = std::filesystem;
using support::BoardProcess;
using support::ScratchPostgres;
using Clock = std::chrono::steady_clock;
using json = nlohmann::json;

// A recording that plays two short games to their ends, two other games
// for each `n`.
std::string recording(int n) { return support::other_short_games(n); }

// How much harder `make soak-board` pushes (SKARVEL_BOARD_SOAK=N: N times
// the submissions, N rounds of each fault); 1 in `make test`.
int scale() {
  const char* v = std::getenv("SKARVEL_BOARD_SOAK");
  const int n = v != nullptr ? std::atoi(v) : 1;
  return n > 0 ? n : 1;
}

struct Answer {
  int status = 0;  // 0: no answer (connection refused, reset, timed out)
  std::vector<std::int64_t> ids;
  std::string retry_after;
  Clock::duration took{};
};

std::vector<std::int64_t> ids_of(const std::string& body) {
  std::vector<std::int64_t> ids;
  const json j = json::parse(body, nullptr, false);
  if (j.is_discarded()) return ids;
  const json& entries =
      j.is_object() && j.contains("entries") ? j["entries"] : j;
  if (!entries.is_array()) return ids;
  for (const json& e : entries) {
    if (e.is_object() && e.contains("id"))
      ids.push_back(e["id"].get<std::int64_t>());
  }
  return ids;
}

Answer submit(support::HttpClient& c, const std::string& body) {
  Answer a;
  const auto start = Clock::now();
  auto res = c.Post("/api/runs", body, "text/plain");
  a.took = Clock::now() - start;
  if (!res) return a;
  a.status = res->status;
  a.retry_after = res->get_header_value("Retry-After");
  if (a.status == 201 || a.status == 409) a.ids = ids_of(res->body);
  return a;
}

support::HttpClient client_of(const BoardProcess& b) {
  support::HttpClient c(b.host(), b.port());
  // Far above any answer the board may take (the database's 5 s, a
  // replay's 10 s of CPU): an answer later than this is a hang.
  c.set_read_timeout(std::chrono::seconds(30));
  return c;
}

// Sends bodies[i] from `clients` threads at once to the servers in turn;
// answers[i] is what bodies[i] got. `during` runs on this thread while the
// burst goes on, with the count of answers so far.
std::vector<Answer> burst(
    const std::vector<const BoardProcess*>& servers,
    const std::vector<std::string>& bodies, int clients,
    const std::function<void(std::atomic<int>&)>& during = nullptr) {
  std::vector<Answer> answers(bodies.size());
  std::atomic<std::size_t> next{0};
  std::atomic<int> answered{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < clients; ++t) {
    threads.emplace_back([&, t] {
      support::HttpClient c = client_of(*servers[t % servers.size()]);
      for (std::size_t i; (i = next++) < bodies.size();) {
        answers[i] = submit(c, bodies[i]);
        ++answered;
      }
    });
  }
  if (during) during(answered);
  for (auto& t : threads) t.join();
  return answers;
}

void wait_for(std::atomic<int>& answered, int count) {
  const auto until = Clock::now() + std::chrono::seconds(120);
  while (answered < count && Clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Every entry of the board, by id, from its ranking.
std::map<std::int64_t, json> all_entries(const BoardProcess& b) {
  std::map<std::int64_t, json> out;
  support::HttpClient c = client_of(b);
  for (int offset = 0;; offset += 100) {
    auto res = c.Get("/api/runs?limit=100&offset=" + std::to_string(offset));
    if (!res || res->status != 200) {
      ADD_FAILURE() << "the ranking did not answer";
      return out;
    }
    const json j = json::parse(res->body);
    const json& entries = j.is_object() ? j["entries"] : j;
    for (const json& e : entries) {
      EXPECT_TRUE(out.emplace(e["id"].get<std::int64_t>(), e).second)
          << "entry " << e["id"] << " twice in the ranking";
    }
    if (entries.size() < 100) return out;
  }
}

// Each recording sent again: those answered 201 before must answer 409 with
// the same entries; the others 201 or 409 with both its games' entries, so
// that none is half there; and the board holds exactly the entries of all,
// with those of earlier rounds (`ids`, which gains this round's).
void expect_each_exactly_once(const BoardProcess& b,
                              const std::vector<std::string>& bodies,
                              const std::vector<Answer>& first,
                              std::set<std::int64_t>& ids) {
  support::HttpClient c = client_of(b);
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    const Answer again = submit(c, bodies[i]);
    if (first[i].status == 201) {
      EXPECT_EQ(again.status, 409)
          << "submission " << i << " answered 201 is lost";
      EXPECT_EQ(again.ids, first[i].ids) << "submission " << i;
    } else {
      EXPECT_TRUE(again.status == 201 || again.status == 409)
          << "submission " << i << " answered " << again.status;
    }
    EXPECT_EQ(again.ids.size(), 2u)
        << "submission " << i << ": two games, two entries";
    ids.insert(again.ids.begin(), again.ids.end());
  }
  const auto entries = all_entries(b);
  EXPECT_EQ(entries.size(), ids.size()) << "entries that no submission made";
  for (std::int64_t id : ids) EXPECT_TRUE(entries.count(id)) << id;
}

std::vector<std::string> bodies(int from, int count) {
  std::vector<std::string> v;
  for (int i = 0; i < count; ++i) v.push_back(recording(from + i));
  return v;
}

// The two stores the board runs on, as a table.
struct StoreKind {
  const char* name;
  bool postgres;
};
const StoreKind kStores[] = {{"SQLite", false}, {"PostgreSQL", true}};
void PrintTo(const StoreKind& kind, std::ostream* os) { *os << kind.name; }

// A board's folder for each test.
struct Scratch : support::BoardScratch {
  Scratch() : BoardScratch("skarvel-faults") {}
};

class BoardFaults : public testing::TestWithParam<StoreKind> {
 protected:
  void SetUp() override {
    if (GetParam().postgres) {
      pg_ = std::make_unique<ScratchPostgres>();
      if (!pg_->available()) GTEST_SKIP() << pg_->why();
      db_ = pg_->new_database();
    } else {
      db_ = (scratch_.path / "board.sqlite").string();
    }
  }
  Scratch scratch_;
  std::unique_ptr<ScratchPostgres> pg_;
  std::string db_;
};

const std::vector<std::string> kServerArgs = {"--rate", "0", "--workers", "4"};

// The server killed (SIGKILL) once a third of a burst is answered, then
// started again on the same store; `make soak-board` does it round after
// round on the one store.
TEST_P(BoardFaults, KilledMidBurstKeepsEveryAcknowledgedSubmissionOnce) {
  BoardProcess board(db_, kServerArgs);
  std::set<std::int64_t> ids;  // every entry made so far
  const int count = 24 * scale();
  for (int round = 0; round < scale(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_TRUE(board.start()) << board.log();
    const auto sent = bodies(count * round, count);
    const auto answers =
        burst({&board}, sent, 8, [&](std::atomic<int>& answered) {
          wait_for(answered, count / 3);
          board.kill_hard();
        });
    int acknowledged = 0, unanswered = 0;
    for (const Answer& a : answers) {
      EXPECT_TRUE(a.status == 201 || a.status == 0) << a.status;
      acknowledged += a.status == 201;
      unanswered += a.status == 0;
    }
    EXPECT_GE(acknowledged, count / 3);
    EXPECT_GT(unanswered, 0) << "the kill came after the burst";
    ASSERT_TRUE(board.start()) << board.log();
    expect_each_exactly_once(board, sent, answers, ids);
    board.kill_hard();
  }
}

INSTANTIATE_TEST_SUITE_P(Stores, BoardFaults, testing::ValuesIn(kStores),
                         [](const testing::TestParamInfo<StoreKind>& p) {
                           return std::string(p.param.name);
                         });

class PostgresFaults : public testing::Test {
 protected:
  void SetUp() override {
    if (!pg_.available()) GTEST_SKIP() << pg_.why();
    db_ = pg_.new_database();
  }
  ScratchPostgres pg_;
  std::string db_;
};

// PostgreSQL stopped (as in a crash) while a burst goes on, then started
// again: every answer is 201, or 503 with Retry-After, and comes in time;
// what got 503 goes in when sent again, on the same server.
TEST_F(PostgresFaults, DatabaseStoppedMidBurstAnswers201Or503ThenRecovers) {
  BoardProcess board(db_, kServerArgs);
  ASSERT_TRUE(board.start()) << board.log();
  const auto sent = bodies(100, 30 * scale());
  const auto answers =
      burst({&board}, sent, 8, [&](std::atomic<int>& answered) {
        wait_for(answered, 8);
        pg_.stop(true);
        wait_for(answered, 28);
        pg_.start();
      });
  int unavailable = 0;
  for (std::size_t i = 0; i < answers.size(); ++i) {
    const Answer& a = answers[i];
    EXPECT_TRUE(a.status == 201 || a.status == 503)
        << "submission " << i << " answered " << a.status << "\n"
        << board.log();
    if (a.status == 503) {
      ++unavailable;
      EXPECT_FALSE(a.retry_after.empty()) << "503 without Retry-After";
    }
  }
  EXPECT_GT(unavailable, 0) << "the database's stop was not seen";
  EXPECT_TRUE(board.running());
  std::set<std::int64_t> ids;
  expect_each_exactly_once(board, sent, answers, ids);
}

// Two servers on one database, every recording sent to both at once: one
// of the two makes its entries, the other answers 409 with the same ones,
// and both rank the same board, with no entry lost or doubled.
TEST_F(PostgresFaults, TwoServersSentTheSameRecordingsMakeEachOnce) {
  BoardProcess one(db_, kServerArgs), two(db_, kServerArgs);
  ASSERT_TRUE(one.start()) << one.log();
  ASSERT_TRUE(two.start()) << two.log();
  // Four pairs of clients; the two of a pair send the same recording at
  // the same moment, one to each server, so both replay it and race to
  // store it.
  const auto sent = bodies(200, 16 * scale());
  std::vector<Answer> to_one(sent.size()), to_two(sent.size());
  constexpr std::size_t kPairs = 4;
  std::vector<std::unique_ptr<std::barrier<>>> together;
  std::vector<std::thread> threads;
  for (std::size_t p = 0; p < kPairs; ++p) {
    together.push_back(std::make_unique<std::barrier<>>(2));
    for (int side = 0; side < 2; ++side) {
      threads.emplace_back([&, p, side] {
        support::HttpClient c = client_of(side == 0 ? one : two);
        std::vector<Answer>& answers = side == 0 ? to_one : to_two;
        for (std::size_t i = p; i < sent.size(); i += kPairs) {
          together[p]->arrive_and_wait();
          answers[i] = submit(c, sent[i]);
        }
      });
    }
  }
  for (auto& t : threads) t.join();
  for (std::size_t i = 0; i < sent.size(); ++i) {
    const Answer& a = to_one[i];
    const Answer& b = to_two[i];
    EXPECT_EQ((a.status == 201) + (b.status == 201), 1)
        << "recording " << i << ": " << a.status << " and " << b.status;
    EXPECT_EQ((a.status == 409) + (b.status == 409), 1);
    EXPECT_EQ(a.ids, b.ids) << "recording " << i;
    EXPECT_EQ(a.ids.size(), 2u) << "recording " << i;
  }
  const auto from_one = all_entries(one);
  EXPECT_EQ(from_one.size(), 2 * 16u * scale());
  EXPECT_EQ(from_one, all_entries(two));
  // Each server logs a line for each request it answered, and never what a
  // recording holds.
  int made = 0;
  for (const BoardProcess* b : {&one, &two}) {
    const std::string log = b->log();
    EXPECT_EQ(log.find("# submission"), std::string::npos) << log;
    for (std::size_t at = 0;
         (at = log.find(" POST /api/runs 201 ", at)) != std::string::npos;
         ++at) {
      ++made;
    }
  }
  EXPECT_EQ(made, static_cast<int>(sent.size()));
}

// The SQLite store's disk full: a small tmpfs of the test's own mount
// namespace (as root; skipped elsewhere).
TEST(SqliteFaults, DiskFullAnswers503AndTheStoreOpensAfterwards) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  if (unshare(CLONE_NEWNS) != 0 ||
      mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    GTEST_SKIP() << "no mount namespace of its own here: " << strerror(errno);
  }
  Scratch scratch;
  if (mount("tmpfs", scratch.path.c_str(), "tmpfs", 0, "size=2m") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here: " << strerror(errno);
  }
  const std::string db = (scratch.path / "board.sqlite").string();
  {
    BoardProcess board(db, kServerArgs);
    ASSERT_TRUE(board.start()) << board.log();
    support::HttpClient c = client_of(board);
    const Answer before = submit(c, recording(300));
    EXPECT_EQ(before.status, 201);
    // Fill what is left of the disk.
    {
      std::ofstream fill(scratch.path / "filler", std::ios::binary);
      const std::string block(4096, 'x');
      while (fill.write(block.data(), block.size())) {
      }
    }
    int full = 0;
    for (int i = 0; i < 20 && full == 0; ++i) {
      const Answer a = submit(c, recording(301 + i));
      EXPECT_TRUE(a.status == 201 || a.status == 503) << a.status;
      full += a.status == 503;
      if (a.status == 503) {
        EXPECT_FALSE(a.retry_after.empty());
      }
    }
    EXPECT_GT(full, 0) << "the full disk was never seen";
    EXPECT_EQ(board.stop(), 0);
  }
  fs::remove(scratch.path / "filler");
  BoardProcess again(db, kServerArgs);
  ASSERT_TRUE(again.start()) << again.log();
  support::HttpClient c = client_of(again);
  EXPECT_EQ(submit(c, recording(300)).status, 409);
  EXPECT_EQ(submit(c, recording(400)).status, 201);
  umount2(scratch.path.c_str(), MNT_DETACH);
}

// 200 connections that each send a byte a second, from ten addresses (20
// each, within the limit per address), and the board still answers others
// at once.
TEST(SlowClients, TwoHundredTricklingConnectionsDoNotStopTheBoard) {
  Scratch scratch;
  BoardProcess board((scratch.path / "board.sqlite").string(), kServerArgs);
  ASSERT_TRUE(board.start()) << board.log();
  std::atomic<bool> stop{false};
  std::vector<int> socks;
  for (int i = 0; i < 200; ++i) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, ("127.0.1." + std::to_string(1 + i % 10)).c_str(),
              &from.sin_addr);
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&from), sizeof from), 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(board.port()));
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    ASSERT_EQ(connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socks.push_back(s);
  }
  std::thread trickle([&] {
    const std::string head = "POST /api/runs HTTP/1.1\r\nHost: x\r\n";
    for (std::size_t k = 0; !stop && k < head.size(); ++k) {
      for (int s : socks) send(s, &head[k], 1, MSG_NOSIGNAL);
      for (int t = 0; t < 10 && !stop; ++t) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    }
  });
  std::this_thread::sleep_for(std::chrono::seconds(2));
  support::HttpClient c = client_of(board);
  c.set_read_timeout(std::chrono::seconds(5));
  int answered = 0;
  for (int i = 0; i < 5; ++i) {
    auto health = c.Get("/healthz");
    auto ranking = c.Get("/api/runs?limit=10");
    answered += health && health->status == 200;
    answered += ranking && ranking->status == 200;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  EXPECT_EQ(answered, 10);
  EXPECT_EQ(submit(c, recording(500)).status, 201);
  stop = true;
  trickle.join();
  for (int s : socks) close(s);
  EXPECT_EQ(board.stop(), 0) << "the trickling connections held up its stop";
}

}  // namespace
