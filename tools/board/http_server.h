// The network side of the board's HTTP, made for clients that may be
// hostile: a few threads serve every connection by events, each request is
// read under limits of size and time, and the answers go back in the order
// the requests came. The board's handlers see only http::Request and
// http::Response; the answer to a request may come from another thread (a
// replay), while the network threads go on serving the others.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "tools/board/http.h"

namespace board::http {

struct Limits {
  std::size_t max_header = 16 << 10;       // a request's head, then 431
  std::size_t max_request_line = 8 << 10;  // its first line, then 414
  std::size_t max_body = 1 << 20;          // its body, then 413
  int connections_per_address = 32;        // then refused with 429
  int connections = 10000;                 // in all, then refused with 503
  double request_seconds = 10;  // head and body of one request, then 408
  double idle_seconds = 5;      // between requests on a kept-alive connection
  double send_seconds = 30;     // to send one answer, then closed
  int threads = 2;              // the network's threads
  // What counts as one address for the limit per address: the first bits
  // of an IPv4 and of an IPv6 address.
  int prefix_v4 = 32;
  int prefix_v6 = 64;
  // A reverse proxy the board trusts: its connections are not limited per
  // address ("" none).
  std::string exempt;
};

// The network an address belongs to under the given prefixes, as text
// ("192.0.2.7", "2001:db8:1:2::/64"); an IPv4 address mapped into IPv6
// counts as IPv4, a name that is no address stays as it is.
std::string network_of(const std::string& address, int prefix_v4,
                       int prefix_v6);

struct Session;

class HttpServer {
 public:
  // Sends the answer to a request: called once, from any thread.
  using Answer = std::function<void(Response)>;
  // Each request as it is read; the answer may come later, from elsewhere.
  using Dispatch = std::function<void(Request, Answer)>;
  // What the server answers by itself (a request it refuses): the board's
  // own form of that status.
  using Refusal = std::function<Response(int status)>;

  HttpServer(Dispatch dispatch, Refusal refusal, Limits limits);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds host:port (port 0: any free one); false with `error` set.
  bool bind(const std::string& host, int port, std::string& error);
  int port() const;
  // Serves until stop(), then returns once every connection is closed.
  void serve();
  // From any thread: takes no more connections, closes those that wait for
  // no answer at once and the others once their answer is sent; past
  // `bound` every connection is closed whatever it waits for.
  void stop(std::chrono::milliseconds bound);
  // Connections open now.
  std::size_t open_connections() const;

 private:
  friend struct Session;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace board::http
