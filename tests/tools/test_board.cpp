// The board server as run: the built skarvel-board on 127.0.0.1 at a free
// port, its store in a scratch folder, spoken to over HTTP. Every case runs
// once for every kind of store in kStores.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/data_hash.h"
#include "tests/support/board_process.h"
#include "tests/support/fixture.h"
#include "tests/support/http_client.h"
#include "tests/support/postgres.h"
#include "tools/board/replay.h"
#include "tools/board/server.h"
#include "tools/sim/sim.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

const fs::path kReplays = fs::path(SKARVEL_SOURCE_DIR) / "tests" / "replays";

// ---- The stores the board is tested on. Each gives the --db value of a
// fresh, empty store inside `scratch`, and takes it down again when it goes;
// none when it cannot run here (the case is then skipped).
struct StoreUnderTest {
  virtual ~StoreUnderTest() = default;
  std::string db;
  std::string why_not;  // with no db: why this store cannot run here
};

// PostgreSQL: a server of the case's own (scripts/test-postgres), stopped
// with it.
struct PostgresUnderTest : StoreUnderTest {
  support::ScratchPostgres server;
};

struct StoreKind {
  const char* name;
  std::function<std::unique_ptr<StoreUnderTest>(const fs::path& scratch)> make;
};

void PrintTo(const StoreKind& kind, std::ostream* os) { *os << kind.name; }

const StoreKind kStores[] = {
    {"sqlite",
     [](const fs::path& scratch) {
       auto s = std::make_unique<StoreUnderTest>();
       s->db = (scratch / "board.sqlite").string();
       return s;
     }},
    {"postgresql",
     [](const fs::path&) -> std::unique_ptr<StoreUnderTest> {
       auto s = std::make_unique<PostgresUnderTest>();
       if (s->server.available()) {
         s->db = s->server.new_database();
       } else {
         s->why_not = s->server.why();
       }
       return s;
     }},
};

// ---- The server as a process.
class BoardProcess {
 public:
  // Starts skarvel-board on the game's data with these options and waits
  // until it says where it listens.
  BoardProcess(const std::string& db, const std::vector<std::string>& extra,
               const fs::path& log) {
    std::vector<std::string> words = {SKARVEL_BINARY_DIR "/skarvel-board",
                                      "--data",
                                      SKARVEL_DATA_DIR,
                                      "--db",
                                      db,
                                      "--listen",
                                      "127.0.0.1:0",
                                      "--workers",
                                      "2",
                                      "--web",
                                      (log.parent_path() / "web").string()};
    words.insert(words.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    // The board starts with SIGPIPE as a shell would give it, not ignored
    // as this test has it: its standard output is closed once it has said
    // where it listens, and every request's log line then fails to write.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t piped;
    sigemptyset(&piped);
    sigaddset(&piped, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &piped);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    const int spawned = posix_spawn(&pid_, argv[0], &actions, &attributes,
                                    argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
      pid_ = -1;
      close(out[0]);
      return;
    }
    // "skarvel-board: http://127.0.0.1:PORT/ ..." within 60 s.
    std::string said;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (said.find('\n') == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
      pollfd p{out[0], POLLIN, 0};
      if (poll(&p, 1, 1000) <= 0) continue;
      char buf[256];
      const ssize_t n = read(out[0], buf, sizeof buf);
      if (n <= 0) break;
      said.append(buf, static_cast<std::size_t>(n));
    }
    close(out[0]);
    const std::string mark = "http://127.0.0.1:";
    const std::size_t at = said.find(mark);
    if (at != std::string::npos) {
      port_ = std::atoi(said.c_str() + at + mark.size());
    }
  }
  ~BoardProcess() { stop(); }
  BoardProcess(const BoardProcess&) = delete;
  BoardProcess& operator=(const BoardProcess&) = delete;

  int port() const { return port_; }
  // SIGTERM, and the exit status it ends with.
  int stop() {
    if (pid_ <= 0) return status_;
    kill(pid_, SIGTERM);
    int w = 0;
    waitpid(pid_, &w, 0);
    pid_ = -1;
    status_ = WIFEXITED(w) ? WEXITSTATUS(w) : -1;
    return status_;
  }
  support::HttpClient client() const {
    support::HttpClient c("127.0.0.1", port_);
    c.set_read_timeout(120);
    return c;
  }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  int status_ = -1;
};

struct Answer {
  int status = 0;
  json body;
  std::string text;
  std::string retry_after;
};

Answer answer_of(const support::HttpResult& r) {
  Answer a;
  if (!r) return a;
  a.status = r->status;
  a.text = r->body;
  a.retry_after = r->get_header_value("Retry-After");
  a.body = json::parse(r->body, nullptr, false);
  return a;
}

Answer post(const BoardProcess& board, const std::string& body,
            const support::HttpHeaders& headers = {}) {
  support::HttpClient c = board.client();
  return answer_of(c.Post("/api/runs", headers, body, "text/plain"));
}

Answer get(const BoardProcess& board, const std::string& path) {
  support::HttpClient c = board.client();
  return answer_of(c.Get(path.c_str()));
}

// What the game itself makes of a key script, replayed as the board does:
// the score of each game as shown.
std::vector<std::int64_t> simulated_scores(const std::string& keys) {
  host::KeyScript script;
  std::string why;
  EXPECT_TRUE(host::parse_key_script(keys, script, why)) << why;
  sim::Options opts;
  opts.data_dir = SKARVEL_DATA_DIR;
  opts.script_keys = std::make_shared<const host::KeyTape>(script.holds);
  opts.script_prompts =
      std::make_shared<const host::PromptTape>(script.prompts);
  opts.games = std::max(1, script.games);
  opts.clock_step = 1000;
  std::vector<std::int64_t> scores;
  opts.on_game_end = [&](const game::TForm1& f, const host::HeadlessHost&,
                         int) { scores.push_back(std::int64_t{f.score} * 10); };
  std::ostringstream out, err;
  sim::run(opts, out, err);
  return scores;
}

class BoardApi : public testing::TestWithParam<StoreKind> {
 protected:
  void SetUp() override {
    // A server that answers before it has read a body makes a write fail,
    // not the test.
    signal(SIGPIPE, SIG_IGN);
    store_ = GetParam().make(scratch_.path());
    if (!store_ || store_->db.empty()) {
      GTEST_SKIP() << GetParam().name << " cannot run here"
                   << (store_ ? ": " + store_->why_not : "");
    }
    log_ = scratch_.path() / "board.log";
    fs::create_directories(scratch_.path() / "web");
  }
  std::unique_ptr<BoardProcess> start(const std::vector<std::string>& extra = {
                                          "--rate", "0"}) {
    auto board = std::make_unique<BoardProcess>(store_->db, extra, log_);
    EXPECT_GT(board->port(), 0) << slurp(log_);
    return board;
  }

  support::ScratchDir scratch_;
  std::unique_ptr<StoreUnderTest> store_;
  fs::path log_;
};

// The mission recording with its first key line changed: another game,
// whose result only the replay can tell.
std::string with_first_key_line_changed(const std::string& keys) {
  std::istringstream in(keys);
  std::string line, out;
  bool changed = false;
  while (std::getline(in, line)) {
    if (!changed && !line.empty() && line[0] >= '1' && line[0] <= '9') {
      line = line.substr(0, line.find(' ')) + " Z";
      changed = true;
    }
    out += line + "\n";
  }
  return out;
}

// The committed mission with each change that leaves its game as it was
// played.
std::string with_comment(const std::string& keys) {
  return "# sent again\n" + keys + "# the end\n";
}
std::string with_blank_line(const std::string& keys) {
  const std::size_t half = keys.find('\n', keys.size() / 2) + 1;
  return keys.substr(0, half) + "\n  \n" + keys.substr(half);
}
// The mission with answers to queries of Z that the game never makes: it
// asks for each key once a frame, so only the first answer is read, and
// the last (the key held from the next frame on) is the line's own.
std::string with_unread_answers(const std::string& keys) {
  const std::string line = "\n105 TAB RETURN Z\n";
  std::string out = keys;
  const std::size_t at = out.find(line);
  EXPECT_NE(at, std::string::npos) << "the mission has no line 105";
  if (at != std::string::npos) {
    out.replace(at, line.size(), "\n105 TAB RETURN Z Z=+-+-+\n");
  }
  return out;
}

std::string with_crlf(const std::string& keys) {
  std::string out;
  for (char c : keys)
    out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

// Two short games (tests/fixtures/board), and a recording of the first
// alone, as the page sends after the first game.
const fs::path kShortGames = fs::path(SKARVEL_SOURCE_DIR) / "tests" /
                             "fixtures" / "board" / "short_game.keys";
std::string first_of_two(const std::string& two) {
  std::istringstream in(two);
  std::string line, out;
  bool second_game = false;
  while (std::getline(in, line)) {
    if (line == "game" && second_game) continue;
    if (line == "game") second_game = true;
    if (!line.empty() && line[0] >= '1' && line[0] <= '9' &&
        std::atol(line.c_str()) > 297) {
      break;
    }
    out += line + "\n";
  }
  return out;
}

// A recording's key lines moved `by` frames later.
std::string shifted(const std::string& keys, long by) {
  std::istringstream in(keys);
  std::string line, out;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] >= '1' && line[0] <= '9') {
      const std::size_t space = line.find(' ');
      line = std::to_string(std::atol(line.c_str()) + by) + line.substr(space);
      out += line + "\n";
    }
  }
  return out;
}

// One table of submissions and what the board answers, in order: each row
// may look at what the rows before it were given.
TEST_P(BoardApi, SubmissionsAndTheirAnswers) {
  auto board = start();
  ASSERT_GT(board->port(), 0);
  const std::string mission = slurp(kReplays / "mission.keys");
  const std::string changed = with_first_key_line_changed(mission);
  const std::vector<std::int64_t> changed_scores = simulated_scores(changed);
  ASSERT_EQ(changed_scores.size(), 1u);
  ASSERT_NE(changed_scores[0], 31700);
  const std::string ours = app::data_hash(SKARVEL_DATA_DIR).value();
  const std::string theirs(64, 'c');
  const std::string two = slurp(kShortGames);
  const std::string first = first_of_two(two);
  ASSERT_EQ(simulated_scores(first).size(), 1u);
  ASSERT_EQ(simulated_scores(two).size(), 2u);
  const std::string hostile = "<img src=x onerror=alert(1)>";

  std::int64_t mission_id = 0, first_id = 0;
  struct Row {
    const char* what;
    std::string body;
    int status;
    std::function<void(const json&)> check;
  };
  // The mission sent again as another file: 409, naming its entry.
  auto names_the_mission = [&](const json& a) {
    ASSERT_EQ(a["already"].size(), 1u) << a;
    EXPECT_EQ(a["already"][0]["id"], mission_id);
    EXPECT_EQ(a["already"][0]["place"], 1);
    EXPECT_EQ(a["already"][0]["name"], "");
    EXPECT_EQ(a["already"][0]["watch"],
              "/play/?keys=/api/runs/" + std::to_string(mission_id) + "/keys");
    EXPECT_EQ(a["entries"], a["already"]);
    EXPECT_TRUE(a["error"].is_string());
  };
  auto refused = [](const std::string& why) {
    return [why](const json& a) {
      EXPECT_NE(a["error"].get<std::string>().find(why), std::string::npos)
          << a["error"];
    };
  };
  const std::vector<Row> rows = {
      {"the mission recording", mission, 201,
       [&](const json& a) {
         ASSERT_EQ(a["entries"].size(), 1u);
         EXPECT_EQ(a["already"].size(), 0u);
         EXPECT_EQ(a["api_version"], 1);
         const json& e = a["entries"][0];
         EXPECT_EQ(e["score"], 31700);
         EXPECT_EQ(e["mission_completed"], true);
         EXPECT_EQ(e["stage"], 6);
         EXPECT_EQ(e["place"], 1);
         EXPECT_EQ(e["name"], "");
         EXPECT_EQ(e["game"], 1);
         EXPECT_GT(e["frames"].get<std::int64_t>(), 14000);
         mission_id = e["id"].get<std::int64_t>();
       }},
      {"the same again", mission, 409, names_the_mission},
      {"with comments", with_comment(mission), 409, names_the_mission},
      {"with a blank line", with_blank_line(mission), 409, names_the_mission},
      {"with CRLF line ends", with_crlf(mission), 409, names_the_mission},
      {"after a byte-order mark", "\xEF\xBB\xBF" + mission, 409,
       names_the_mission},
      {"with keys after the game's end", mission + "20000 Z\n20010 A\n", 409,
       names_the_mission},
      {"under another name", mission + host::prompt_line({true, "Imposter"}),
       409, names_the_mission},
      {"with a NUL in a comment", std::string("# a\0b\n", 6) + mission, 409,
       names_the_mission},
      {"with answers the game never read", with_unread_answers(mission), 409,
       names_the_mission},
      {"one key line changed", changed, 201,
       [&](const json& a) {
         ASSERT_EQ(a["entries"].size(), 1u);
         EXPECT_EQ(a["entries"][0]["score"], changed_scores[0]);
         EXPECT_EQ(a["entries"][0]["place"], 2);
       }},
      {"made on other data", "data " + theirs + "\n" + mission, 422,
       [&](const json& a) {
         const std::string why = a["error"];
         EXPECT_NE(why.find(theirs), std::string::npos) << why;
         EXPECT_NE(why.find(ours), std::string::npos) << why;
       }},
      {"only a comment", "# hello\n", 422, refused("no key pressed")},
      {"blank lines", std::string(1000, '\n'), 422, refused("no key pressed")},
      {"a game alone", "game\n", 422, refused("no key pressed")},
      {"no key held", "1 -\n", 422, refused("no key pressed")},
      {"a dive that scores nothing", "game\n1 Z\n", 422, refused("scored 0")},
      {"garbage", "\x89PNG\r\n\x1a\n binary", 422,
       refused("the recording does not read: line 1: '\\x89PNG' is not")},
      {"a bad line further down", "game\n1 Z\n5 Q\n", 422, refused("line 3:")},
      {"a NUL in a key's name", std::string("game\n1 T\0AB\n", 12), 422,
       refused("unknown key 'T\\x00AB'")},
      {"an empty body", "", 422, refused("empty")},
      {"2 MiB", std::string(2 << 20, '#'), 413, refused("1 MiB")},
      {"a game cut by end only", "game\n1 Z\nend 60\n", 422,
       refused("the recording holds no finished game")},
      {"the first of two games", first + host::prompt_line({true, "First"}),
       201,
       [&](const json& a) {
         ASSERT_EQ(a["entries"].size(), 1u);
         EXPECT_EQ(a["entries"][0]["name"], "First");
         first_id = a["entries"][0]["id"];
       }},
      {"both games, sent after the second", two, 201,
       [&](const json& a) {
         ASSERT_EQ(a["entries"].size(), 1u);
         EXPECT_EQ(a["entries"][0]["game"], 2);
         ASSERT_EQ(a["already"].size(), 1u);
         EXPECT_EQ(a["already"][0]["id"], first_id);
         EXPECT_EQ(a["already"][0]["name"], "First");
       }},
      {"a dive, then a game that scores",
       "game\ngame\n1 Z\n" + shifted(first, 102), 201,
       [&](const json& a) {
         ASSERT_EQ(a["entries"].size(), 1u);
         EXPECT_EQ(a["entries"][0]["game"], 2);
         EXPECT_EQ(a["already"].size(), 0u);
         EXPECT_EQ(a["not_entered"],
                   (json::array({{{"game", 1}, {"reason", "scored 0"}}})));
       }},
      {"the first with its version, another game",
       "version 9.9\ndata " + ours + "\n" + first +
           host::prompt_line({true, "Ada\x01\x7f Lovelace\xE2\x80\x8B"}),
       201,
       [&](const json& a) {
         ASSERT_EQ(a["entries"].size(), 1u);
         EXPECT_EQ(a["entries"][0]["version"], "9.9");
         EXPECT_EQ(a["entries"][0]["name"], "Ada Lovelace");
       }},
      {"the first with a name that is markup",
       "version 9.8\n" + first + host::prompt_line({true, hostile}), 201,
       [&](const json& a) {
         ASSERT_EQ(a["entries"].size(), 1u);
         EXPECT_EQ(a["entries"][0]["name"], hostile);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const Answer a = post(*board, row.body);
    EXPECT_EQ(a.status, row.status) << a.text;
    ASSERT_TRUE(a.body.is_object()) << a.text;
    row.check(a.body);
  }

  // The ranking: score, then the earliest; the entry and its recording.
  const Answer all = get(*board, "/api/runs");
  ASSERT_EQ(all.status, 200);
  EXPECT_EQ(all.body["total"], 7);
  std::vector<std::string> names;
  for (std::size_t k = 0; k < all.body["entries"].size(); ++k) {
    const json& e = all.body["entries"][k];
    EXPECT_EQ(e["place"], k + 1);
    if (k > 0) {
      EXPECT_LE(e["score"], all.body["entries"][k - 1]["score"]);
    }
    if (e["score"] == 380) names.push_back(e["name"]);
  }
  // One score: the earliest first.
  EXPECT_EQ(names,
            (std::vector<std::string>{"First", "", "Ada Lovelace", hostile}));
  const Answer ranking = get(*board, "/api/runs?limit=3&offset=1");
  ASSERT_EQ(ranking.status, 200);
  ASSERT_EQ(ranking.body["entries"].size(), 3u);
  EXPECT_EQ(ranking.body["entries"][0]["place"], 2);
  EXPECT_EQ(ranking.body["entries"][0], all.body["entries"][1]);
  const Answer one = get(*board, "/api/runs/" + std::to_string(mission_id));
  EXPECT_EQ(one.status, 200);
  EXPECT_EQ(one.body["score"], 31700);
  EXPECT_EQ(one.body["place"], 1);
  // The recording kept is the game as played: no comment, no line after
  // its end, and it replays to the same score.
  const Answer keys =
      get(*board, "/api/runs/" + std::to_string(mission_id) + "/keys");
  EXPECT_EQ(keys.status, 200);
  EXPECT_EQ(keys.text.find('#'), std::string::npos);
  EXPECT_EQ(keys.text.find("data " + ours + "\n"), 0u)
      << keys.text.substr(0, 80);
  EXPECT_EQ(simulated_scores(keys.text), std::vector<std::int64_t>{31700});
  const Answer second_keys =
      get(*board, "/api/runs/" + std::to_string(first_id) + "/keys");
  EXPECT_NE(second_keys.text.find("prompt ok First\n"), std::string::npos);
  for (const char* missing :
       {"/api/runs/999999", "/api/runs/999999/keys", "/api/runs/x",
        "/api/other", "/play/../board.sqlite", "/admin"}) {
    SCOPED_TRACE(missing);
    const Answer a = get(*board, missing);
    EXPECT_EQ(a.status, 404) << a.text;
    EXPECT_TRUE(a.body["error"].is_string()) << a.text;
  }
  EXPECT_EQ(get(*board, "/api/runs?limit=many").status, 400);
  EXPECT_EQ(get(*board, "/healthz").status, 200);
}

// Each address may add so many bytes of recordings a day; past them the
// board answers 429 until the next day, and stores nothing of the
// recording that would pass them.
TEST_P(BoardApi, TheDailyQuotaAnswers429) {
  // The mission takes some 4.5 KiB stored, the two short games less than
  // one.
  auto board = start({"--rate", "0", "--quota", "4K"});
  ASSERT_GT(board->port(), 0);
  const std::string mission = slurp(kReplays / "mission.keys");
  const Answer refused = post(*board, mission);
  EXPECT_EQ(refused.status, 429) << refused.text;
  EXPECT_GE(std::atoi(refused.retry_after.c_str()), 1);
  EXPECT_TRUE(refused.body["error"].is_string());
  EXPECT_EQ(post(*board, slurp(kShortGames)).status, 201);
  EXPECT_EQ(post(*board, mission).status, 429);
  EXPECT_EQ(get(*board, "/api/runs").body["total"], 2);
  // Games already there cost nothing.
  EXPECT_EQ(post(*board, slurp(kShortGames)).status, 409);
}

// A JSON-schema check of what the API's description uses: type, nullable,
// required,
// properties, additionalProperties false, items, enum, minimum, maximum,
// pattern and $ref into the document's components. Empty when `v` fits,
// else where and why it does not.
std::string schema_misfit(const json& doc, const json& schema, const json& v,
                          const std::string& at = "$") {
  if (schema.contains("$ref")) {
    const std::string ref = schema["$ref"];
    const std::string prefix = "#/components/schemas/";
    if (ref.rfind(prefix, 0) != 0) return at + ": unknown $ref " + ref;
    const json& target =
        doc["components"]["schemas"][ref.substr(prefix.size())];
    return schema_misfit(doc, target, v, at);
  }
  if (v.is_null() && schema.value("nullable", false)) return "";
  if (schema.contains("type")) {
    const std::string type = schema["type"];
    const bool fits = (type == "object" && v.is_object()) ||
                      (type == "array" && v.is_array()) ||
                      (type == "string" && v.is_string()) ||
                      (type == "integer" && v.is_number_integer()) ||
                      (type == "boolean" && v.is_boolean()) ||
                      (type == "number" && v.is_number());
    if (!fits) return at + ": not " + type + ": " + v.dump();
  }
  if (schema.contains("enum")) {
    bool listed = false;
    for (const json& e : schema["enum"]) listed = listed || e == v;
    if (!listed)
      return at + ": " + v.dump() + " not in " + schema["enum"].dump();
  }
  if (schema.contains("minimum") && v.is_number() && v < schema["minimum"]) {
    return at + ": below its minimum";
  }
  if (schema.contains("maximum") && v.is_number() && v > schema["maximum"]) {
    return at + ": above its maximum";
  }
  if (schema.contains("pattern") && v.is_string() &&
      !std::regex_search(v.get<std::string>(),
                         std::regex(schema["pattern"].get<std::string>()))) {
    return at + ": does not match " + schema["pattern"].get<std::string>();
  }
  if (v.is_object()) {
    for (const json& name : schema.value("required", json::array())) {
      if (!v.contains(name)) return at + ": no " + name.get<std::string>();
    }
    const json properties = schema.value("properties", json::object());
    for (const auto& [name, value] : v.items()) {
      if (properties.contains(name)) {
        std::string why =
            schema_misfit(doc, properties[name], value, at + "." + name);
        if (!why.empty()) return why;
      } else if (schema.contains("additionalProperties") &&
                 schema["additionalProperties"] == false) {
        return at + ": undocumented field " + name;
      }
    }
  }
  if (v.is_array() && schema.contains("items")) {
    for (std::size_t k = 0; k < v.size(); ++k) {
      std::string why = schema_misfit(doc, schema["items"], v[k],
                                      at + "[" + std::to_string(k) + "]");
      if (!why.empty()) return why;
    }
  }
  return "";
}

// The API's description says every route, status and field the board
// answers with: each real answer below is one it documents, in the shape it
// documents. The GET routes may be read by other sites, a submission not.
TEST_P(BoardApi, TheApiIsDescribedAsItAnswers) {
  auto board = start({"--rate", "3/min"});
  ASSERT_GT(board->port(), 0);
  const Answer described = get(*board, "/api/openapi.json");
  ASSERT_EQ(described.status, 200);
  const json& doc = described.body;
  ASSERT_TRUE(doc.is_object()) << described.text;
  EXPECT_EQ(doc["openapi"].get<std::string>().rfind("3.", 0), 0u);
  // The description's own shape: every operation has answers, each with a
  // description, and every $ref names a schema it has.
  std::function<void(const json&)> refs = [&](const json& j) {
    if (j.is_object()) {
      if (j.contains("$ref")) {
        const std::string ref = j["$ref"];
        EXPECT_TRUE(doc["components"]["schemas"].contains(
            ref.substr(std::string("#/components/schemas/").size())))
            << ref;
      }
      for (const auto& [k, v] : j.items()) refs(v);
    } else if (j.is_array()) {
      for (const json& v : j) refs(v);
    }
  };
  refs(doc);
  // The check itself bites: an entry short of its fields, or with one more.
  const json entry_ref = {{"$ref", "#/components/schemas/Entry"}};
  EXPECT_NE(schema_misfit(doc, entry_ref, json{{"id", 1}}), "");
  EXPECT_NE(schema_misfit(doc, {{"$ref", "#/components/schemas/Error"}},
                          json{{"api_version", 1}, {"error", "x"}, {"y", 2}}),
            "");
  for (const auto& [path, methods] : doc["paths"].items()) {
    for (const auto& [method, op] : methods.items()) {
      ASSERT_TRUE(op.contains("responses")) << method << " " << path;
      for (const auto& [status, r] : op["responses"].items()) {
        EXPECT_TRUE(r.contains("description"))
            << method << " " << path << " " << status;
      }
    }
  }

  const std::string mission = slurp(kReplays / "mission.keys");
  support::HttpClient c = board->client();
  struct Call {
    std::string method, path, documented, body;
    int status;
  };
  const std::vector<Call> calls = {
      {"post", "/api/runs", "/api/runs", mission, 201},
      {"post", "/api/runs", "/api/runs", mission + "# again\n", 409},
      {"post", "/api/runs", "/api/runs", "game\n", 422},
      {"post", "/api/runs", "/api/runs", "game\n", 429},
      {"get", "/api/runs", "/api/runs", "", 200},
      {"get", "/api/runs?board=today&limit=1", "/api/runs", "", 200},
      {"get", "/api/runs?board=week&name=nobody", "/api/runs", "", 200},
      {"get", "/api/runs?limit=5000", "/api/runs", "", 400},
      {"get", "/api/runs?after=not-a-cursor", "/api/runs", "", 400},
      {"get", "/api/runs/1", "/api/runs/{id}", "", 200},
      {"get", "/api/runs/99", "/api/runs/{id}", "", 404},
      {"get", "/api/runs/1/keys", "/api/runs/{id}/keys", "", 200},
      {"get", "/api/runs/99/keys", "/api/runs/{id}/keys", "", 404},
      {"get", "/api/versions", "/api/versions", "", 200},
      {"get", "/healthz", "/healthz", "", 200},
      {"get", "/", "/", "", 200},
      {"get", "/play/nothing.js", "/play/{file}", "", 404},
      {"get", "/favicon.png", "/favicon.png", "", 200},
  };
  for (const Call& call : calls) {
    SCOPED_TRACE(call.method + " " + call.path);
    auto r = call.method == "post"
                 ? c.Post("/api/runs", call.body, "text/plain")
                 : c.Get(call.path);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, call.status) << r->body.substr(0, 300);
    const json& op = doc["paths"][call.documented][call.method];
    const std::string status = std::to_string(r->status);
    ASSERT_TRUE(op["responses"].contains(status)) << "undocumented " << status;
    const json& answer = op["responses"][status];
    const std::string type = r->get_header_value("Content-Type");
    if (type.rfind("application/json", 0) == 0) {
      ASSERT_TRUE(answer["content"].contains("application/json"))
          << "undocumented JSON";
      EXPECT_EQ(
          schema_misfit(doc, answer["content"]["application/json"]["schema"],
                        json::parse(r->body)),
          "");
    } else {
      EXPECT_TRUE(answer.contains("content")) << type;
    }
    const std::string origin =
        r->get_header_value("Access-Control-Allow-Origin");
    if (call.method == "get" && call.path.rfind("/api/", 0) == 0) {
      EXPECT_EQ(origin, "*");
    } else if (call.method == "post") {
      EXPECT_EQ(origin, "");
    }
  }
}

// The boards of a day and a week hold what was sent today; a version's
// board its version's entries; a name's search that name's entries.
TEST_P(BoardApi, BoardsOfADayAVersionAndAName) {
  auto board = start();
  ASSERT_GT(board->port(), 0);
  const std::string first = first_of_two(slurp(kShortGames));
  ASSERT_EQ(
      post(*board, "version 2.0\n" + first + host::prompt_line({true, "Ada"}))
          .status,
      201);
  ASSERT_EQ(
      post(*board, "version 1.0\n" + first + host::prompt_line({true, "Bo"}))
          .status,
      201);
  ASSERT_EQ(post(*board, "version 1.0\n" + slurp(kShortGames)).status, 201);
  auto total = [&](const std::string& query) {
    return get(*board, "/api/runs?" + query).body["total"];
  };
  EXPECT_EQ(total("board=all"), 3);
  EXPECT_EQ(total("board=today"), 3);
  EXPECT_EQ(total("board=week"), 3);
  EXPECT_EQ(total("version=1.0"), 2);
  EXPECT_EQ(total("version=2.0&board=today"), 1);
  EXPECT_EQ(total("name=Ada"), 1);
  // A name searched as names are kept: with its spaces and a zero-width
  // character.
  EXPECT_EQ(total("name=%20Bo%E2%80%8B%20"), 1);
  const Answer bo = get(*board, "/api/runs?name=Bo");
  ASSERT_EQ(bo.body["entries"].size(), 1u);
  EXPECT_EQ(bo.body["entries"][0]["name"], "Bo");
  EXPECT_EQ(bo.body["entries"][0]["place"], 1);
  EXPECT_EQ(get(*board, "/api/runs?board=year").status, 400);
  EXPECT_EQ(get(*board, "/api/versions").body["versions"],
            (json{"2.0", "1.0"}));
}

// The page's files come from its folder only: not from beside it through
// "..", nor through a link that leads out of it.
TEST_P(BoardApi, TheBrowserPageComesFromItsFolderOnly) {
  const fs::path web = scratch_.path() / "web";
  std::ofstream(web / "index.html") << "<!doctype html><title>page</title>";
  fs::create_directories(web / "sub");
  std::ofstream(web / "sub" / "a.js") << "var a = 1;";
  std::ofstream(scratch_.path() / "secret.txt") << "secret";
  fs::create_symlink(scratch_.path() / "secret.txt", web / "out.txt");
  fs::create_directory_symlink(scratch_.path(), web / "up");
  auto board = start();
  ASSERT_GT(board->port(), 0);

  support::HttpClient c = board->client();
  auto page = c.Get("/play/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->body, "<!doctype html><title>page</title>");
  EXPECT_NE(page->get_header_value("Content-Security-Policy").find("'self'"),
            std::string::npos);
  auto script = c.Get("/play/sub/a.js");
  ASSERT_TRUE(script);
  EXPECT_EQ(script->status, 200);
  EXPECT_EQ(script->get_header_value("Content-Type").rfind("text/javascript"),
            0u);
  for (const char* path :
       {"/play/out.txt", "/play/up/secret.txt", "/play/sub/../../secret.txt",
        "/play/%2e%2e/secret.txt", "/play/sub", "/play//etc/passwd"}) {
    SCOPED_TRACE(path);
    auto r = c.Get(path);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 404);
    EXPECT_EQ(r->body.find("secret"), std::string::npos);
  }
  auto redirect = c.Get("/play");
  ASSERT_TRUE(redirect);
  EXPECT_EQ(redirect->status, 301);

  // A file is fetched once per version: its tag or its date gets 304.
  const std::string tag = script->get_header_value("ETag");
  const std::string date = script->get_header_value("Last-Modified");
  EXPECT_FALSE(tag.empty());
  EXPECT_NE(date.find(" GMT"), std::string::npos) << date;
  EXPECT_FALSE(script->get_header_value("Cache-Control").empty());
  for (const support::HttpHeaders& asked :
       {support::HttpHeaders{{"If-None-Match", tag}},
        support::HttpHeaders{{"If-Modified-Since", date}}}) {
    auto again = c.Get("/play/sub/a.js", asked);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 304) << asked.front().first;
    EXPECT_TRUE(again->body.empty());
  }
  std::ofstream(web / "sub" / "a.js") << "var a = 22;";
  auto changed = c.Get("/play/sub/a.js", {{"If-None-Match", tag}});
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->status, 200);
  EXPECT_EQ(changed->body, "var a = 22;");
  auto icon = c.Get("/favicon.png");
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->status, 200);
  EXPECT_EQ(icon->body.substr(1, 3), "PNG");

  // The board page: its policy allows no script from elsewhere, and none
  // inline.
  auto front = c.Get("/");
  ASSERT_TRUE(front);
  EXPECT_EQ(front->status, 200);
  const std::string policy = front->get_header_value("Content-Security-Policy");
  EXPECT_NE(policy.find("script-src 'self'"), std::string::npos) << policy;
  EXPECT_EQ(policy.find("unsafe-inline"), std::string::npos) << policy;
  EXPECT_EQ(front->body.find("<script>"), std::string::npos);
}

// The ranking: each page tagged (304 for a current copy, a new tag once an
// entry is stored), its next page named in the body and in Link, the
// cursor's pages the same as the offset's, and offsets only so deep.
TEST_P(BoardApi, TheRankingIsTaggedAndPagedByCursor) {
  auto board = start();
  ASSERT_GT(board->port(), 0);
  for (int k = 0; k < 3; ++k) {
    ASSERT_EQ(post(*board, support::other_short_games(k)).status, 201);
  }
  support::HttpClient c = board->client();
  const Answer all = get(*board, "/api/runs?limit=6");
  ASSERT_EQ(all.body["entries"].size(), 6u);
  std::vector<std::int64_t> by_cursor;
  std::string next = "/api/runs?limit=2";
  for (int page = 0; page < 5 && !next.empty(); ++page) {
    auto r = c.Get(next);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
    const json j = json::parse(r->body);
    for (const json& e : j["entries"]) {
      by_cursor.push_back(e["id"].get<std::int64_t>());
      EXPECT_EQ(e["place"], static_cast<int>(by_cursor.size()));
    }
    next = j["next"].is_string() ? j["next"].get<std::string>() : "";
    const std::string link = r->get_header_value("Link");
    EXPECT_EQ(link, next.empty() ? "" : "<" + next + ">; rel=\"next\"");
    EXPECT_FALSE(r->get_header_value("ETag").empty());
    EXPECT_NE(r->get_header_value("Cache-Control").find("max-age="),
              std::string::npos);
  }
  EXPECT_TRUE(next.empty()) << "the pages never ended";
  std::vector<std::int64_t> by_offset;
  for (const json& e : all.body["entries"]) {
    by_offset.push_back(e["id"].get<std::int64_t>());
  }
  EXPECT_EQ(by_cursor, by_offset);

  auto first = c.Get("/api/runs?limit=2");
  ASSERT_TRUE(first);
  const std::string tag = first->get_header_value("ETag");
  auto same = c.Get("/api/runs?limit=2", {{"If-None-Match", tag}});
  ASSERT_TRUE(same);
  EXPECT_EQ(same->status, 304);
  EXPECT_TRUE(same->body.empty());
  ASSERT_EQ(post(*board, support::other_short_games(3)).status, 201);
  // A board on PostgreSQL may keep its page a moment (2 s) for other
  // boards' entries, never for its own.
  auto after = c.Get("/api/runs?limit=2", {{"If-None-Match", tag}});
  ASSERT_TRUE(after);
  EXPECT_EQ(after->status, 200);
  EXPECT_NE(after->get_header_value("ETag"), tag);

  const Answer deep = get(*board, "/api/runs?offset=10001");
  EXPECT_EQ(deep.status, 400);
  EXPECT_NE(deep.text.find("after="), std::string::npos) << deep.text;
  EXPECT_EQ(get(*board, "/api/runs?offset=10000").status, 200);
  EXPECT_EQ(get(*board, "/api/runs?after=bogus").status, 400);
}

// One address may send so many a minute; behind the trusted proxy each
// forwarded address has its own count, and the header of anyone else counts
// for nothing.
TEST_P(BoardApi, TheRateLimitAnswers429) {
  auto board = start({"--rate", "3/min", "--trust-proxy", "127.0.0.1"});
  ASSERT_GT(board->port(), 0);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(post(*board, "not a recording").status, 422) << k;
  }
  const Answer refused = post(*board, "not a recording");
  EXPECT_EQ(refused.status, 429) << refused.text;
  EXPECT_GE(std::atoi(refused.retry_after.c_str()), 1) << refused.text;
  EXPECT_TRUE(refused.body["error"].is_string());
  // Another client behind the proxy.
  EXPECT_EQ(post(*board, "x", {{"X-Forwarded-For", "203.0.113.7"}}).status,
            422);
  board.reset();

  // Not behind a proxy: the header is no way around the limit.
  auto open = start({"--rate", "2"});
  ASSERT_GT(open->port(), 0);
  for (const char* who : {"198.51.100.1", "198.51.100.2", "198.51.100.3"}) {
    post(*open, "x", {{"X-Forwarded-For", who}});
  }
  EXPECT_EQ(post(*open, "x", {{"X-Forwarded-For", "198.51.100.4"}}).status,
            429);
}

// The replay's bounds: a game longer than --max-frames, a recording of more
// games than --max-games, or one whose replay takes more CPU than
// --cpu-seconds, is refused with the reason; a game within them is entered.
TEST_P(BoardApi, TheReplayBoundsRefuseALongerGame) {
  const std::string mission = slurp(kReplays / "mission.keys");
  {
    auto board = start({"--rate", "0", "--max-frames", "5000"});
    ASSERT_GT(board->port(), 0);
    const Answer longer = post(*board, mission);
    EXPECT_EQ(longer.status, 422) << longer.text;
    EXPECT_NE(longer.text.find("5000 frames"), std::string::npos)
        << longer.text;
    const Answer short_games = post(*board, slurp(kShortGames));
    EXPECT_EQ(short_games.status, 201) << short_games.text;
  }
  {
    // Each finished game is an entry: one recording makes so many at most.
    auto board = start({"--rate", "0", "--max-games", "1"});
    ASSERT_GT(board->port(), 0);
    const Answer two = post(*board, "game\ngame\n1 Z\n");
    EXPECT_EQ(two.status, 422) << two.text;
    EXPECT_NE(two.text.find("2 games, more than this board's 1"),
              std::string::npos)
        << two.text;
  }
  {
    auto board = start({"--rate", "0", "--cpu-seconds", "0.001"});
    ASSERT_GT(board->port(), 0);
    const Answer slow = post(*board, mission);
    EXPECT_EQ(slow.status, 422) << slow.text;
    EXPECT_NE(slow.text.find("CPU"), std::string::npos) << slow.text;
    // The store holds the two short games above, and nothing more.
    EXPECT_EQ(get(*board, "/api/runs").body["total"], 2);
  }
}

// Stopped and started again on the same store, the board has every entry.
TEST_P(BoardApi, TheStoreSurvivesARestart) {
  json before;
  {
    auto board = start();
    ASSERT_GT(board->port(), 0);
    ASSERT_EQ(post(*board, slurp(kReplays / "mission.keys")).status, 201);
    ASSERT_EQ(post(*board, slurp(kShortGames)).status, 201);
    before = get(*board, "/api/runs").body;
    EXPECT_EQ(board->stop(), 0);
  }
  auto again = start();
  ASSERT_GT(again->port(), 0);
  const json after = get(*again, "/api/runs").body;
  EXPECT_EQ(after["total"], 3);
  EXPECT_EQ(after, before);
  // And still knows what it was sent.
  EXPECT_EQ(post(*again, slurp(kShortGames)).status, 409);
}

INSTANTIATE_TEST_SUITE_P(Stores, BoardApi, testing::ValuesIn(kStores),
                         [](const testing::TestParamInfo<StoreKind>& kind) {
                           return std::string(kind.param.name);
                         });

// A store that is down: every call says so.
class DownStore : public board::Store {
 public:
  std::vector<board::AddResult> add_runs(
      const std::vector<board::NewRun>&) override {
    throw down();
  }
  std::vector<board::Entry> ranking(const board::RankingFilter&, int,
                                    int) override {
    throw down();
  }
  std::int64_t count(const board::RankingFilter&) override { throw down(); }
  std::vector<board::Entry> ranking_after(const board::RankingFilter&, int,
                                          const board::RankCursor&) override {
    throw down();
  }
  std::vector<std::string> versions() override { throw down(); }
  std::int64_t stored_since(const std::string&, const std::string&) override {
    throw down();
  }
  std::vector<board::Entry> sent_before(const std::string&) override {
    throw down();
  }
  void remember_sent(const std::string&,
                     const std::vector<std::int64_t>&) override {
    throw down();
  }
  std::optional<board::Entry> entry(std::int64_t) override { throw down(); }
  std::int64_t place(std::int64_t) override { throw down(); }
  std::optional<std::string> keys(std::int64_t) override { throw down(); }
  bool healthy() override { return false; }

 private:
  static board::StoreUnavailable down() {
    return board::StoreUnavailable("the database is gone");
  }
};

// While the store is unavailable every route that needs it answers 503 with
// Retry-After, a submission too, after its replay.
TEST(BoardServer, AnUnavailableStoreAnswers503WithRetryAfter) {
  signal(SIGPIPE, SIG_IGN);
  // The replays read the data files from the working folder.
  support::ScratchDir scratch;
  fs::current_path(SKARVEL_DATA_DIR);
  DownStore store;
  board::ServerOptions options;
  options.port = 0;
  options.rate_per_minute = 0;
  board::Server server(store, options);
  std::string why;
  ASSERT_TRUE(server.bind(why)) << why;
  std::thread serving([&server] { server.serve(); });
  support::HttpClient c("127.0.0.1", server.port());
  c.set_read_timeout(120);
  std::vector<support::HttpResult> answers;
  answers.push_back(c.Get("/api/runs"));
  answers.push_back(c.Get("/api/runs/1"));
  answers.push_back(c.Get("/api/runs/1/keys"));
  answers.push_back(c.Get("/healthz"));
  answers.push_back(c.Post("/api/runs", "game\n1 Z\n", "text/plain"));
  server.stop();
  serving.join();
  for (const support::HttpResult& r : answers) {
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 503) << r->body;
    EXPECT_GE(std::atoi(r->get_header_value("Retry-After").c_str()), 1);
  }
  EXPECT_TRUE(json::parse(answers[0]->body)["error"].is_string());
}

// The exit status of skarvel-board with these arguments, run to its end
// (on the game's data, its output thrown away); -1 when it does not end
// within 30 s.
int board_status(const std::vector<std::string>& args) {
  std::vector<std::string> words = {SKARVEL_BINARY_DIR "/skarvel-board",
                                    "--data", SKARVEL_DATA_DIR};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  const int spawned =
      posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  for (int k = 0; k < 300; ++k) {
    int w = 0;
    if (waitpid(pid, &w, WNOHANG) == pid) {
      return WIFEXITED(w) ? WEXITSTATUS(w) : -1;
    }
    usleep(100000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

// A bad command line ends with 2 before anything is opened; a store that
// cannot be opened or an address that cannot be bound, with 1.
TEST(BoardCommandLine, BadArgumentsTwoAndWhatCannotOpenOne) {
  support::ScratchDir scratch;
  const std::string db = (scratch.path() / "b.sqlite").string();
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  // An address in use: one this test holds.
  const int holder = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t at_size = sizeof at;
  ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  ASSERT_EQ(listen(holder, 1), 0);
  getsockname(holder, reinterpret_cast<sockaddr*>(&at), &at_size);
  const int taken = ntohs(at.sin_port);
  const Case cases[] = {
      {{"--bogus"}, 2},
      {{"--listen", "nohost"}, 2},
      {{"--listen", "127.0.0.1:99999"}, 2},
      {{"--rate", "many"}, 2},
      {{"--workers", "0"}, 2},
      {{"--max-frames", "0"}, 2},
      {{"--cpu-seconds", "-1"}, 2},
      {{"--max-games"}, 2},
      {{"--db", (scratch.path() / "no" / "such" / "b.sqlite").string(),
        "--listen", "127.0.0.1:0"},
       1},
      {{"--db", db, "--listen", "127.0.0.1:" + std::to_string(taken)}, 1},
      {{"--help"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    EXPECT_EQ(board_status(c.args), c.status);
  }
  close(holder);
}

}  // namespace
