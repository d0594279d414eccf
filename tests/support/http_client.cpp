/*
 * Sends HTTP requests over plain sockets and takes the answers apart. request() writes the request
 * text, raw_exchange() connects, sends and collects bytes until the server closes or time runs
 * out, and parse_answers() cuts those bytes into answers. The sockets are nonblocking during an
 * exchange, and each wait in poll gets what is left until one fixed end time, so slow steps share
 * a single allowance.
 */
#include "tests/support/http_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace support {

namespace {

using Clock = std::chrono::steady_clock;

bool same(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // tolower is undefined for negative values, which a plain char above 127 can be; hence the
    // casts.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

int milliseconds_left(Clock::time_point end) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now())
          .count();
  // Never negative, because poll takes a negative timeout as "wait for ever". With 0 it looks once
  // and returns.
  return left < 0 ? 0 : static_cast<int>(left);
}

// A connected socket, or -1.
int connect_to(const std::string& host, int port, Clock::time_point end,
               const std::string& source = "") {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) !=
      0) {
    return -1;
  }
  // Uses the first address found and tries no other. SOCK_CLOEXEC keeps the connection out of
  // programs the test starts meanwhile, where an inherited copy would hold it open.
  int fd = socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && !source.empty()) {
    // The source must be an IPv4 address in digits; its port stays 0, so the kernel picks one. A
    // source that can't be bound gives -1 and not a connection from some other address.
    sockaddr_in from{};
    from.sin_family = AF_INET;
    if (inet_pton(AF_INET, source.c_str(), &from.sin_addr) != 1 ||
        bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
      close(fd);
      fd = -1;
    }
  }
  if (fd >= 0) {
    // Nonblocking before connect, so that the wait is the poll below with our end time and not the
    // system's own connect timeout.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    if (connect(fd, found->ai_addr, found->ai_addrlen) != 0) {
      pollfd p{fd, POLLOUT, 0};
      int err = 0;
      socklen_t len = sizeof err;
      // errno is looked at first, before poll can change it. A socket turns writable when the
      // connection fails as well as when it succeeds, so SO_ERROR has to tell which it was.
      if (errno != EINPROGRESS || poll(&p, 1, milliseconds_left(end)) != 1 ||
          getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
        close(fd);
        fd = -1;
      }
    }
  }
  freeaddrinfo(found);
  return fd;
}

// Sends all of `bytes` by `end`, reading what comes back meanwhile into
// `got` (a server may answer before it has read everything); false when
// the rest could not be sent.
bool send_all(int fd, const std::string& bytes, Clock::time_point end,
              std::string& got) {
  std::size_t sent = 0;
  char buf[65536];
  while (sent < bytes.size()) {
    pollfd p{fd, POLLOUT | POLLIN, 0};
    if (poll(&p, 1, milliseconds_left(end)) != 1) return false;
    // Reading while sending avoids a standstill in which the server waits for us to take its
    // answer and we wait for it to take the request. It comes before the hang-up check so that
    // bytes that arrived along with the hang-up are still picked up.
    if (p.revents & POLLIN) {
      const ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n > 0) got.append(buf, static_cast<std::size_t>(n));
      if (n == 0) return false;
    }
    if (p.revents & (POLLERR | POLLHUP)) return false;
    if (!(p.revents & POLLOUT)) continue;
    // send may take only part of the rest, and sent moves on by that much. MSG_NOSIGNAL turns a
    // closed connection into an error return; otherwise SIGPIPE could end the test process.
    const ssize_t n =
        send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      return false;
    }
  }
  return true;
}

// One answer at the start of `bytes`: its length in bytes, 0 when it is not
// whole yet.
std::size_t answer_at(const std::string& bytes, std::size_t from,
                      bool head_only, HttpAnswer& a) {
  // Nothing is read until the blank line is there, so every line search below finds its end.
  const std::size_t end = bytes.find("\r\n\r\n", from);
  if (end == std::string::npos) return 0;
  a = HttpAnswer{};
  std::size_t line_end = bytes.find("\r\n", from);
  const std::string status_line = bytes.substr(from, line_end - from);
  const std::size_t space = status_line.find(' ');
  if (space == std::string::npos) return 0;
  // In "HTTP/1.1 404 Not Found" atoi starts after the first space and stops at the next, giving
  // 404.
  a.status = std::atoi(status_line.c_str() + space + 1);
  std::size_t at = line_end + 2;
  // The last header line ends at end itself, which puts at two past it and stops the loop. Lines
  // without a colon are skipped.
  while (at < end) {
    line_end = bytes.find("\r\n", at);
    const std::string line = bytes.substr(at, line_end - at);
    const std::size_t colon = line.find(':');
    if (colon != std::string::npos) {
      std::string value = line.substr(colon + 1);
      value.erase(0, value.find_first_not_of(" \t"));
      a.headers.emplace_back(line.substr(0, colon), value);
    }
    at = line_end + 2;
  }
  const std::size_t body_at = end + 4;
  // These answers have no body even when a Content-Length is given (HEAD and 304 may state the
  // size a GET would have), so waiting for one would make them look cut short.
  if (head_only || a.status == 304 || a.status == 204 || a.status < 200) {
    return body_at - from;
  }
  const std::string length = a.get_header_value("Content-Length");
  if (length.empty()) {
    // Up to the close.
    a.body = bytes.substr(body_at);
    // Without a length the body takes all the remaining bytes, so this is the last answer
    // parse_answers() can find.
    return bytes.size() - from;
  }
  const std::size_t n = std::strtoull(length.c_str(), nullptr, 10);
  // For "HTTP/1.1 200 OK", "Content-Length: 2" and the body "ok", end is 34 and body_at 38: with
  // 39 bytes the answer is not whole, with 40 it is, and 40 is returned.
  if (bytes.size() < body_at + n) return 0;
  a.body = bytes.substr(body_at, n);
  return body_at + n - from;
}

}  // namespace

std::string HttpAnswer::get_header_value(const std::string& name) const {
  for (const auto& [n, v] : headers) {
    if (same(n, name)) return v;
  }
  return "";
}

// Tells a header with a blank value from one that is missing; get_header_value() gives "" for
// both.
bool HttpAnswer::has_header(const std::string& name) const {
  for (const auto& h : headers) {
    if (same(h.first, name)) return true;
  }
  return false;
}

std::string raw_exchange(const std::string& host, int port,
                         const std::string& bytes,
                         std::chrono::milliseconds timeout, bool half_close,
                         const std::string& source) {
  const auto end = Clock::now() + timeout;
  const int fd = connect_to(host, port, end, source);
  if (fd < 0) return "";
  std::string got;
  // A failed send doesn't end the exchange: a server may refuse a request early and close, and its
  // answer is still read below and returned.
  const bool sent = send_all(fd, bytes, end, got);
  if (sent && half_close) shutdown(fd, SHUT_WR);
  {
    char buf[65536];
    for (;;) {
      const ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n > 0) {
        got.append(buf, static_cast<std::size_t>(n));
        continue;
      }
      // 0 is the server's close. errno means something only after a negative result, so it is
      // checked second; EAGAIN just means nothing has come yet.
      if (n == 0 || (errno != EAGAIN && errno != EINTR)) break;
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, milliseconds_left(end)) != 1) break;
    }
  }
  close(fd);
  return got;
}

int connect_from(const std::string& source, const std::string& host, int port) {
  const int fd =
      connect_to(host, port, Clock::now() + std::chrono::seconds(10), source);
  // Back to blocking, so the caller can use plain reads and writes. The caller owns the socket and
  // must close it.
  if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

std::vector<HttpAnswer> parse_answers(const std::string& bytes,
                                      const std::vector<bool>& heads) {
  std::vector<HttpAnswer> answers;
  std::size_t at = 0;
  while (at < bytes.size()) {
    HttpAnswer a;
    // The number of answers so far is the index of the request this one belongs to. Requests
    // beyond the end of heads count as not HEAD.
    const bool head = answers.size() < heads.size() && heads[answers.size()];
    const std::size_t n = answer_at(bytes, at, head, a);
    // An answer that is cut short ends the list; the whole ones before it are kept.
    if (n == 0) break;
    answers.push_back(std::move(a));
    at += n;
  }
  return answers;
}

HttpResult HttpClient::request(const std::string& method,
                               const std::string& path,
                               const HttpHeaders& headers,
                               const std::string& body) {
  // "Connection: close" makes the server end the connection after its answer, which is what ends
  // the read in raw_exchange() before the timeout.
  std::string out = method + " " + path + " HTTP/1.1\r\nHost: " + host_ +
                    "\r\nConnection: close\r\n";
  bool typed = false;
  for (const auto& [n, v] : headers) {
    out += n + ": " + v + "\r\n";
    typed = typed || same(n, "Content-Length");
  }
  // A Content-Length from the caller is sent as it is, even if it doesn't match the body. An empty
  // POST or PUT still gets "Content-Length: 0", so the server knows that no body follows.
  if (!typed && (method == "POST" || method == "PUT" || !body.empty())) {
    out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  }
  out += "\r\n" + body;
  const std::string got =
      raw_exchange(host_, port_, out, timeout_, false, source_);
  std::vector<HttpAnswer> answers = parse_answers(got, {method == "HEAD"});
  if (answers.empty()) return std::nullopt;
  return std::move(answers.front());
}

HttpResult HttpClient::Get(const std::string& path,
                           const HttpHeaders& headers) {
  return request("GET", path, headers, "");
}

HttpResult HttpClient::Head(const std::string& path,
                            const HttpHeaders& headers) {
  return request("HEAD", path, headers, "");
}

HttpResult HttpClient::Post(const std::string& path, const HttpHeaders& headers,
                            const std::string& body,
                            const std::string& content_type) {
  HttpHeaders with = headers;
  // Added after the caller's headers without looking for one already there; a Content-Type among
  // them would go out as well.
  with.emplace_back("Content-Type", content_type);
  return request("POST", path, with, body);
}

}  // namespace support
