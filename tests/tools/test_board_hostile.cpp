// The board as the open internet tries it, each case a real board process
// on 127.0.0.1: requests as no browser sends them (pipelined, without a
// length, two lengths, too long), clients that trickle, stay silent, hold
// many connections or flood one with headers, the rates by network, the
// log, stopping under a trickling client, and store files that are empty,
// foreign or damaged.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/board_process.h"
#include "tests/support/http_client.h"

namespace {

namespace fs = std::filesystem;
using support::BoardProcess;
using support::HttpAnswer;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Two short games, two other games for each `n`.
std::string recording(int n) { return support::other_short_games(n); }

// A board's folder for each test.
struct Scratch : support::BoardScratch {
  Scratch() : BoardScratch("skarvel-hostile") {}
};

std::vector<int> statuses(const std::vector<HttpAnswer>& answers) {
  std::vector<int> s;
  for (const HttpAnswer& a : answers) s.push_back(a.status);
  return s;
}

std::string post(const std::string& type, const std::string& body,
                 bool last = true) {
  return "POST /api/runs HTTP/1.1\r\nHost: b\r\nContent-Type: " + type +
         "\r\nContent-Length: " + std::to_string(body.size()) +
         (last ? "\r\nConnection: close" : "") + "\r\n\r\n" + body;
}

// Requests on one connection each, and the answers in order. The board's
// deadline for a request (30 s) is far past the client's wait (10 s): an
// answer at all is an answer that did not wait for the deadline.
TEST(BoardHttp, RequestsAsClientsSendThemAnsweredInOrder) {
  Scratch scratch;
  BoardProcess board((scratch.path / "board.sqlite").string(),
                     {"--rate", "0", "--workers", "2", "--request-seconds",
                      "30", "--request-rate", "0"});
  ASSERT_TRUE(board.start()) << board.log();
  const std::string form_boundary = "xYzzy42";
  const std::string form = "--" + form_boundary +
                           "\r\nContent-Disposition: form-data; name=\"file\"; "
                           "filename=\"game.keys\"\r\nContent-Type: "
                           "application/octet-stream\r\n\r\n" +
                           recording(2) + "\r\n--" + form_boundary + "--\r\n";
  struct Case {
    const char* name;
    std::string bytes;
    bool half_close;
    std::vector<int> statuses;
    std::vector<bool> heads;
    std::function<void(const std::vector<HttpAnswer>&)> check;
  };
  const Case cases[] = {
      {"three pipelined, the POST among them",
       "GET /healthz HTTP/1.1\r\nHost: b\r\n\r\n" +
           post("text/plain", recording(1), false) +
           "GET /api/runs?limit=5 HTTP/1.1\r\nHost: b\r\nConnection: "
           "close\r\n\r\n",
       false,
       {200, 201, 200},
       {},
       [](const std::vector<HttpAnswer>& a) {
         // The ranking, asked after the POST, holds its entries.
         EXPECT_NE(a.at(2).body.find("\"place\":1"), std::string::npos);
       }},
      {"PUT on the runs",
       "PUT /api/runs HTTP/1.1\r\nHost: b\r\nConnection: close\r\n\r\n",
       false,
       {405},
       {},
       [](const std::vector<HttpAnswer>& a) {
         EXPECT_EQ(a.at(0).get_header_value("Allow"), "POST, GET, HEAD");
       }},
      {"OPTIONS on the health",
       "OPTIONS /healthz HTTP/1.1\r\nHost: b\r\nConnection: close\r\n\r\n",
       false,
       {405},
       {},
       [](const std::vector<HttpAnswer>& a) {
         EXPECT_EQ(a.at(0).get_header_value("Allow"), "GET, HEAD");
       }},
      {"a POST without a length, then half-closed",
       "POST /api/runs HTTP/1.1\r\nHost: b\r\nContent-Type: "
       "text/plain\r\n\r\n" +
           recording(3),
       true,
       {411},
       {},
       nullptr},
      {"two lengths that differ",
       "POST /api/runs HTTP/1.1\r\nHost: b\r\nContent-Length: 3\r\n"
       "Content-Length: 4\r\n\r\nabcd",
       false,
       {400},
       {},
       nullptr},
      {"HEAD where GET is",
       "HEAD /api/runs HTTP/1.1\r\nHost: b\r\n\r\nGET /healthz "
       "HTTP/1.1\r\nHost: b\r\nConnection: close\r\n\r\n",
       false,
       {200, 200},
       {true, false},
       [](const std::vector<HttpAnswer>& a) {
         EXPECT_GT(std::stoi(a.at(0).get_header_value("Content-Length")), 0);
         EXPECT_TRUE(a.at(0).body.empty());
         EXPECT_EQ(a.at(1).body, "{\"healthy\":true}\n");
       }},
      {"the one file of a form",
       post("multipart/form-data; boundary=" + form_boundary, form),
       false,
       {201},
       {},
       nullptr},
      {"a URL-encoded form",
       post("application/x-www-form-urlencoded", "keys=" + recording(4)),
       false,
       {415},
       {},
       nullptr},
      {"a first line of 20 KiB",
       "GET /" + std::string(20 << 10, 'a') + " HTTP/1.1\r\nHost: b\r\n\r\n",
       false,
       {414},
       {},
       nullptr},
      {"a path of 9 KiB",
       "GET /" + std::string(9 << 10, 'a') + " HTTP/1.1\r\nHost: b\r\n\r\n",
       false,
       {414},
       {},
       nullptr},
      {"a header of 20 KiB",
       "GET / HTTP/1.1\r\nHost: b\r\nX-Big: " + std::string(20 << 10, 'b') +
           "\r\n\r\n",
       false,
       {431},
       {},
       nullptr},
      {"a body of 2 MiB announced, not sent",
       "POST /api/runs HTTP/1.1\r\nHost: b\r\nContent-Type: text/plain\r\n"
       "Content-Length: 2097152\r\n\r\n",
       false,
       {413},
       {},
       nullptr},
      {"a chunked body past 1 MiB",
       "POST /api/runs HTTP/1.1\r\nHost: b\r\nTransfer-Encoding: chunked\r\n"
       "Content-Type: text/plain\r\n\r\n100000\r\n" +
           std::string(0x100000, '#') + "\r\n10\r\n" + std::string(16, '#') +
           "\r\n0\r\n\r\n",
       false,
       {413},
       {},
       nullptr},
      {"an unknown path, then kept alive",
       "GET /nothing HTTP/1.1\r\nHost: b\r\n\r\nGET /healthz HTTP/1.1\r\n"
       "Host: b\r\nConnection: close\r\n\r\n",
       false,
       {404, 200},
       {},
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string got = support::raw_exchange(
        "127.0.0.1", board.port(), c.bytes, seconds(10), c.half_close);
    const std::vector<HttpAnswer> answers =
        support::parse_answers(got, c.heads);
    EXPECT_EQ(statuses(answers), c.statuses) << got.substr(0, 300);
    for (const HttpAnswer& a : answers) {
      EXPECT_EQ(a.get_header_value("X-Content-Type-Options"), "nosniff");
      EXPECT_NE(a.get_header_value("Content-Security-Policy")
                    .find("frame-ancestors 'none'"),
                std::string::npos);
    }
    if (c.check && answers.size() == c.statuses.size()) c.check(answers);
  }
  EXPECT_TRUE(board.running());
}

// Reads what the connection `fd` gets until it is closed or `wait` passes:
// the bytes, and whether it was closed.
std::pair<std::string, bool> read_until_closed(int fd, milliseconds wait) {
  const auto end = Clock::now() + wait;
  std::string got;
  char buf[4096];
  while (Clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    const auto left =
        std::chrono::duration_cast<milliseconds>(end - Clock::now()).count();
    if (poll(&p, 1, static_cast<int>(std::max<long long>(left, 0))) != 1) {
      break;
    }
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return {got, true};
    got.append(buf, static_cast<std::size_t>(n));
  }
  return {got, false};
}

std::string rss_line(pid_t pid) {
  return read_file("/proc/" + std::to_string(pid) + "/status");
}
// The resident memory of a process, in KiB.
long rss_kib(pid_t pid) {
  const std::string status = rss_line(pid);
  const std::size_t at = status.find("VmRSS:");
  return at == std::string::npos ? -1 : std::atol(status.c_str() + at + 6);
}

// Clients that take their time, each against the board's bounds (1 s for a
// request, 1 s idle): cut at the bound, told why where there is a request
// to answer, and the others served meanwhile.
TEST(BoardHostile, SlowClientsAreCutAtTheirBounds) {
  Scratch scratch;
  BoardProcess board((scratch.path / "board.sqlite").string(),
                     {"--rate", "0", "--request-rate", "0", "--request-seconds",
                      "1", "--idle-seconds", "1"});
  ASSERT_TRUE(board.start()) << board.log();
  const int port = board.port();
  struct Case {
    const char* name;
    const char* from;
    // Sends on the connection while it is open (a byte at a time, say).
    std::function<void(int fd)> send;
    const char* told;  // the status line it gets, "" for none
  };
  const auto trickle = [](int fd) {
    const std::string head = "GET /api/runs HTTP/1.1\r\nHost: b\r\nX-Pad: ";
    // At most 10 s of bytes, a tenth of a second apart: the board's 1 s
    // bound ends it long before.
    for (int k = 0; k < 100; ++k) {
      const char c = k < static_cast<int>(head.size()) ? head[k] : 'p';
      if (send(fd, &c, 1, MSG_NOSIGNAL) != 1) return;
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 100) == 1) return;  // answered or closed
    }
  };
  const Case cases[] = {
      {"a head a byte at a time", "127.0.7.1", trickle, "HTTP/1.1 408"},
      {"a body a byte at a time", "127.0.7.2",
       [](int fd) {
         const std::string head =
             "POST /api/runs HTTP/1.1\r\nHost: b\r\nContent-Type: "
             "text/plain\r\nContent-Length: 1000\r\n\r\n";
         send(fd, head.data(), head.size(), MSG_NOSIGNAL);
         for (int k = 0; k < 100; ++k) {
           if (send(fd, "#", 1, MSG_NOSIGNAL) != 1) return;
           pollfd p{fd, POLLIN, 0};
           if (poll(&p, 1, 100) == 1) return;
         }
       },
       "HTTP/1.1 408"},
      {"silent from the start", "127.0.7.3", [](int) {}, ""},
      {"silent after an answer", "127.0.7.4",
       [](int fd) {
         const std::string req = "GET /healthz HTTP/1.1\r\nHost: b\r\n\r\n";
         send(fd, req.data(), req.size(), MSG_NOSIGNAL);
       },
       "HTTP/1.1 200"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int fd = support::connect_from(c.from, "127.0.0.1", port);
    ASSERT_GE(fd, 0);
    std::thread sender([&] { c.send(fd); });
    // Meanwhile another client is served.
    support::HttpClient other("127.0.0.1", port);
    other.set_timeout(seconds(10));
    auto health = other.Get("/healthz");
    EXPECT_TRUE(health && health->status == 200);
    const auto [got, closed] = read_until_closed(fd, seconds(15));
    sender.join();
    EXPECT_TRUE(closed) << got;
    EXPECT_EQ(got.substr(0, std::string(c.told).size()), c.told) << got;
    close(fd);
  }
}

// More connections than one address may hold (4 here): the fifth is
// refused with 429; another address is served. The four hold their
// connections with half a request each, within the board's bounds (120 s).
TEST(BoardHostile, OneAddressHoldsSoManyConnections) {
  Scratch scratch;
  BoardProcess board(
      (scratch.path / "board.sqlite").string(),
      {"--rate", "0", "--request-rate", "0", "--request-seconds", "120",
       "--idle-seconds", "120", "--connections-per-address", "4"});
  ASSERT_TRUE(board.start()) << board.log();
  const int port = board.port();
  std::vector<int> held;
  for (int k = 0; k < 4; ++k) {
    const int fd = support::connect_from("127.0.8.1", "127.0.0.1", port);
    ASSERT_GE(fd, 0);
    send(fd, "GET / HTTP/1.1\r\n", 16, MSG_NOSIGNAL);
    held.push_back(fd);
  }
  // The board counts a connection once it has taken it: the fifth is
  // tried until the four are counted.
  std::string fifth;
  for (int tries = 0; tries < 60 && fifth.rfind("HTTP/1.1 429", 0) != 0;
       ++tries) {
    fifth = support::raw_exchange(
        "127.0.0.1", port,
        "GET /healthz HTTP/1.1\r\nHost: b\r\nConnection: close\r\n\r\n",
        seconds(5), false, "127.0.8.1");
  }
  EXPECT_EQ(fifth.substr(0, 12), "HTTP/1.1 429");
  support::HttpClient elsewhere("127.0.0.1", port);
  elsewhere.set_source("127.0.8.2");
  auto served = elsewhere.Get("/healthz");
  EXPECT_TRUE(served && served->status == 200);
  for (int fd : held) close(fd);
}

// Bodies sent slowly by many clients at once hold no more than the board's
// budget (64 MiB): 64 connections each announcing 1 MiB and sending a
// little of it fill it, and the next body is refused with 503 while a
// request without one is served.
TEST(BoardHostile, BodiesInFlightStayWithinTheBudget) {
  Scratch scratch;
  BoardProcess board(
      (scratch.path / "board.sqlite").string(),
      {"--rate", "0", "--request-rate", "0", "--request-seconds", "120"});
  ASSERT_TRUE(board.start()) << board.log();
  const std::string head =
      "POST /api/runs HTTP/1.1\r\nHost: b\r\nContent-Type: text/plain\r\n"
      "Content-Length: 1048576\r\n\r\n#";
  std::vector<int> held;
  for (int k = 0; k < 64; ++k) {
    const std::string from = "127.0.12." + std::to_string(1 + k / 32);
    const int fd = support::connect_from(from, "127.0.0.1", board.port());
    ASSERT_GE(fd, 0);
    send(fd, head.data(), head.size(), MSG_NOSIGNAL);
    held.push_back(fd);
  }
  // Each of the 64 takes its share once its head is read, in any order:
  // the next is tried (and given up, its share with it) until they have
  // (they hold theirs for 120 s).
  std::string next;
  for (int tries = 0; tries < 60 && next.rfind("HTTP/1.1 503", 0) != 0;
       ++tries) {
    next = support::raw_exchange("127.0.0.1", board.port(), head, seconds(1),
                                 false, "127.0.12.3");
  }
  EXPECT_EQ(next.substr(0, 12), "HTTP/1.1 503") << next.substr(0, 200);
  support::HttpClient c("127.0.0.1", board.port());
  c.set_source("127.0.12.4");
  auto health = c.Get("/healthz");
  EXPECT_TRUE(health && health->status == 200);
  for (int fd : held) close(fd);
}

// One connection sends header lines of 8 KiB without end: it is answered
// 431 and closed long before 400 MiB, and the board's memory hardly moves.
TEST(BoardHostile, AHeaderFloodIsAnswered431AndClosed) {
  Scratch scratch;
  BoardProcess board((scratch.path / "board.sqlite").string(), {"--rate", "0"});
  ASSERT_TRUE(board.start()) << board.log();
  const long before = rss_kib(board.pid());
  const int fd = support::connect_from("", "127.0.0.1", board.port());
  ASSERT_GE(fd, 0);
  timeval tv{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  std::string line = "X-Flood: " + std::string(8 << 10, 'f') + "\r\n";
  const std::string start = "GET / HTTP/1.1\r\nHost: b\r\n";
  send(fd, start.data(), start.size(), MSG_NOSIGNAL);
  std::size_t sent = 0;
  const std::size_t kFlood = std::size_t{400} << 20;
  std::string got;
  while (sent < kFlood) {
    const ssize_t n = send(fd, line.data(), line.size(), MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
    char buf[4096];
    const ssize_t r = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (r > 0) got.append(buf, static_cast<std::size_t>(r));
    if (r == 0) break;
  }
  const auto [rest, closed] = read_until_closed(fd, seconds(10));
  got += rest;
  close(fd);
  EXPECT_EQ(got.substr(0, 12), "HTTP/1.1 431") << got.substr(0, 200);
  EXPECT_LT(sent, std::size_t{64} << 20) << "the flood was read on";
  const long after = rss_kib(board.pid());
  EXPECT_LT(after - before, 16 << 10) << before << " KiB, then " << after;
  support::HttpClient c("127.0.0.1", board.port());
  auto health = c.Get("/healthz");
  EXPECT_TRUE(health && health->status == 200);
}

// The rates count networks: with IPv4 /24, addresses of one /24 share a
// bucket; and every request has a bucket of its own size.
TEST(BoardHostile, RatesCountTheClientsNetwork) {
  Scratch scratch;
  BoardProcess board(
      (scratch.path / "board.sqlite").string(),
      {"--rate", "2", "--request-rate", "6", "--rate-prefix-v4", "24"});
  ASSERT_TRUE(board.start()) << board.log();
  auto submit_from = [&](const char* from) {
    support::HttpClient c("127.0.0.1", board.port());
    c.set_source(from);
    auto r = c.Post("/api/runs", "not a recording", "text/plain");
    return r ? r->status : 0;
  };
  EXPECT_EQ(submit_from("127.0.9.1"), 422);
  EXPECT_EQ(submit_from("127.0.9.2"), 422);
  EXPECT_EQ(submit_from("127.0.9.3"), 429) << "a fresh bucket per address";
  EXPECT_EQ(submit_from("127.0.10.1"), 422);
  std::vector<int> got;
  for (int k = 0; k < 7; ++k) {
    support::HttpClient c("127.0.0.1", board.port());
    c.set_source("127.0.11." + std::to_string(1 + k));
    auto r = c.Get("/healthz");
    got.push_back(r ? r->status : 0);
  }
  EXPECT_EQ(got, (std::vector<int>{200, 200, 200, 200, 200, 200, 429}));
}

// What the log prints of a request is escaped: a path's encoded control
// bytes and the trusted proxy's X-Forwarded-For (a C1 control sequence
// in bytes past ASCII; the parser refuses a raw ESC) reach no terminal.
TEST(BoardHostile, TheLogEscapesControlBytes) {
  Scratch scratch;
  BoardProcess board((scratch.path / "board.sqlite").string(),
                     {"--rate", "0", "--trust-proxy", "127.0.0.1"});
  ASSERT_TRUE(board.start()) << board.log();
  support::HttpClient c("127.0.0.1", board.port());
  auto r = c.Get("/healthz%1b[2J%07", {{"X-Forwarded-For",
                                        "198.51.100.1, \x9b"
                                        "31mred"}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 404);
  EXPECT_EQ(board.stop(), 0);
  const std::string log = board.log();
  EXPECT_EQ(log.find('\x1b'), std::string::npos) << log;
  EXPECT_EQ(log.find('\x07'), std::string::npos) << log;
  EXPECT_EQ(log.find('\x9b'), std::string::npos) << log;
  EXPECT_NE(log.find(" \\x9b31mred GET /healthz\\x1b[2J\\x07 404"),
            std::string::npos)
      << log;
}

// SIGTERM while a client trickles a request and others sit idle: the board
// takes no new connection and is gone within its bound (the replay's CPU
// bound, 2 s here, and 2 s to answer), with status 0.
TEST(BoardHostile, StopsWithinItsBoundWhateverClientsDo) {
  Scratch scratch;
  BoardProcess board((scratch.path / "board.sqlite").string(),
                     {"--rate", "0", "--cpu-seconds", "2"});
  ASSERT_TRUE(board.start()) << board.log();
  std::vector<int> clients;
  for (int k = 0; k < 20; ++k) {
    const int fd = support::connect_from("", "127.0.0.1", board.port());
    ASSERT_GE(fd, 0);
    if (k % 2 == 0) send(fd, "GET /api/r", 10, MSG_NOSIGNAL);
    clients.push_back(fd);
  }
  std::atomic<bool> done{false};
  std::thread trickle([&] {
    for (int k = 0; k < 400 && !done; ++k) {
      for (int fd : clients) send(fd, "x", 1, MSG_NOSIGNAL);
      std::this_thread::sleep_for(milliseconds(50));
    }
  });
  const auto asked = Clock::now();
  const int status = board.stop();
  const auto took = Clock::now() - asked;
  done = true;
  trickle.join();
  for (int fd : clients) close(fd);
  EXPECT_EQ(status, 0);
  // stop() gives it 20 s before SIGKILL; the board's own bound is 4 s.
  EXPECT_LT(took, seconds(10));
}

// Store files that are no board: refused at start with status 1, naming the
// file and what to do; a new board only where no file is or when asked.
TEST(BoardStores, FilesThatAreNoBoardAreRefusedByName) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    std::vector<std::string> args;
    bool starts;
    const char* said;
  };
  // A board with enough entries for its ranking's index to span pages,
  // then 200 bytes of that index's top page flipped.
  const auto damaged = [](const fs::path& file) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE entries (id INTEGER PRIMARY KEY,"
                           " score INTEGER, date TEXT);"
                           "CREATE INDEX entries_ranking ON entries"
                           " (score DESC, date, id);"
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL"
                           " SELECT i + 1 FROM n WHERE i < 20000)"
                           " INSERT INTO entries (score, date)"
                           " SELECT i * 7 % 1000, '2027-01-01T00:00:00Z'"
                           " FROM n;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT rootpage FROM sqlite_master"
                       " WHERE name = 'entries_ranking'",
                       -1, &s, nullptr);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    const int root = sqlite3_column_int(s, 0);
    sqlite3_finalize(s);
    sqlite3_close(db);
    ASSERT_GT(root, 1);
    std::fstream f(file, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(static_cast<std::streamoff>(root - 1) * 4096 + 8);
    const std::string junk(200, '\xa5');
    f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
  };
  const Case cases[] = {
      {"an empty file",
       [](const fs::path& f) { std::ofstream(f, std::ios::binary); },
       {},
       false,
       "is empty (0 bytes), not a board"},
      {"an empty file, a new board asked for",
       [](const fs::path& f) { std::ofstream(f, std::ios::binary); },
       {"--new-board"},
       true,
       ""},
      {"a text file",
       [](const fs::path& f) { std::ofstream(f) << "scores: many\n"; },
       {},
       false,
       "is not a SQLite database"},
      {"a damaged index", damaged, {}, false, "is damaged"},
      {"no file yet", [](const fs::path&) {}, {}, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch scratch;
    const fs::path file = scratch.path / "board.sqlite";
    c.make(file);
    const std::string before = fs::exists(file) ? read_file(file) : "";
    BoardProcess board(file.string(), c.args);
    const bool started = board.start();
    EXPECT_EQ(started, c.starts) << board.log();
    if (!c.starts) {
      EXPECT_EQ(board.exit_status(), 1);
      EXPECT_NE(board.log().find(file.string() + " " + c.said),
                std::string::npos)
          << board.log();
      EXPECT_NE(board.log().find("backup"), std::string::npos);
      EXPECT_EQ(read_file(file), before) << "the refused file was written";
    }
  }
}

// The count of entries is one row however often the board starts, and a
// file where earlier starts added rows is mended.
TEST(BoardStores, TheCountIsOneRowAcrossStarts) {
  Scratch scratch;
  const fs::path file = scratch.path / "board.sqlite";
  auto count_rows = [&] {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT COUNT(*), MAX(n) FROM entry_count", -1, &s,
                       nullptr);
    std::pair<int, int> rows{-1, -1};
    if (sqlite3_step(s) == SQLITE_ROW) {
      rows = {sqlite3_column_int(s, 0), sqlite3_column_int(s, 1)};
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return rows;
  };
  for (int start = 0; start < 3; ++start) {
    BoardProcess board(file.string(), {"--rate", "0"});
    ASSERT_TRUE(board.start()) << board.log();
    if (start == 0) {
      support::HttpClient c("127.0.0.1", board.port());
      auto r = c.Post("/api/runs", recording(9), "text/plain");
      ASSERT_TRUE(r && r->status == 201);
    }
    EXPECT_EQ(board.stop(), 0);
  }
  const auto [rows, n] = count_rows();
  EXPECT_EQ(rows, 1);
  // The short game recording ends two games: two entries.
  EXPECT_EQ(n, 2);
  // Rows from before the mending: the next start counts anew.
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  sqlite3_exec(db, "INSERT INTO entry_count (n) VALUES (0), (0)", nullptr,
               nullptr, nullptr);
  sqlite3_close(db);
  BoardProcess board(file.string(), {"--rate", "0"});
  ASSERT_TRUE(board.start()) << board.log();
  support::HttpClient c("127.0.0.1", board.port());
  auto ranking = c.Get("/api/runs?limit=1");
  ASSERT_TRUE(ranking);
  EXPECT_NE(ranking->body.find("\"total\":2"), std::string::npos)
      << ranking->body;
  EXPECT_EQ(board.stop(), 0);
  EXPECT_EQ(count_rows(), (std::pair<int, int>{1, 2}));
}

}  // namespace
