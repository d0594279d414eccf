// skarvel-board: the online hall of fame. It takes recorded games, replays
// each in the game itself and ranks what the replays give; it serves the
// board page at / and the browser page, to watch every entry, at /play/.
// The options and their defaults are in the table below (and `--help`,
// and docs/skarvel-board.1).
//
// Exit status: 0 after SIGINT or SIGTERM, 1 when the store cannot be opened
// or the address not bound, 2 for a bad command line.
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/data_folder.h"
#include "app/data_hash.h"
#include "app/version.h"
#include "platform/numbers.h"
#include "tools/board/server.h"
#include "tools/board/store.h"

namespace {

namespace fs = std::filesystem;

// What the command line sets.
struct Settings {
  std::string data_dir, db, web, listen = "127.0.0.1:8080";
  bool web_given = false;
  bool new_board = false;
  board::ServerOptions server;
};

// One option: its name, its value's form in the usage ("" for none), what
// it says in --help, and what it does with its value (false: malformed).
struct Option {
  const char* name;
  const char* value;
  const char* help;
  std::function<bool(Settings&, const std::string&)> apply;
};

// A whole number from `low` to `high` into `to`.
template <typename T>
std::function<bool(Settings&, const std::string&)> count(
    T board::ServerOptions::*to, std::int64_t low, std::int64_t high) {
  return [to, low, high](Settings& s, const std::string& v) {
    const auto n = platform::parse_count(v, high);
    if (!n || *n < low) return false;
    s.server.*to = static_cast<T>(*n);
    return true;
  };
}
template <typename T>
std::function<bool(Settings&, const std::string&)> net_count(
    T board::http::Limits::*to, std::int64_t low, std::int64_t high) {
  return [to, low, high](Settings& s, const std::string& v) {
    const auto n = platform::parse_count(v, high);
    if (!n || *n < low) return false;
    s.server.net.*to = static_cast<T>(*n);
    return true;
  };
}
std::optional<double> seconds_of(const std::string& v) {
  char* end = nullptr;
  const double d = std::strtod(v.c_str(), &end);
  if (end != v.c_str() + v.size() || !(d > 0) || d > 1e6) return std::nullopt;
  return d;
}
std::function<bool(Settings&, const std::string&)> net_seconds(
    double board::http::Limits::*to) {
  return [to](Settings& s, const std::string& v) {
    const auto d = seconds_of(v);
    if (d) s.server.net.*to = *d;
    return d.has_value();
  };
}
// "N/min" or "N", into a rate per minute.
std::function<bool(Settings&, const std::string&)> per_minute(
    int board::ServerOptions::*to) {
  return [to](Settings& s, const std::string& v) {
    std::string n = v;
    if (n.size() > 4 && n.compare(n.size() - 4, 4, "/min") == 0) {
      n.resize(n.size() - 4);
    }
    const auto c = platform::parse_count(n, 1000000);
    if (c) s.server.*to = static_cast<int>(*c);
    return c.has_value();
  };
}

const std::vector<Option>& options() {
  using L = board::http::Limits;
  using S = board::ServerOptions;
  static const std::vector<Option> kOptions = {
      {"--data", "DIR",
       "the game's data files (default: as the game finds them)",
       [](Settings& s, const std::string& v) {
         s.data_dir = v;
         return true;
       }},
      {"--db", "WHERE",
       "the SQLite file (default $XDG_DATA_HOME/skarvel-board/board.sqlite);\n"
       "a postgresql:// address or key=value string: PostgreSQL",
       [](Settings& s, const std::string& v) {
         s.db = v;
         return true;
       }},
      {"--new-board", "",
       "make a new board in an empty (0-byte) SQLite file; without it only\n"
       "where no file is",
       [](Settings& s, const std::string&) {
         s.new_board = true;
         return true;
       }},
      {"--listen", "HOST:PORT",
       "where to listen (default 127.0.0.1:8080; port 0: any free one)",
       [](Settings& s, const std::string& v) {
         s.listen = v;
         return true;
       }},
      {"--web", "DIR",
       "the browser page (default: the installed one, else build/web)",
       [](Settings& s, const std::string& v) {
         s.web = v;
         s.web_given = true;
         return true;
       }},
      {"--workers", "N", "replaying threads (default: one per core)",
       count(&S::workers, 1, 1024)},
      {"--threads", "N", "the network's threads (default 2)",
       net_count(&L::threads, 1, 256)},
      {"--max-frames", "N", "the longest replay in frames (default 2000000)",
       [](Settings& s, const std::string& v) {
         const auto n = platform::parse_count(v, INT64_C(1) << 53);
         if (!n || *n == 0) return false;
         s.server.limits.max_frames = *n;
         return true;
       }},
      {"--cpu-seconds", "S", "the most CPU time of one replay (default 10)",
       [](Settings& s, const std::string& v) {
         const auto d = seconds_of(v);
         if (d) s.server.limits.cpu_seconds = *d;
         return d.has_value();
       }},
      {"--max-games", "N", "the most games in one recording (default 100)",
       [](Settings& s, const std::string& v) {
         const auto n = platform::parse_count(v, 1000000);
         if (!n || *n == 0) return false;
         s.server.limits.max_games = static_cast<int>(*n);
         return true;
       }},
      {"--rate", "N/min",
       "submissions per client network and minute (default 30; 0: none)",
       per_minute(&S::rate_per_minute)},
      {"--quota", "BYTES",
       "bytes of recordings stored per client network and day (UTC), K or M\n"
       "for KiB and MiB (default 16M; 0: none)",
       [](Settings& s, const std::string& v) {
         std::string n = v;
         std::int64_t unit = 1;
         if (n.back() == 'K' || n.back() == 'M') {
           unit = n.back() == 'K' ? 1 << 10 : 1 << 20;
           n.pop_back();
         }
         const auto c = platform::parse_count(n, INT64_C(1) << 40);
         if (c) s.server.quota = *c * unit;
         return c.has_value();
       }},
      {"--request-rate", "N/min",
       "requests of any kind per client network and minute (default 1200;\n"
       "0: none)",
       per_minute(&S::requests_per_minute)},
      {"--rate-prefix-v4", "BITS",
       "an IPv4 client network for the limits (default 32: each address)",
       net_count(&L::prefix_v4, 0, 32)},
      {"--rate-prefix-v6", "BITS",
       "an IPv6 client network for the limits (default 64)",
       net_count(&L::prefix_v6, 0, 128)},
      {"--max-header-bytes", "N",
       "a request's head, its first line and headers (default 16384; then 431)",
       net_count(&L::max_header, 256, 1 << 24)},
      {"--max-request-line", "N",
       "a request's first line (default 8192; then 414)",
       net_count(&L::max_request_line, 64, 1 << 24)},
      {"--max-body", "N",
       "a request's body, a recording (default 1048576; then 413)",
       net_count(&L::max_body, 1, 1 << 30)},
      {"--connections-per-address", "N",
       "open connections of one client network (default 32; then 429)",
       net_count(&L::connections_per_address, 1, 1000000)},
      {"--max-connections", "N",
       "open connections in all (default 10000; then 503)",
       net_count(&L::connections, 1, 1000000)},
      {"--request-seconds", "S",
       "to send a whole request, head and body (default 10; then 408)",
       net_seconds(&L::request_seconds)},
      {"--idle-seconds", "S",
       "a kept-alive connection waits for its next request (default 5)",
       net_seconds(&L::idle_seconds)},
      {"--send-seconds", "S", "to take one whole answer (default 30)",
       net_seconds(&L::send_seconds)},
      {"--trust-proxy", "ADDR",
       "the reverse proxy whose X-Forwarded-For names the client",
       [](Settings& s, const std::string& v) {
         s.server.trust_proxy = v;
         return true;
       }},
  };
  return kOptions;
}

std::string usage() {
  std::string u = "usage: skarvel-board";
  for (const Option& o : options()) {
    u += std::string(" [") + o.name + (*o.value ? " " : "") + o.value + "]";
  }
  return u + " [--help] [--version]";
}

std::string option_help() {
  std::string h;
  for (const Option& o : options()) {
    std::string head =
        std::string("  ") + o.name + (*o.value ? " " : "") + o.value;
    if (head.size() < 30)
      head.resize(30, ' ');
    else
      head += "\n" + std::string(30, ' ');
    std::string text = o.help;
    for (std::size_t at = text.find('\n'); at != std::string::npos;
         at = text.find('\n', at + 31)) {
      text.insert(at + 1, std::string(30, ' '));
    }
    h += head + text + "\n";
  }
  return h;
}

int bad(const std::string& why) {
  std::cerr << "skarvel-board: " << why << "\n" << usage() << "\n";
  return 2;
}

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v == nullptr ? "" : v;
}

// $XDG_DATA_HOME/skarvel-board/board.sqlite, or under ~/.local/share.
fs::path default_db() {
  fs::path base = env("XDG_DATA_HOME");
  if (base.empty() || base.is_relative()) {
    const std::string home = env("HOME");
    if (home.empty()) return "board.sqlite";
    base = fs::path(home) / ".local" / "share";
  }
  return base / "skarvel-board" / "board.sqlite";
}

// The command line into `s`; a status to end with when it says to stop
// (--help, --version, a mistake).
std::optional<int> read_command_line(const std::vector<std::string>& args,
                                     Settings& s) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& name = args[i];
    if (name == "--help") {
      std::cout << usage() << "\n" << option_help();
      return 0;
    }
    if (name == "--version") {
      std::cout << "skarvel-board " << app::kVersion << "\n";
      return 0;
    }
    const Option* option = nullptr;
    for (const Option& o : options()) {
      if (name == o.name) option = &o;
    }
    if (option == nullptr) return bad("unknown argument '" + name + "'");
    std::string value;
    if (*option->value) {
      if (i + 1 >= args.size()) return bad(name + " needs a value");
      value = args[++i];
      if (value.empty()) return bad("malformed value '' for " + name);
    }
    if (!option->apply(s, value)) {
      return bad("malformed value '" + value + "' for " + name);
    }
  }
  // HOST:PORT, the host in brackets for IPv6.
  const std::size_t colon = s.listen.rfind(':');
  if (colon == std::string::npos || colon == 0) {
    return bad("--listen takes HOST:PORT, not '" + s.listen + "'");
  }
  std::string host = s.listen.substr(0, colon);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  const auto port = platform::parse_count(s.listen.substr(colon + 1), 65535);
  if (!port) return bad("--listen takes HOST:PORT, not '" + s.listen + "'");
  s.server.host = host;
  s.server.port = static_cast<int>(*port);
  return std::nullopt;
}

// Every path settled against the working folder before the program enters
// the data folder, where the game opens its files by bare name.
void settle_paths(Settings& s, const fs::path& working, const fs::path& exe) {
  std::error_code ec;
  if (s.db.empty()) {
    const fs::path file = default_db();
    fs::create_directories(file.parent_path(), ec);
    s.db = file.string();
  }
  if (!board::is_postgres_address(s.db)) {
    s.db = (working / s.db).lexically_normal().string();
  }
  // Without --web: the installed page, else the one `make web` builds in
  // the source tree the board is started from.
  if (!s.web_given && !exe.empty()) {
    s.web = (exe / app::installed_data_relative() / "web").string();
    if (!fs::is_regular_file(fs::path(s.web) / "index.html", ec) &&
        fs::is_regular_file(working / "build" / "web" / "index.html", ec)) {
      s.web = (working / "build" / "web").string();
    }
  }
  if (!s.web.empty()) {
    s.web = (working / s.web).lexically_normal().string();
    if (!fs::is_regular_file(fs::path(s.web) / "index.html", ec)) {
      std::cerr << "skarvel-board: no browser page in " << s.web
                << " (make web, then --web build/web): /play/ answers 404\n";
    }
  }
  s.server.web_dir = s.web;
}

// Enters the data folder and names its data; a status to end with when it
// cannot.
std::optional<int> enter_data(Settings& s, const fs::path& working,
                              const fs::path& exe) {
  const app::DataFolder data = app::choose_data_folder(
      s.data_dir.empty() ? "" : (working / s.data_dir).string(),
      env("SKARVEL_DATA"), working, exe);
  if (!app::enter_data_folder(data, std::cerr)) {
    return s.data_dir.empty() ? 1 : 2;
  }
  std::string unreadable;
  const auto hash = app::data_hash(".", &unreadable);
  if (!hash) {
    std::cerr << "skarvel-board: the data file " << unreadable << " in "
              << data.path.string() << " cannot be read\n";
    return 1;
  }
  s.server.limits.data_hash = *hash;
  return std::nullopt;
}

// SIGINT and SIGTERM, blocked in every thread, for one thread to wait for.
sigset_t block_stop_signals() {
  // A client that goes away in the middle of an answer, or a log reader
  // that does, is a failed write, never the end of the board.
  signal(SIGPIPE, SIG_IGN);
  sigset_t stopping;
  sigemptyset(&stopping);
  sigaddset(&stopping, SIGINT);
  sigaddset(&stopping, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopping, nullptr);
  return stopping;
}

// Opens the store, listens and serves until a signal stops it.
int serve(const Settings& s, const sigset_t& stopping) {
  std::unique_ptr<board::Store> store;
  try {
    store = board::open_store(s.db, s.new_board);
  } catch (const std::exception& e) {
    std::cerr << "skarvel-board: " << e.what() << "\n";
    return 1;
  }
  board::Server server(*store, s.server);
  std::string why;
  if (!server.bind(why)) {
    std::cerr << "skarvel-board: " << why << "\n";
    return 1;
  }
  const std::string& host = s.server.host;
  const std::string shown_host =
      host.find(':') != std::string::npos ? "[" + host + "]" : host;
  std::cout << "skarvel-board: http://" << shown_host << ":" << server.port()
            << "/ (data " << s.server.limits.data_hash << ", "
            << s.server.workers << " workers, store "
            << (board::is_postgres_address(s.db) ? "PostgreSQL" : s.db)
            << ", page " << (s.web.empty() ? "none" : s.web) << ")"
            << std::endl;
  std::thread stopper([&server, stopping] {
    int sig = 0;
    sigwait(&stopping, &sig);
    server.stop();
  });
  server.serve();
  // Stopped other than by a signal: the stopper is woken with one.
  pthread_kill(stopper.native_handle(), SIGTERM);
  stopper.join();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  settings.server.workers =
      static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  if (auto done = read_command_line({argv + 1, argv + argc}, settings)) {
    return *done;
  }
  std::error_code ec;
  const fs::path working = fs::current_path(ec);
  const fs::path exe = app::executable_folder(argc > 0 ? argv[0] : "");
  settle_paths(settings, working, exe);
  if (auto failed = enter_data(settings, working, exe)) return *failed;
  const sigset_t stopping = block_stop_signals();
  return serve(settings, stopping);
}
