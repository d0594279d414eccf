// A small blocking HTTP/1.1 client for the board's tests: one connection
// per request, on 127.0.0.1 or any address, with one deadline for the
// whole exchange; and the raw form, bytes in and whatever comes back, for
// the requests no ordinary client would send.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace support {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpAnswer {
  int status = 0;
  HttpHeaders headers;
  std::string body;
  // The first header of that name (any case), "" when none.
  std::string get_header_value(const std::string& name) const;
  bool has_header(const std::string& name) const;
};

// Empty when the exchange failed (no connection, no whole answer in time).
using HttpResult = std::optional<HttpAnswer>;

class HttpClient {
 public:
  HttpClient(std::string host, int port)
      : host_(std::move(host)), port_(port) {}
  void set_timeout(std::chrono::milliseconds t) { timeout_ = t; }
  void set_read_timeout(int seconds) {
    timeout_ = std::chrono::seconds(seconds);
  }
  void set_read_timeout(std::chrono::seconds s) { timeout_ = s; }
  // The local address the connections come from ("" any).
  void set_source(std::string address) { source_ = std::move(address); }

  HttpResult Get(const std::string& path, const HttpHeaders& headers = {});
  HttpResult Head(const std::string& path, const HttpHeaders& headers = {});
  HttpResult Post(const std::string& path, const HttpHeaders& headers,
                  const std::string& body, const std::string& content_type);
  HttpResult Post(const std::string& path, const std::string& body,
                  const std::string& content_type) {
    return Post(path, {}, body, content_type);
  }
  HttpResult request(const std::string& method, const std::string& path,
                     const HttpHeaders& headers, const std::string& body);

 private:
  std::string host_;
  int port_;
  std::chrono::milliseconds timeout_ = std::chrono::seconds(120);
  std::string source_;
};

// Sends `bytes` on a new connection (then half-closes when `half_close`)
// and returns everything read until the server closes or `timeout` passes.
std::string raw_exchange(const std::string& host, int port,
                         const std::string& bytes,
                         std::chrono::milliseconds timeout,
                         bool half_close = false,
                         const std::string& source = "");

// A connection to host:port from `source` ("" any), or -1.
int connect_from(const std::string& source, const std::string& host, int port);

// The answers in `bytes`, in order (whole ones only); HEAD answers carry no
// body, so `heads` says which of the requests were HEAD.
std::vector<HttpAnswer> parse_answers(const std::string& bytes,
                                      const std::vector<bool>& heads = {});

}  // namespace support
