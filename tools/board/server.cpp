#include "tools/board/server.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <limits>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <unordered_map>
#include <vector>

#include "host/key_script.h"
#include "platform/numbers.h"
#include "tools/board/http.h"
#include "tools/board/http_server.h"
#include "tools/board/names.h"
#include "tools/board/packed.h"
#include "tools/board/page.h"
#include "tools/board/recording.h"

extern const std::uint8_t board_favicon_png[];
extern const std::size_t board_favicon_png_size;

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

// Text for the log: at most `max` bytes of it, every byte outside printable
// ASCII (and the backslash) written as \xHH, so that no field can end the
// line or reach the terminal as a control sequence.
std::string printable(const std::string& text, std::size_t max) {
  static const char kHex[] = "0123456789abcdef";
  std::string s;
  for (std::size_t i = 0; i < text.size() && i < max; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c >= 0x7f || c == '\\') {
      s += "\\x";
      s += kHex[c >> 4];
      s += kHex[c & 15];
    } else {
      s += static_cast<char>(c);
    }
  }
  if (text.size() > max) s += "...";
  return s;
}

// The replaying threads: each submission is answered on one of them, its
// replay on that thread's CPU clock alone, and never on a thread that
// serves connections.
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

  // The task is called with true when the board stops before it begins.
  void run(std::function<void(bool stopped)> task) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back(std::move(task));
    }
    wake_.notify_one();
  }

  // What is queued from now on is told that the board stops.
  void stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
  }

 private:
  void work() {
    for (;;) {
      std::function<void(bool)> task;
      bool stopped = false;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return closing_ || !queue_.empty(); });
        if (queue_.empty()) return;
        task = std::move(queue_.front());
        queue_.pop_front();
        stopped = stopped_;
      }
      task(stopped);
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void(bool)>> queue_;
  bool closing_ = false;
  bool stopped_ = false;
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

void send_json(http::Response& res, int status, const json& body) {
  res.status = status;
  res.set_body(body.dump(-1, ' ', false, json::error_handler_t::replace) + "\n",
               "application/json");
}

// Every JSON answer says the version of its fields: a field once named
// keeps its name and meaning within a version.
constexpr int kApiVersion = 1;

void send_error(http::Response& res, int status, const std::string& why) {
  send_json(res, status,
            json{{"api_version", kApiVersion}, {"error", visible_bytes(why)}});
}

// A query value with everything but letters, digits and "-._~" as %HH.
std::string url_encoded(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) != 0 || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// The page playing an entry's game, with the name the board gave it for a
// prompt its recording does not answer.
std::string watch_link(const Entry& e) {
  std::string link = "/play/?keys=/api/runs/" + std::to_string(e.id) + "/keys";
  if (!e.name.empty()) link += "&name=" + url_encoded(e.name);
  return link;
}

std::int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// What the board answers for a request the network layer refuses by itself
// (a body too large, a request it cannot read) and for a path it does not
// know: JSON with its reason, as every other answer.
http::Response refusal(int status) {
  http::Response res;
  switch (status) {
    case 404:
      send_error(res, 404, "no such route");
      break;
    case 413:
      send_error(res, 413, "the recording is larger than 1 MiB");
      break;
    case 500:
      send_error(res, 500, "the board failed on this request");
      break;
    default:
      send_error(
          res, status,
          "the request was refused (HTTP " + std::to_string(status) + ")");
  }
  return res;
}

// Ranking pages by offset go this deep; past it, by cursor.
constexpr std::int64_t kMaxOffset = 10000;

// A short tag of a body's bytes (64-bit FNV-1a), for ETag.
std::string content_tag(const std::string& bytes) {
  std::uint64_t h = 1469598103934665603ULL;
  for (const char c : bytes) {
    h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx",
                static_cast<unsigned long long>(h));
  return text;
}

// If-None-Match names `etag` (or is "*"): the client's copy is current.
bool etag_matches(const std::string& if_none_match, const std::string& etag) {
  if (if_none_match.empty()) return false;
  std::size_t at = 0;
  while (at < if_none_match.size()) {
    std::size_t comma = if_none_match.find(',', at);
    if (comma == std::string::npos) comma = if_none_match.size();
    std::string tag = if_none_match.substr(at, comma - at);
    tag.erase(0, tag.find_first_not_of(" \t"));
    tag.erase(tag.find_last_not_of(" \t") + 1);
    if (tag.rfind("W/", 0) == 0) tag.erase(0, 2);
    if (tag == "*" || tag == etag) return true;
    at = comma + 1;
  }
  return false;
}

// Headers on every answer: no guessing of types, no address of the board
// sent elsewhere, and no page of the board in another site's frame.
void secure(http::Response& res) {
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Referrer-Policy", "same-origin");
  if (res.header("Content-Security-Policy").empty()) {
    res.set_header("Content-Security-Policy",
                   "default-src 'none'; frame-ancestors 'none'");
  }
}

// A date as HTTP writes it: "Sun, 03 Jan 2027 19:02:53 GMT".
std::string http_date(std::time_t t) {
  std::tm utc{};
  gmtime_r(&t, &utc);
  char buf[64];
  std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &utc);
  return buf;
}

struct Server::Impl {
  Impl(Store& s, ServerOptions o)
      : store(s),
        options(std::move(o)),
        rate(options.rate_per_minute),
        every_request(options.requests_per_minute),
        net([this](http::Request r,
                   http::HttpServer::Answer a) { dispatch(std::move(r), a); },
            [](int status) {
              http::Response res = refusal(status);
              secure(res);
              return res;
            },
            with_exempt(options)),
        pool(std::max(1, options.workers)) {
    add_routes();
  }

  // The trusted proxy's connections are not limited per address.
  static http::Limits with_exempt(const ServerOptions& o) {
    http::Limits l = o.net;
    l.exempt = o.trust_proxy;
    return l;
  }

  Store& store;
  ServerOptions options;
  RateLimit rate;           // submissions
  RateLimit every_request;  // requests of any kind
  http::Routes routes;
  // The network before the replaying threads: those are ended first, so
  // that no answer of theirs is sent into a network already gone.
  http::HttpServer net;
  ReplayPool pool;

  // The client's network, as the rates count it.
  std::string network_of(const http::Request& req) {
    return http::network_of(client_of(req), options.net.prefix_v4,
                            options.net.prefix_v6);
  }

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
                {"watch", watch_link(e)}};
  }

  json entries_json(const std::vector<Entry>& entries) {
    json list = json::array();
    for (const Entry& e : entries)
      list.push_back(entry_json(e, store.place(e.id)));
    return list;
  }

  // The address the request came from: the peer, or behind the trusted
  // proxy the last address it added to X-Forwarded-For.
  std::string client_of(const http::Request& req) {
    if (options.trust_proxy.empty() ||
        req.remote_address != options.trust_proxy) {
      return req.remote_address;
    }
    std::string forwarded = req.header("X-Forwarded-For");
    const std::size_t comma = forwarded.rfind(',');
    if (comma != std::string::npos) forwarded.erase(0, comma + 1);
    const auto first = forwarded.find_first_not_of(" \t");
    const auto last = forwarded.find_last_not_of(" \t");
    if (first == std::string::npos) return req.remote_address;
    return forwarded.substr(first, last - first + 1);
  }

  // Runs on a replaying thread.
  void submit(const http::Request& req, http::Response& res) {
    // The quota counts by the client's network, as the rate does.
    const std::string who = network_of(req);
    if (const int wait = rate.take(who); wait > 0) {
      res.set_header("Retry-After", std::to_string(wait));
      send_error(res, 429,
                 "too many submissions from this address; try again in " +
                     std::to_string(wait) + " s");
      return;
    }
    // The recording as the body itself, or as the one file of a form (an
    // HTML form, curl -F); a body of no declared type is taken as it is.
    const std::string content_type = req.header("Content-Type");
    const std::string type = http::media_type(content_type);
    std::string body;
    if (type.empty() || type == "text/plain" ||
        type == "application/octet-stream") {
      body = req.body;
    } else if (type == "multipart/form-data") {
      std::string why;
      auto file = http::multipart_file(req.body, content_type, why);
      if (!file) {
        send_error(res, 400, why);
        return;
      }
      body = std::move(*file);
    } else {
      send_error(res, 415,
                 "a recording is sent as text/plain, "
                 "application/octet-stream or the one file of a "
                 "multipart/form-data form, not " +
                     type);
      return;
    }
    if (body.empty()) {
      send_error(res, 422, "the recording is empty");
      return;
    }
    ReadRecording recording = read_recording(body, options.limits);
    if (!recording.ok) {
      send_error(res, 422, recording.error);
      return;
    }
    // A recording in which no key is ever pressed (comments, blank lines,
    // "game" alone) holds no game to enter: refused with no replay.
    if (!key_pressed(recording.script.holds, 0,
                     std::numeric_limits<std::int64_t>::max() - 1)) {
      send_error(res, 422,
                 "no key pressed in the recording: it holds no game to "
                 "enter");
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
    const std::int64_t stored =
        options.quota > 0 ? store.stored_since(who, today) : 0;
    if (options.quota > 0 && stored >= options.quota) {
      over_quota(res, now);
      return;
    }
    Replayed played = replay_recording(std::move(recording), options.limits);
    if (!played.ok) {
      send_error(res, 422, played.error);
      return;
    }
    const std::string date = iso_date(now);
    std::vector<NewRun> runs;
    std::string refused;  // why the last game that is not an entry is not
    json not_entered = json::array();
    std::int64_t adding = 0;
    for (const PlayedGame& g : played.games) {
      const std::string game = played.games.size() > 1
                                   ? "game " + std::to_string(g.entry.game)
                                   : "the game";
      if (g.no_key || g.entry.score == 0) {
        const std::string why =
            g.no_key ? "played with no key pressed" : "scored 0";
        refused = game + (g.no_key ? " was " : " ") + why;
        not_entered.push_back(json{{"game", g.entry.game}, {"reason", why}});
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
      if (options.quota > 0) {
        adding += static_cast<std::int64_t>(pack(run.keys).size());
      }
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
    if (!made.empty()) entries_changed();
    std::vector<std::int64_t> ids;
    for (const Entry& e : made) ids.push_back(e.id);
    for (const Entry& e : already) ids.push_back(e.id);
    store.remember_sent(sent_hash, ids);
    if (made.empty()) {
      send_json(res, 409, games_answer({}, already, not_entered));
      return;
    }
    res.set_header("Location", "/api/runs/" + std::to_string(made.front().id));
    send_json(res, 201, games_answer(made, already, not_entered));
  }

  // The answer to a submission: the entries it made, the games in it that
  // were on the board before, and those that are no entry (with why). On
  // 409 (nothing new) "entries" holds those already there too, as the
  // board has always answered.
  json games_answer(const std::vector<Entry>& made,
                    const std::vector<Entry>& already,
                    const json& not_entered = json::array()) {
    json answer{{"api_version", kApiVersion},
                {"entries", entries_json(made.empty() ? already : made)},
                {"already", entries_json(already)},
                {"not_entered", not_entered}};
    if (made.empty()) {
      answer["error"] = already.size() == 1
                            ? "this game is on the board already"
                            : "these games are on the board already";
    }
    return answer;
  }

  void over_quota(http::Response& res, std::int64_t now) {
    const std::int64_t wait = 86400 - now % 86400;
    res.set_header("Retry-After", std::to_string(wait));
    send_error(res, 429,
               "this address has sent its day's share of recordings; try "
               "again tomorrow (UTC)");
  }

  // A ranking page as sent: its body and the tag of that body.
  struct Page {
    std::shared_ptr<const std::string> body;
    std::string etag, next;
    std::uint64_t generation = 0;
    std::chrono::steady_clock::time_point made;
  };

  // The first pages (by offset) kept in memory until an entry is stored;
  // on a store that other boards write too, for a moment at most.
  std::mutex pages_mutex;
  std::map<std::string, Page> pages;  // by the page's query
  std::atomic<std::uint64_t> generation{0};
  static constexpr std::size_t kPagesKept = 256;
  static constexpr auto kSharedPageLife = std::chrono::seconds(2);

  void entries_changed() { ++generation; }

  std::optional<Page> kept_page(const std::string& key) {
    std::lock_guard<std::mutex> lock(pages_mutex);
    auto it = pages.find(key);
    if (it == pages.end() || it->second.generation != generation ||
        (store.shared() && std::chrono::steady_clock::now() - it->second.made >
                               kSharedPageLife)) {
      return std::nullopt;
    }
    return it->second;
  }

  void keep_page(const std::string& key, const Page& page) {
    std::lock_guard<std::mutex> lock(pages_mutex);
    if (pages.size() >= kPagesKept) pages.clear();
    pages[key] = page;
  }

  // The board a ranking asks for: board=all, week (from Monday 00:00 UTC)
  // or today (from 00:00 UTC), version=V, name=N (as the board keeps
  // names), and the query's words that say so again in a next page.
  struct Board {
    std::string name = "all";
    RankingFilter filter;
    std::string query;
  };
  std::optional<Board> board_of(const http::Request& req, http::Response& res) {
    Board b;
    b.name = req.param("board").value_or("all");
    const std::int64_t now = now_seconds();
    const std::int64_t day = now - now % 86400;
    if (b.name == "today") {
      b.filter.since = iso_date(day);
    } else if (b.name == "week") {
      // 1 January 1970 was a Thursday: Monday is 3 days after it.
      b.filter.since = iso_date(day - ((day / 86400 + 3) % 7) * 86400);
    } else if (b.name != "all") {
      send_error(res, 400, "board is all, week or today");
      return std::nullopt;
    }
    b.filter.version = req.param("version").value_or("");
    b.filter.name = clean_name(req.param("name").value_or(""));
    if (b.name != "all") b.query += "&board=" + b.name;
    if (!b.filter.version.empty()) {
      b.query += "&version=" + url_encoded(b.filter.version);
    }
    if (!b.filter.name.empty()) {
      b.query += "&name=" + url_encoded(b.filter.name);
    }
    return b;
  }

  // A cursor as the client holds it: score.id.place.date of the last
  // entry of a page.
  static std::string cursor_text(const Entry& e, std::int64_t place) {
    return std::to_string(e.score) + "." + std::to_string(e.id) + "." +
           std::to_string(place) + "." + e.date;
  }
  static std::optional<std::pair<RankCursor, std::int64_t>> cursor_of(
      const std::string& text) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    for (int k = 0; k < 3; ++k) {
      const std::size_t dot = text.find('.', at);
      if (dot == std::string::npos) return std::nullopt;
      parts.push_back(text.substr(at, dot - at));
      at = dot + 1;
    }
    RankCursor c;
    const auto score = platform::parse_count(parts[0], INT64_MAX);
    const auto id = platform::parse_count(parts[1], INT64_C(1) << 53);
    const auto place = platform::parse_count(parts[2], INT64_MAX);
    c.date = text.substr(at);
    const bool date_ok =
        !c.date.empty() && c.date.size() <= 40 &&
        c.date.find_first_not_of("0123456789-:TZ") == std::string::npos;
    if (!score || !id || !place || !date_ok) return std::nullopt;
    c.score = *score;
    c.id = *id;
    return std::make_pair(c, *place);
  }

  // A page's body and tag; `next` is the address of the page after it
  // ("" when this one is the last).
  Page make_page(const std::vector<Entry>& entries, std::int64_t first_place,
                 int limit, std::optional<std::int64_t> offset,
                 const Board& board) {
    json list = json::array();
    for (std::size_t k = 0; k < entries.size(); ++k) {
      list.push_back(
          entry_json(entries[k], first_place + static_cast<std::int64_t>(k)));
    }
    Page page;
    if (!entries.empty() && entries.size() == static_cast<std::size_t>(limit)) {
      page.next =
          "/api/runs?limit=" + std::to_string(limit) + board.query + "&after=" +
          cursor_text(
              entries.back(),
              first_place + static_cast<std::int64_t>(entries.size()) - 1);
    }
    json body{{"api_version", kApiVersion},
              {"board", board.name},
              {"since", board.filter.since},
              {"total", store.count(board.filter)},
              {"entries", list},
              {"next", page.next.empty() ? json(nullptr) : json(page.next)}};
    if (offset) body["offset"] = *offset;
    if (!board.filter.version.empty()) body["version"] = board.filter.version;
    if (!board.filter.name.empty()) body["name"] = board.filter.name;
    page.body = std::make_shared<const std::string>(
        body.dump(-1, ' ', false, json::error_handler_t::replace) + "\n");
    page.etag = "\"" + content_tag(*page.body) + "\"";
    return page;
  }

  void send_page(const http::Request& req, http::Response& res,
                 const Page& page) {
    res.set_header("ETag", page.etag);
    res.set_header("Cache-Control", "max-age=5");
    if (!page.next.empty()) {
      res.set_header("Link", "<" + page.next + ">; rel=\"next\"");
    }
    if (etag_matches(req.header("If-None-Match"), page.etag)) {
      res.status = 304;
      return;
    }
    res.shared_body = page.body;
    res.set_header("Content-Type", "application/json");
  }

  void ranking(const http::Request& req, http::Response& res) {
    const std::optional<std::string> given_limit = req.param("limit");
    const auto limit =
        given_limit ? platform::parse_count(*given_limit, 1000) : 100;
    if (!limit) {
      send_error(res, 400, "limit is 0 to 1000");
      return;
    }
    const int n = static_cast<int>(*limit);
    const std::optional<Board> board = board_of(req, res);
    if (!board) return;
    if (const auto after = req.param("after")) {
      const auto cursor = cursor_of(*after);
      if (!cursor) {
        send_error(res, 400,
                   "after takes the cursor a page gives in next, not '" +
                       *after + "'");
        return;
      }
      send_page(req, res,
                make_page(store.ranking_after(board->filter, n, cursor->first),
                          cursor->second + 1, n, std::nullopt, *board));
      return;
    }
    const std::optional<std::string> given_offset = req.param("offset");
    const auto offset =
        given_offset ? platform::parse_count(*given_offset, INT32_MAX) : 0;
    if (!offset) {
      send_error(res, 400, "offset is 0 or more");
      return;
    }
    if (*offset > kMaxOffset) {
      send_error(res, 400,
                 "offset goes up to " + std::to_string(kMaxOffset) +
                     "; deeper pages by their cursor: follow each page's "
                     "next (after=...)");
      return;
    }
    const int from = static_cast<int>(*offset);
    // The board's day or week begins anew at midnight: its since is part
    // of the page's key.
    const std::string key = std::to_string(n) + "\n" + std::to_string(from) +
                            "\n" + board->filter.since + "\n" +
                            board->filter.version + "\n" + board->filter.name;
    if (auto kept = kept_page(key)) {
      send_page(req, res, *kept);
      return;
    }
    const std::uint64_t before = generation;
    Page page = make_page(store.ranking(board->filter, n, from), from + 1, n,
                          *offset, *board);
    page.generation = before;
    page.made = std::chrono::steady_clock::now();
    keep_page(key, page);
    send_page(req, res, page);
  }

  void versions(const http::Request&, http::Response& res) {
    send_json(
        res, 200,
        json{{"api_version", kApiVersion}, {"versions", store.versions()}});
  }

  std::optional<std::int64_t> id_of(const http::Request& req) {
    return platform::parse_count(req.captures.at(0), INT64_C(1) << 53);
  }

  void one(const http::Request& req, http::Response& res) {
    const auto id = id_of(req);
    const std::optional<Entry> e = id ? store.entry(*id) : std::nullopt;
    if (!e) {
      send_error(res, 404, "no such entry");
      return;
    }
    send_json(res, 200, entry_json(*e, store.place(e->id)));
  }

  void keys(const http::Request& req, http::Response& res) {
    const auto id = id_of(req);
    const std::optional<std::string> text = id ? store.keys(*id) : std::nullopt;
    if (!text) {
      send_error(res, 404, "no such entry");
      return;
    }
    // Opened on its own, the recording is inert text.
    res.set_header("Content-Security-Policy",
                   "sandbox; default-src 'none'; frame-ancestors 'none'");
    res.set_body(*text, "text/plain; charset=utf-8");
  }

  // A file of the browser page, only from inside its folder: no "..", no
  // link that leads out of it, nothing but regular files.
  void play(const http::Request& req, http::Response& res) {
    std::string rel = req.captures.at(0);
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
    // The page's files are fetched once per version: each answer names
    // its version (size and time), and a client's copy that is current
    // gets 304 without the bytes.
    struct stat about {};
    if (stat(file.c_str(), &about) != 0) {
      send_error(res, 404, "no such file");
      return;
    }
    char tag[64];
    std::snprintf(
        tag, sizeof tag, "\"%llx-%llx\"",
        static_cast<unsigned long long>(about.st_size),
        static_cast<unsigned long long>(about.st_mtim.tv_sec) * 1000000000ULL +
            static_cast<unsigned long long>(about.st_mtim.tv_nsec));
    const std::string last_modified = http_date(about.st_mtim.tv_sec);
    const std::string type = content_type_of(file);
    if (type.rfind("text/html", 0) == 0) {
      res.set_header("Content-Security-Policy", kPlayPolicy);
    }
    res.set_header("ETag", tag);
    res.set_header("Last-Modified", last_modified);
    res.set_header("Cache-Control", "no-cache");
    const std::string if_none = req.header("If-None-Match");
    if (if_none.empty() ? req.header("If-Modified-Since") == last_modified
                        : etag_matches(if_none, tag)) {
      res.status = 304;
      return;
    }
    // One copy of each version of a file in memory, shared by every
    // answer that sends it, however many clients fetch it at once.
    std::shared_ptr<const std::string> bytes;
    {
      std::lock_guard<std::mutex> lock(files_mutex);
      auto it = files.find(file.string());
      if (it != files.end() && it->second.first == tag)
        bytes = it->second.second;
    }
    if (!bytes) {
      std::ifstream in(file, std::ios::binary);
      auto read =
          std::make_shared<std::string>((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
      if (!in && !in.eof()) {
        send_error(res, 500, "the file cannot be read");
        return;
      }
      bytes = std::move(read);
      std::lock_guard<std::mutex> lock(files_mutex);
      files[file.string()] = {tag, bytes};
    }
    res.shared_body = std::move(bytes);
    res.set_header("Content-Type", type);
  }

  // The page's files as last read, by path: their tag and bytes.
  std::mutex files_mutex;
  std::map<std::string,
           std::pair<std::string, std::shared_ptr<const std::string>>>
      files;

  void healthz(const http::Request&, http::Response& res) {
    const bool ok = store.healthy();
    if (!ok) res.set_header("Retry-After", "30");
    send_json(res, ok ? 200 : 503, json{{"healthy", ok}});
  }

  void add_routes() {
    auto to = [this](void (Impl::*handler)(const http::Request&,
                                           http::Response&)) {
      return [this, handler](const http::Request& req, http::Response& res) {
        (this->*handler)(req, res);
      };
    };
    routes.add("POST", "/api/runs", to(&Impl::submit), true);
    routes.add("GET", "/api/runs", to(&Impl::ranking));
    routes.add("GET", R"(/api/runs/(\d+))", to(&Impl::one));
    routes.add("GET", R"(/api/runs/(\d+)/keys)", to(&Impl::keys));
    routes.add("GET", "/api/versions", to(&Impl::versions));
    routes.add("GET", "/api/openapi.json",
               [](const http::Request&, http::Response& res) {
                 res.set_body(std::string(openapi_document()),
                              "application/json");
               });
    routes.add("GET", "/healthz", to(&Impl::healthz));
    routes.add("GET", "/", [](const http::Request&, http::Response& res) {
      res.set_header("Content-Security-Policy", kBoardPolicy);
      res.set_body(std::string(board_html()), "text/html; charset=utf-8");
    });
    routes.add("GET", "/board.js",
               [](const http::Request&, http::Response& res) {
                 res.set_body(std::string(board_script()),
                              "text/javascript; charset=utf-8");
               });
    routes.add(
        "GET", "/board.css", [](const http::Request&, http::Response& res) {
          res.set_body(std::string(board_style()), "text/css; charset=utf-8");
        });
    routes.add(
        "GET", "/favicon.png", [](const http::Request&, http::Response& res) {
          res.set_header("Cache-Control", "max-age=86400");
          res.set_body(
              std::string(reinterpret_cast<const char*>(board_favicon_png),
                          board_favicon_png_size),
              "image/png");
        });
    routes.add("GET", "/favicon.ico",
               [](const http::Request&, http::Response& res) {
                 res.status = 301;
                 res.set_header("Location", "/favicon.png");
               });
    routes.add("GET", "/play", [](const http::Request&, http::Response& res) {
      res.status = 301;
      res.set_header("Location", "/play/");
    });
    routes.add("GET", "/play/(.*)", to(&Impl::play));
  }

  // Runs a handler: the store's failure is a 503 with Retry-After, any
  // other a 500; never an exception into the network layer.
  static void run(const http::Handler& handler, const http::Request& req,
                  http::Response& res) {
    try {
      handler(req, res);
    } catch (const StoreUnavailable&) {
      res = http::Response{};
      res.set_header("Retry-After", "30");
      send_error(res, 503, "the store is unavailable; try again later");
    } catch (const std::exception&) {
      res = refusal(500);
    }
  }

  // Every request: its route, its handler (a slow one on the replaying
  // threads), the headers every answer carries, and its log line.
  void dispatch(http::Request req, const http::HttpServer::Answer& answer) {
    const auto started = std::chrono::steady_clock::now();
    auto finish = [this, started, answer](const http::Request& r,
                                          http::Response res) {
      secure(res);
      // What the board serves for reading may be read by any site's page
      // (another board, a player's own); a submission never.
      if ((r.method == "GET" || r.method == "HEAD") &&
          (r.path.rfind("/api/", 0) == 0 || r.path == "/healthz")) {
        res.set_header("Access-Control-Allow-Origin", "*");
      }
      log_request(r, res, started);
      answer(std::move(res));
    };
    if (const int wait = options.requests_per_minute > 0
                             ? every_request.take(network_of(req))
                             : 0;
        wait > 0) {
      http::Response res;
      res.set_header("Retry-After", std::to_string(wait));
      send_error(res, 429,
                 "too many requests from this address; try again in " +
                     std::to_string(wait) + " s");
      finish(req, std::move(res));
      return;
    }
    const http::Routes::Found found = routes.find(req.method, req.path);
    if (found.handler == nullptr) {
      http::Response res;
      if (found.allow.empty()) {
        res = refusal(404);
      } else {
        res.set_header("Allow", found.allow);
        send_error(
            res, 405,
            req.method + " is not taken here; this path takes " + found.allow);
      }
      finish(req, std::move(res));
      return;
    }
    req.captures = found.captures;
    if (!found.slow) {
      http::Response res;
      run(*found.handler, req, res);
      finish(req, std::move(res));
      return;
    }
    const http::Handler* handler = found.handler;
    pool.run([handler, finish, r = std::move(req)](bool stopped) {
      http::Response res;
      if (stopped) {
        res.set_header("Retry-After", "10");
        send_error(res, 503, "the board is stopping; try again later");
      } else {
        run(*handler, r, res);
      }
      finish(r, std::move(res));
    });
  }

  // One line per request on standard output: when, who, what, the answer,
  // its size and how long it took; never a recording's content.
  void log_request(const http::Request& req, const http::Response& res,
                   std::chrono::steady_clock::time_point started) {
    const auto now = std::chrono::system_clock::now();
    const std::string line =
        iso_date(std::chrono::duration_cast<std::chrono::seconds>(
                     now.time_since_epoch())
                     .count()) +
        " " + printable(client_of(req), 64) + " " + printable(req.method, 16) +
        " " + printable(req.path, 200) + " " + std::to_string(res.status) +
        " " + std::to_string(res.content().size()) + " B " +
        std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - started)
                           .count()) +
        " ms\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
  }
};

Server::Server(Store& store, ServerOptions options)
    : impl_(std::make_unique<Impl>(store, std::move(options))) {}

Server::~Server() = default;

bool Server::bind(std::string& error) {
  return impl_->net.bind(impl_->options.host, impl_->options.port, error);
}

int Server::port() const { return impl_->net.port(); }

void Server::serve() { impl_->net.serve(); }

void Server::stop() {
  impl_->pool.stop();
  // The replays under way end within their CPU bound; a second more for
  // their answers to be written.
  impl_->net.stop(std::chrono::milliseconds(
      static_cast<std::int64_t>(impl_->options.limits.cpu_seconds * 1000) +
      2000));
}

}  // namespace board
