// The board's HTTP server: the API that takes recordings and answers the
// ranking, the board page at /, and the browser page at /play/ to watch
// every entry. Submissions are replayed by a pool of worker threads, each
// replay on its own thread's CPU clock; the data files are read from the
// current directory, which the program enters once before it serves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "tools/board/http_server.h"
#include "tools/board/replay.h"
#include "tools/board/store.h"

namespace board {

struct ServerOptions {
  std::string host = "127.0.0.1";
  int port = 8080;  // 0: any free port
  int workers = 1;  // replaying threads
  // Submissions one client network may make per minute (a token bucket
  // that holds a minute's worth); 0: no limit.
  int rate_per_minute = 30;
  // Requests of any kind one client network may make per minute; 0: no
  // limit.
  int requests_per_minute = 1200;
  // The bytes of recordings one client network may add to the store in a
  // day (UTC); 0: no limit.
  std::int64_t quota = std::int64_t{16} << 20;
  // The reverse proxy whose X-Forwarded-For names the client; "" trusts none.
  std::string trust_proxy;
  ReplayLimits limits;
  // The network's limits; its prefixes also say what one client network is
  // for the rates.
  http::Limits net;
  std::string web_dir;  // the browser page's folder; "" serves none
};

class Server {
 public:
  Server(Store& store, ServerOptions options);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds the address; false with `error` set when it cannot.
  bool bind(std::string& error);
  int port() const;
  // Serves until stop() (from any thread or a signal handler's thread).
  void serve();
  // Takes no more connections, lets the replays under way finish and be
  // answered (each within the replay's CPU bound), refuses those not begun
  // with 503, closes every other connection; serve() then returns.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The date as the board writes it: ISO 8601 in UTC, to the second.
std::string iso_date(std::int64_t unix_seconds);

}  // namespace board
