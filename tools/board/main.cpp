// skarvel-board: the online hall of fame. It takes recorded games, replays
// each in the game itself and ranks what the replays give; it serves the
// board page at / and the browser page, to watch every entry, at /play/.
//
//   skarvel-board [--data DIR] [--db FILE] [--listen HOST:PORT] [--web DIR]
//                 [--workers N] [--max-frames N] [--cpu-seconds S]
//                 [--max-games N] [--rate N/min] [--quota BYTES]
//                 [--trust-proxy ADDR]
//
// --data DIR          the game's data files (default: as the game finds them)
// --db FILE           the SQLite file of the board (default
//                     $XDG_DATA_HOME/skarvel-board/board.sqlite)
// --listen HOST:PORT  where to listen (default 127.0.0.1:8080; port 0: any
//                     free one); the address is printed once it listens
// --web DIR           the browser page's folder (default: the installed page,
//                     else build/web in the working folder)
// --workers N         replaying threads (default: one per core)
// --max-frames N      the longest replay, in frames (default 2000000)
// --cpu-seconds S     the most CPU time one replay may take (default 10)
// --max-games N       the most games one recording may hold (default 100)
// --rate N/min        submissions per client address and minute (default
//                     30; 0: no limit)
// --quota BYTES       the recordings one client address may add to the
//                     store in a day (UTC), in bytes as stored, or with K or
//                     M for KiB and MiB (default 16M; 0: no limit)
// --trust-proxy ADDR  the reverse proxy at ADDR names the client in
//                     X-Forwarded-For
//
// Exit status: 0 after SIGINT or SIGTERM, 1 when the store cannot be opened
// or the address not bound, 2 for a bad command line.
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "app/data_folder.h"
#include "app/data_hash.h"
#include "app/version.h"
#include "host/key_script.h"
#include "platform/numbers.h"
#include "tools/board/server.h"
#include "tools/board/store.h"

namespace {

namespace fs = std::filesystem;

const char* const kUsage =
    "usage: skarvel-board [--data DIR] [--db FILE] [--listen HOST:PORT] "
    "[--web DIR] [--workers N] [--max-frames N] [--cpu-seconds S] "
    "[--max-games N] [--rate N/min] [--quota BYTES] [--trust-proxy ADDR]";

const char* const kOptions =
    "  --data DIR          the game's data files (default: as the game finds "
    "them)\n"
    "  --db FILE           the SQLite file (default "
    "$XDG_DATA_HOME/skarvel-board/board.sqlite);\n"
    "                      a postgresql:// address or key=value string: "
    "PostgreSQL\n"
    "  --listen HOST:PORT  where to listen (default 127.0.0.1:8080; port 0: "
    "any free one)\n"
    "  --web DIR           the browser page (default: the installed one, else "
    "build/web)\n"
    "  --workers N         replaying threads (default: one per core)\n"
    "  --max-frames N      the longest replay in frames (default 2000000)\n"
    "  --cpu-seconds S     the most CPU time of one replay (default 10)\n"
    "  --max-games N       the most games in one recording (default 100)\n"
    "  --rate N/min        submissions per address and minute (default 30; 0: "
    "none)\n"
    "  --quota BYTES       bytes stored per address and day, K or M for KiB "
    "and MiB\n"
    "                      (default 16M; 0: none)\n"
    "  --trust-proxy ADDR  the reverse proxy whose X-Forwarded-For names the "
    "client\n";

int bad(const std::string& why) {
  std::cerr << "skarvel-board: " << why << "\n" << kUsage << "\n";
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

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  std::string data_dir, db, web, listen = "127.0.0.1:8080";
  board::ServerOptions options;
  options.workers =
      static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  bool web_given = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& opt = args[i];
    if (opt == "--help") {
      std::cout << kUsage << "\n" << kOptions;
      return 0;
    }
    if (opt == "--version") {
      std::cout << "skarvel-board " << app::kVersion << "\n";
      return 0;
    }
    static const char* const kWithValue[] = {
        "--data",        "--db",        "--listen",     "--web",
        "--workers",     "--rate",      "--max-frames", "--trust-proxy",
        "--cpu-seconds", "--max-games", "--quota"};
    bool known = false;
    for (const char* name : kWithValue) known = known || opt == name;
    if (!known) return bad("unknown argument '" + opt + "'");
    if (i + 1 >= args.size()) return bad(opt + " needs a value");
    const std::string& value = args[++i];
    auto malformed = [&] {
      return bad("malformed value '" + value + "' for " + opt);
    };
    if (value.empty()) return malformed();
    if (opt == "--data") {
      data_dir = value;
    } else if (opt == "--db") {
      db = value;
    } else if (opt == "--listen") {
      listen = value;
    } else if (opt == "--web") {
      web = value;
      web_given = true;
    } else if (opt == "--workers") {
      auto n = platform::parse_count(value, 1024);
      if (!n || *n == 0) return malformed();
      options.workers = static_cast<int>(*n);
    } else if (opt == "--max-frames") {
      auto n = platform::parse_count(value, INT64_C(1) << 53);
      if (!n || *n == 0) return malformed();
      options.limits.max_frames = *n;
    } else if (opt == "--max-games") {
      auto n = platform::parse_count(value, 1000000);
      if (!n || *n == 0) return malformed();
      options.limits.max_games = static_cast<int>(*n);
    } else if (opt == "--cpu-seconds") {
      char* end = nullptr;
      const double v = std::strtod(value.c_str(), &end);
      if (end != value.c_str() + value.size() || !(v > 0) || v > 1e6) {
        return malformed();
      }
      options.limits.cpu_seconds = v;
    } else if (opt == "--rate") {
      std::string count = value;
      if (count.size() > 4 && count.compare(count.size() - 4, 4, "/min") == 0) {
        count.resize(count.size() - 4);
      }
      auto n = platform::parse_count(count, 1000000);
      if (!n) return malformed();
      options.rate_per_minute = static_cast<int>(*n);
    } else if (opt == "--quota") {
      std::string count = value;
      std::int64_t unit = 1;
      if (count.back() == 'K' || count.back() == 'M') {
        unit = count.back() == 'K' ? 1 << 10 : 1 << 20;
        count.pop_back();
      }
      auto n = platform::parse_count(count, INT64_C(1) << 40);
      if (!n) return malformed();
      options.quota = *n * unit;
    } else if (opt == "--trust-proxy") {
      options.trust_proxy = value;
    }
  }
  // HOST:PORT, the host in brackets for IPv6.
  const std::size_t colon = listen.rfind(':');
  if (colon == std::string::npos || colon == 0) {
    return bad("--listen takes HOST:PORT, not '" + listen + "'");
  }
  options.host = listen.substr(0, colon);
  if (options.host.size() > 2 && options.host.front() == '[' &&
      options.host.back() == ']') {
    options.host = options.host.substr(1, options.host.size() - 2);
  }
  auto port = platform::parse_count(listen.substr(colon + 1), 65535);
  if (!port) return bad("--listen takes HOST:PORT, not '" + listen + "'");
  options.port = static_cast<int>(*port);

  // Every path is settled before the program enters the data folder, where
  // the game opens its files by bare name.
  std::error_code ec;
  const fs::path working = fs::current_path(ec);
  const fs::path exe = app::executable_folder(argc > 0 ? argv[0] : "");
  if (db.empty()) {
    const fs::path file = default_db();
    fs::create_directories(file.parent_path(), ec);
    db = file.string();
  }
  const bool sqlite_file =
      db.rfind("postgres", 0) != 0 && db.find('=') == std::string::npos;
  if (sqlite_file) db = (working / db).lexically_normal().string();
  // Without --web: the installed page, else the one `make web` builds in
  // the source tree the board is started from.
  if (!web_given && !exe.empty()) {
    web = (exe / app::installed_data_relative() / "web").string();
    if (!fs::is_regular_file(fs::path(web) / "index.html", ec) &&
        fs::is_regular_file(working / "build" / "web" / "index.html", ec)) {
      web = (working / "build" / "web").string();
    }
  }
  if (!web.empty()) {
    web = (working / web).lexically_normal().string();
    if (!fs::is_regular_file(fs::path(web) / "index.html", ec)) {
      std::cerr << "skarvel-board: no browser page in " << web
                << " (make web, then --web build/web): /play/ answers 404\n";
    }
  }
  options.web_dir = web;

  const app::DataFolder data = app::choose_data_folder(
      data_dir.empty() ? "" : (working / data_dir).string(),
      env("SKARVEL_DATA"), working, exe);
  if (!app::enter_data_folder(data, std::cerr)) return data_dir.empty() ? 1 : 2;
  std::string unreadable;
  const auto hash = app::data_hash(".", &unreadable);
  if (!hash) {
    std::cerr << "skarvel-board: the data file " << unreadable << " in "
              << data.path.string() << " cannot be read\n";
    return 1;
  }
  options.limits.data_hash = *hash;

  // A client that goes away in the middle of an answer, or a log reader
  // that does, is a failed write, never the end of the board.
  signal(SIGPIPE, SIG_IGN);
  // SIGINT and SIGTERM stop the server from a thread of their own.
  sigset_t stopping;
  sigemptyset(&stopping);
  sigaddset(&stopping, SIGINT);
  sigaddset(&stopping, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopping, nullptr);

  std::unique_ptr<board::Store> store;
  try {
    store = board::open_store(db);
  } catch (const std::exception& e) {
    std::cerr << "skarvel-board: " << e.what() << "\n";
    return 1;
  }
  board::Server server(*store, options);
  std::string why;
  if (!server.bind(why)) {
    std::cerr << "skarvel-board: " << why << "\n";
    return 1;
  }
  const std::string shown_host = options.host.find(':') != std::string::npos
                                     ? "[" + options.host + "]"
                                     : options.host;
  std::cout << "skarvel-board: http://" << shown_host << ":" << server.port()
            << "/ (data " << *hash << ", " << options.workers
            << " workers, store " << (sqlite_file ? db : "PostgreSQL")
            << ", page " << (web.empty() ? "none" : web) << ")" << std::endl;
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
