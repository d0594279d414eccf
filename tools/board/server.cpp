#include "tools/board/server.h"

#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <unordered_map>
#include <vector>

#include "host/key_script.h"
#include "platform/numbers.h"
#include "tools/board/connection_threads.h"
#include "tools/board/names.h"
#include "tools/board/packed.h"
#include "tools/board/page.h"

namespace board {

namespace fs = std::filesystem;
using nlohmann::json;

std::string iso_date(std::int64_t unix_seconds) {
  const std::time_t t = static_cast<std::time_t>(unix_seconds);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return buf;
}

namespace {

// How long a connection may stay silent, reading or writing, and how many
// connections (each a thread) the board serves at once; more wait.
constexpr int kIdleSeconds = 5;
constexpr std::size_t kMaxConnections = 512;

// When the request that this connection's thread answers began (after its
// header was read), for the log line.
thread_local std::chrono::steady_clock::time_point request_started;

// Text for the log: control bytes shown as '?', at most `max` bytes.
std::string printable(const std::string& text, std::size_t max) {
  std::string s = text.substr(0, max);
  for (char& c : s) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return s;
}

// How much of a body too large is read all the same before the answer.
constexpr std::size_t kDrained = 8 << 20;

// The replaying threads: each submission's replay runs on one of them, so
// that its CPU clock is that replay's alone.
class ReplayPool {
 public:
  explicit ReplayPool(int threads) {
    for (int i = 0; i < threads; ++i) {
      threads_.emplace_back([this] { work(); });
    }
  }
  ~ReplayPool() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closing_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  ReplayPool(const ReplayPool&) = delete;
  ReplayPool& operator=(const ReplayPool&) = delete;

  std::future<Replayed> replay(ReadRecording read, ReplayLimits limits) {
    std::packaged_task<Replayed()> task(
        [read = std::move(read), limits = std::move(limits)]() mutable {
          return replay_recording(std::move(read), limits);
        });
    std::future<Replayed> done = task.get_future();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back(std::move(task));
    }
    wake_.notify_one();
    return done;
  }

 private:
  void work() {
    for (;;) {
      std::packaged_task<Replayed()> task;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return closing_ || !queue_.empty(); });
        if (queue_.empty()) return;
        task = std::move(queue_.front());
        queue_.pop_front();
      }
      task();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::packaged_task<Replayed()>> queue_;
  bool closing_ = false;
  std::vector<std::thread> threads_;
};

// A token bucket per client address: a minute's worth of submissions at
// once, refilled steadily.
class RateLimit {
 public:
  explicit RateLimit(int per_minute) : per_minute_(per_minute) {}

  // 0 when `who` may submit now (a token is taken), else the seconds until
  // it may.
  int take(const std::string& who) {
    if (per_minute_ <= 0) return 0;
    const auto now = std::chrono::steady_clock::now();
    const double capacity = per_minute_;
    const double per_second = per_minute_ / 60.0;
    std::lock_guard<std::mutex> lock(mutex_);
    // The table forgets the addresses whose buckets are full again.
    if (buckets_.size() > 100000) {
      for (auto it = buckets_.begin(); it != buckets_.end();) {
        const double seconds =
            std::chrono::duration<double>(now - it->second.at).count();
        it = it->second.tokens + seconds * per_second >= capacity
                 ? buckets_.erase(it)
                 : std::next(it);
      }
    }
    auto [it, fresh] = buckets_.try_emplace(who, Bucket{capacity, now});
    Bucket& b = it->second;
    if (!fresh) {
      const double seconds = std::chrono::duration<double>(now - b.at).count();
      b.tokens = std::min(capacity, b.tokens + seconds * per_second);
      b.at = now;
    }
    if (b.tokens >= 1) {
      b.tokens -= 1;
      return 0;
    }
    return std::max(1, static_cast<int>((1 - b.tokens) / per_second + 0.999));
  }

 private:
  struct Bucket {
    double tokens;
    std::chrono::steady_clock::time_point at;
  };
  int per_minute_;
  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
};

// The page at / and its own script and style: nothing from elsewhere, no
// script in the page itself, and the names go into the table as text.
constexpr const char* kBoardPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
    "connect-src 'self'; form-action 'self'; base-uri 'none'; "
    "frame-ancestors 'none'";
// The browser page carries its script inline and compiles WebAssembly.
constexpr const char* kPlayPolicy =
    "default-src 'self'; script-src 'self' 'unsafe-inline' "
    "'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; img-src 'self' "
    "data:; connect-src 'self'; object-src 'none'; base-uri 'none'; "
    "frame-ancestors 'none'";

std::string content_type_of(const fs::path& file) {
  static const std::pair<const char*, const char*> kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".wasm", "application/wasm"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".png", "image/png"},
      {".bmp", "image/bmp"},
      {".wav", "audio/wav"},
      {".txt", "text/plain; charset=utf-8"},
      {".keys", "text/plain; charset=utf-8"},
  };
  const std::string ext = file.extension().string();
  for (const auto& [e, type] : kTypes) {
    if (ext == e) return type;
  }
  return "application/octet-stream";
}

void send_json(httplib::Response& res, int status, const json& body) {
  res.status = status;
  res.set_content(
      body.dump(-1, ' ', false, json::error_handler_t::replace) + "\n",
      "application/json");
}

// Every JSON answer says the version of its fields: a field once named
// keeps its name and meaning within a version.
constexpr int kApiVersion = 1;

void send_error(httplib::Response& res, int status, const std::string& why) {
  send_json(res, status,
            json{{"api_version", kApiVersion}, {"error", visible_bytes(why)}});
}

std::int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

struct Server::Impl {
  Impl(Store& s, ServerOptions o)
      : store(s),
        options(std::move(o)),
        pool(std::max(1, options.workers)),
        rate(options.rate_per_minute) {}

  Store& store;
  ServerOptions options;
  ReplayPool pool;
  RateLimit rate;
  httplib::Server http;
  int port = 0;
  int listening = -1;  // the listening socket, once bound

  json entry_json(const Entry& e, std::int64_t place) {
    const std::string id = std::to_string(e.id);
    return json{{"id", e.id},
                {"run_id", e.run_id},
                {"game", e.game},
                {"score", e.score},
                {"name", e.name},
                {"frames", e.frames},
                {"stage", e.stage},
                {"mission_completed", e.mission_completed},
                {"date", e.date},
                {"version", e.version},
                {"place", place},
                {"keys", "/api/runs/" + id + "/keys"},
                {"watch", "/play/?keys=/api/runs/" + id + "/keys"}};
  }

  json entries_json(const std::vector<Entry>& entries) {
    json list = json::array();
    for (const Entry& e : entries)
      list.push_back(entry_json(e, store.place(e.id)));
    return list;
  }

  // The address the submission came from: the peer, or behind the trusted
  // proxy the last address it added to X-Forwarded-For.
  std::string client_of(const httplib::Request& req) {
    if (options.trust_proxy.empty() || req.remote_addr != options.trust_proxy) {
      return req.remote_addr;
    }
    std::string forwarded = req.get_header_value("X-Forwarded-For");
    const std::size_t comma = forwarded.rfind(',');
    if (comma != std::string::npos) forwarded.erase(0, comma + 1);
    const auto first = forwarded.find_first_not_of(" \t");
    const auto last = forwarded.find_last_not_of(" \t");
    if (first == std::string::npos) return req.remote_addr;
    return forwarded.substr(first, last - first + 1);
  }

  // The body is read here, whatever type the client gave it (the library
  // would otherwise parse a form's body, with limits of its own).
  void submit(const httplib::Request& req, httplib::Response& res,
              const httplib::ContentReader& reader) {
    const std::string who = client_of(req);
    if (const int wait = rate.take(who); wait > 0) {
      res.set_header("Retry-After", std::to_string(wait));
      send_error(res, 429,
                 "too many submissions from this address; try again in " +
                     std::to_string(wait) + " s");
      return;
    }
    // A body too large is still read (up to kDrained) but not kept, so the
    // client is sure to see the answer instead of a connection cut short.
    std::string body;
    bool too_large = false;
    const bool read = reader([&](const char* data, std::size_t size) {
      if (too_large || body.size() + size > options.max_body) {
        too_large = true;
        body.clear();
        return true;
      }
      body.append(data, size);
      return true;
    });
    // Past kDrained the library gives up reading before the reader sees it.
    too_large =
        too_large ||
        platform::parse_count(req.get_header_value("Content-Length"), INT64_MAX)
                .value_or(0) > static_cast<std::int64_t>(options.max_body);
    if (too_large) {
      send_error(res, 413, "the recording is larger than 1 MiB");
      return;
    }
    if (!read) {
      send_error(res, 400, "the recording could not be read");
      return;
    }
    if (body.empty()) {
      send_error(res, 422, "the recording is empty");
      return;
    }
    ReadRecording recording = read_recording(body, options.limits);
    body = std::string();  // never kept as sent
    if (!recording.ok) {
      send_error(res, 422, recording.error);
      return;
    }
    // The same recording again (another name, other comments): answered
    // from the store, with no replay.
    const std::string sent_hash = recording.sent_hash;
    if (std::vector<Entry> before = store.sent_before(sent_hash);
        !before.empty()) {
      send_json(res, 409, games_answer({}, before));
      return;
    }
    const std::int64_t now = now_seconds();
    const std::string today = iso_date(now - now % 86400);
    std::int64_t stored =
        options.quota > 0 ? store.stored_since(who, today) : 0;
    if (options.quota > 0 && stored >= options.quota) {
      over_quota(res, now);
      return;
    }
    Replayed played = pool.replay(std::move(recording), options.limits).get();
    if (!played.ok) {
      send_error(res, 422, played.error);
      return;
    }
    const std::string date = iso_date(now);
    std::vector<NewRun> runs;
    std::string refused;  // why the last game that is not an entry is not
    std::int64_t adding = 0;
    for (const PlayedGame& g : played.games) {
      const std::string game = played.games.size() > 1
                                   ? "game " + std::to_string(g.entry.game)
                                   : "the game";
      if (g.no_key) {
        refused = game + " was played with no key pressed";
        continue;
      }
      if (g.entry.score == 0) {
        refused = game + " scored 0";
        continue;
      }
      NewRun run;
      run.content_hash = g.identity;
      run.keys = g.recording;
      run.version = played.version;
      run.data_hash = played.data_hash;
      run.client = who;
      Entry e = g.entry;
      e.date = date;
      e.version = played.version;
      run.entries.push_back(std::move(e));
      if (options.quota > 0)
        adding += static_cast<std::int64_t>(pack(run.keys).size());
      runs.push_back(std::move(run));
    }
    if (runs.empty()) {
      send_error(res, 422,
                 refused.empty() ? "the recording holds no game to enter"
                                 : refused + ": it is not entered");
      return;
    }
    // The quota counts every game of the recording as new (those already
    // on the board too): a recording that would pass it is not stored.
    if (options.quota > 0 && stored + adding > options.quota) {
      over_quota(res, now);
      return;
    }
    std::vector<Entry> made, already;
    for (const AddResult& added : store.add_runs(runs)) {
      std::vector<Entry>& list = added.inserted ? made : already;
      list.insert(list.end(), added.entries.begin(), added.entries.end());
    }
    std::vector<std::int64_t> ids;
    for (const Entry& e : made) ids.push_back(e.id);
    for (const Entry& e : already) ids.push_back(e.id);
    store.remember_sent(sent_hash, ids);
    if (made.empty()) {
      send_json(res, 409, games_answer({}, already));
      return;
    }
    res.set_header("Location", "/api/runs/" + std::to_string(made.front().id));
    send_json(res, 201, games_answer(made, already));
  }

  // The answer to a submission: the entries it made and the games in it
  // that were on the board before. On 409 (nothing new) "entries" holds
  // those too, as the board has always answered.
  json games_answer(const std::vector<Entry>& made,
                    const std::vector<Entry>& already) {
    json answer{{"api_version", kApiVersion},
                {"entries", entries_json(made.empty() ? already : made)},
                {"already", entries_json(already)}};
    if (made.empty()) {
      answer["error"] = already.size() == 1
                            ? "this game is on the board already"
                            : "these games are on the board already";
    }
    return answer;
  }

  void over_quota(httplib::Response& res, std::int64_t now) {
    const std::int64_t wait = 86400 - now % 86400;
    res.set_header("Retry-After", std::to_string(wait));
    send_error(res, 429,
               "this address has sent its day's share of recordings; try "
               "again tomorrow (UTC)");
  }

  void ranking(const httplib::Request& req, httplib::Response& res) {
    auto number = [&](const char* name, std::int64_t fallback,
                      std::int64_t max) -> std::optional<std::int64_t> {
      if (!req.has_param(name)) return fallback;
      auto n = platform::parse_count(req.get_param_value(name), max);
      return n;
    };
    const auto limit = number("limit", 100, 1000);
    const auto offset = number("offset", 0, INT32_MAX);
    if (!limit || !offset) {
      send_error(res, 400, "limit is 0 to 1000 and offset 0 or more");
      return;
    }
    const std::vector<Entry> entries =
        store.ranking(static_cast<int>(*limit), static_cast<int>(*offset));
    json list = json::array();
    for (std::size_t k = 0; k < entries.size(); ++k) {
      list.push_back(
          entry_json(entries[k], *offset + static_cast<std::int64_t>(k) + 1));
    }
    send_json(
        res, 200,
        json{{"total", store.count()}, {"offset", *offset}, {"entries", list}});
  }

  std::optional<std::int64_t> id_of(const httplib::Request& req) {
    return platform::parse_count(req.matches[1].str(), INT64_C(1) << 53);
  }

  void one(const httplib::Request& req, httplib::Response& res) {
    const auto id = id_of(req);
    const std::optional<Entry> e = id ? store.entry(*id) : std::nullopt;
    if (!e) {
      send_error(res, 404, "no such entry");
      return;
    }
    send_json(res, 200, entry_json(*e, store.place(e->id)));
  }

  void keys(const httplib::Request& req, httplib::Response& res) {
    const auto id = id_of(req);
    const std::optional<std::string> text = id ? store.keys(*id) : std::nullopt;
    if (!text) {
      send_error(res, 404, "no such entry");
      return;
    }
    // Opened on its own, the recording is inert text.
    res.set_header("Content-Security-Policy", "sandbox; default-src 'none'");
    res.set_content(*text, "text/plain; charset=utf-8");
  }

  // A file of the browser page, only from inside its folder: no "..", no
  // link that leads out of it, nothing but regular files.
  void play(const httplib::Request& req, httplib::Response& res) {
    std::string rel = req.matches[1].str();
    if (rel.empty()) rel = "index.html";
    if (options.web_dir.empty()) {
      send_error(res, 404, "this board serves no browser page");
      return;
    }
    const fs::path wanted(rel);
    bool plain = rel.find('\0') == std::string::npos &&
                 rel.find('\\') == std::string::npos && !wanted.is_absolute();
    for (const fs::path& part : wanted) {
      plain = plain && part != ".." && part != ".";
    }
    std::error_code ec;
    const fs::path root = fs::canonical(options.web_dir, ec);
    const fs::path file =
        plain && !ec ? fs::canonical(root / wanted, ec) : fs::path();
    const auto [inside, rest] =
        std::mismatch(root.begin(), root.end(), file.begin(), file.end());
    if (!plain || ec || inside != root.end() ||
        !fs::is_regular_file(file, ec)) {
      send_error(res, 404, "no such file");
      return;
    }
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)),
                      std::istreambuf_iterator<char>());
    if (!in && !in.eof()) {
      send_error(res, 500, "the file cannot be read");
      return;
    }
    const std::string type = content_type_of(file);
    if (type.rfind("text/html", 0) == 0) {
      res.set_header("Content-Security-Policy", kPlayPolicy);
    }
    res.set_content(bytes, type.c_str());
  }

  void routes() {
    // The submission's own reader counts the bytes up to the limit; past
    // kDrained the library refuses the body unread.
    http.set_payload_max_length(std::max(options.max_body, kDrained));
    http.set_default_headers({{"X-Content-Type-Options", "nosniff"},
                              {"Referrer-Policy", "same-origin"}});
    auto guarded = [this](auto handler) {
      return
          [this, handler](const httplib::Request& req, httplib::Response& res) {
            try {
              (this->*handler)(req, res);
            } catch (const StoreUnavailable& e) {
              res.set_header("Retry-After", "30");
              send_error(res, 503, "the store is unavailable; try again later");
            }
          };
    };
    http.Post(
        "/api/runs", [this](const httplib::Request& req, httplib::Response& res,
                            const httplib::ContentReader& reader) {
          try {
            submit(req, res, reader);
          } catch (const StoreUnavailable&) {
            res.set_header("Retry-After", "30");
            send_error(res, 503, "the store is unavailable; try again later");
          }
        });
    http.Get("/api/runs", guarded(&Impl::ranking));
    http.Get(R"(/api/runs/(\d+))", guarded(&Impl::one));
    http.Get(R"(/api/runs/(\d+)/keys)", guarded(&Impl::keys));
    http.Get("/healthz",
             [this](const httplib::Request&, httplib::Response& res) {
               const bool ok = store.healthy();
               if (!ok) res.set_header("Retry-After", "30");
               send_json(res, ok ? 200 : 503, json{{"healthy", ok}});
             });
    http.Get("/", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Content-Security-Policy", kBoardPolicy);
      res.set_content(kBoardHtml, "text/html; charset=utf-8");
    });
    http.Get("/board.js", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(kBoardScript, "text/javascript; charset=utf-8");
    });
    http.Get("/board.css", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(kBoardStyle, "text/css; charset=utf-8");
    });
    http.Get("/play", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("/play/", 301);
    });
    http.Get("/play/(.*)", guarded(&Impl::play));
    // Any other route, and a body too large (the library refuses it before
    // a handler sees it): the answer is JSON with its reason.
    http.set_error_handler([](const httplib::Request&, httplib::Response& res) {
      if (!res.body.empty()) return;
      switch (res.status) {
        case 404:
          send_error(res, 404, "no such route");
          break;
        case 413:
          send_error(res, 413, "the recording is larger than 1 MiB");
          break;
        default:
          send_error(res, res.status,
                     "the request was refused (HTTP " +
                         std::to_string(res.status) + ")");
      }
    });
    http.set_exception_handler([](const httplib::Request&,
                                  httplib::Response& res, std::exception_ptr) {
      send_error(res, 500, "the board failed on this request");
    });
    // Reading a request: a connection that sends nothing for 5 s is
    // closed, and so is one kept alive that starts no new request within 5
    // s; writing an answer gives up after 5 s without progress.
    http.set_read_timeout(kIdleSeconds, 0);
    http.set_write_timeout(kIdleSeconds, 0);
    http.set_keep_alive_timeout(kIdleSeconds);
    http.set_keep_alive_max_count(100);
    // An answer goes out as soon as it is written: without this the body,
    // written after the header, waits for the client's delayed
    // acknowledgement of the header (40 ms on Linux) on a kept-alive
    // connection.
    http.set_tcp_nodelay(true);
    // Every connection on a thread of its own while it is open, so that
    // clients that trickle their requests in hold only their own; replays
    // still wait for the pool of workers.
    http.new_task_queue = [] { return new ConnectionThreads(kMaxConnections); };
    // One line per request on standard output: when, who, what, the
    // answer, its size and how long it took; never a recording's content.
    http.set_pre_routing_handler(
        [](const httplib::Request&, httplib::Response&) {
          request_started = std::chrono::steady_clock::now();
          return httplib::Server::HandlerResponse::Unhandled;
        });
    http.set_logger(
        [this](const httplib::Request& req, const httplib::Response& res) {
          log_request(req, res);
        });
  }

  void log_request(const httplib::Request& req, const httplib::Response& res) {
    const auto now = std::chrono::system_clock::now();
    std::string line =
        iso_date(std::chrono::duration_cast<std::chrono::seconds>(
                     now.time_since_epoch())
                     .count()) +
        " " + client_of(req) + " " + printable(req.method, 16) + " " +
        printable(req.path, 200) + " " + std::to_string(res.status) + " " +
        std::to_string(res.body.size()) + " B ";
    const auto started = request_started;
    request_started = {};
    if (started == std::chrono::steady_clock::time_point{}) {
      line += "-";
    } else {
      line +=
          std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - started)
                             .count()) +
          " ms";
    }
    line += "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
  }
};

Server::Server(Store& store, ServerOptions options)
    : impl_(std::make_unique<Impl>(store, std::move(options))) {
  impl_->routes();
}

Server::~Server() = default;

bool Server::bind(std::string& error) {
  // The library listens with a queue of 5 connections not yet accepted: a
  // burst of new clients (a page's visitors, a load test) overflows it, and
  // each connection past it waits a second for its retry. Listening again
  // on the same socket lengthens the queue to the system's limit.
  Impl& i = *impl_;
  // Only SO_REUSEADDR (a restart binds at once past the old connections'
  // wait): the library's SO_REUSEPORT would let a second board bind the
  // same port as a running one and silently share its clients.
  i.http.set_socket_options([&i](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    i.listening = sock;
  });
  bool bound = false;
  if (i.options.port == 0) {
    i.port = i.http.bind_to_any_port(i.options.host);
    bound = i.port > 0;
  } else if (i.http.bind_to_port(i.options.host, i.options.port)) {
    i.port = i.options.port;
    bound = true;
  }
  if (bound) {
    if (i.listening >= 0) ::listen(i.listening, SOMAXCONN);
    return true;
  }
  error = "cannot listen on " + impl_->options.host + ":" +
          std::to_string(impl_->options.port);
  return false;
}

int Server::port() const { return impl_->port; }

void Server::serve() { impl_->http.listen_after_bind(); }

void Server::stop() { impl_->http.stop(); }

}  // namespace board
