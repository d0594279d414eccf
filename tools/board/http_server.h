// The network side of the board's HTTP: it listens, reads requests off
// their connections into http::Request, hands each to the board and writes
// the answers back in the order the requests came. The board's handlers see
// nothing of the library underneath.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "tools/board/http.h"

namespace board::http {

struct Limits {
  std::size_t max_body = 1 << 20;  // bytes of a request's body, then 413
};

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
  // Serves until stop() (from any thread).
  void serve();
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace board::http
