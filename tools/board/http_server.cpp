#include "tools/board/http_server.h"

#include <httplib.h>
#include <sys/socket.h>

#include <future>

#include "platform/numbers.h"
#include "tools/board/connection_threads.h"

namespace board::http {

namespace {

// How long a connection may stay silent, reading or writing, and how many
// connections (each a thread) the board serves at once; more wait.
constexpr int kIdleSeconds = 5;
constexpr std::size_t kMaxConnections = 512;
// How much of a body too large is read all the same before the answer.
constexpr std::size_t kDrained = 8 << 20;

void copy_out(const Response& from, httplib::Response& to) {
  to.status = from.status;
  std::string type = "text/plain";
  for (const auto& [n, v] : from.headers) {
    if (same_name(n, "Content-Type")) {
      type = v;
    } else {
      to.set_header(n.c_str(), v);
    }
  }
  to.set_content(from.body, type.c_str());
}

}  // namespace

struct HttpServer::Impl {
  Dispatch dispatch;
  Refusal refusal;
  Limits limits;
  httplib::Server http;
  int port = 0;
  int listening = -1;

  Request request_of(const httplib::Request& req) {
    Request r;
    r.method = req.method;
    const std::size_t q = req.target.find('?');
    r.path = percent_decode(req.target.substr(0, q), false);
    if (q != std::string::npos) r.query = req.target.substr(q + 1);
    for (const auto& [n, v] : req.headers) {
      // The library adds headers of its own to what the client sent.
      if (n == "REMOTE_ADDR" || n == "REMOTE_PORT" || n == "LOCAL_ADDR" ||
          n == "LOCAL_PORT") {
        continue;
      }
      r.headers.emplace_back(n, v);
    }
    r.remote_address = req.remote_addr;
    return r;
  }

  void answer(Request r, httplib::Response& res) {
    std::promise<Response> promise;
    std::future<Response> done = promise.get_future();
    dispatch(std::move(r),
             [&promise](Response a) { promise.set_value(std::move(a)); });
    copy_out(done.get(), res);
  }

  void handle(const httplib::Request& req, httplib::Response& res,
              const httplib::ContentReader* reader) {
    Request r = request_of(req);
    if (reader != nullptr) {
      // A body too large is still read (up to kDrained) but not kept, so
      // the client is sure to see the answer instead of a connection cut
      // short.
      bool too_large = false;
      const bool read = (*reader)([&](const char* data, std::size_t size) {
        if (too_large || r.body.size() + size > limits.max_body) {
          too_large = true;
          r.body.clear();
          return true;
        }
        r.body.append(data, size);
        return true;
      });
      too_large =
          too_large ||
          platform::parse_count(req.get_header_value("Content-Length"),
                                INT64_MAX)
                  .value_or(0) > static_cast<std::int64_t>(limits.max_body);
      if (too_large || !read) {
        copy_out(refusal(too_large ? 413 : 400), res);
        return;
      }
    }
    answer(std::move(r), res);
  }

  void routes() {
    http.set_payload_max_length(std::max(limits.max_body, kDrained));
    const char* const kAll = "(.*)";
    auto plain = [this](const httplib::Request& req, httplib::Response& res) {
      handle(req, res, nullptr);
    };
    auto with_body = [this](const httplib::Request& req, httplib::Response& res,
                            const httplib::ContentReader& reader) {
      handle(req, res, &reader);
    };
    http.Get(kAll, plain);
    http.Post(kAll, with_body);
    http.Put(kAll, with_body);
    http.Patch(kAll, with_body);
    http.Delete(kAll, with_body);
    http.Options(kAll, plain);
    http.set_error_handler(
        [this](const httplib::Request&, httplib::Response& res) {
          if (!res.body.empty()) return;
          copy_out(refusal(res.status), res);
        });
    http.set_exception_handler(
        [this](const httplib::Request&, httplib::Response& res,
               std::exception_ptr) { copy_out(refusal(500), res); });
    http.set_read_timeout(kIdleSeconds, 0);
    http.set_write_timeout(kIdleSeconds, 0);
    http.set_keep_alive_timeout(kIdleSeconds);
    http.set_keep_alive_max_count(100);
    // An answer goes out as soon as it is written (no wait for the
    // client's delayed acknowledgement of the header).
    http.set_tcp_nodelay(true);
    http.new_task_queue = [] { return new ConnectionThreads(kMaxConnections); };
  }
};

HttpServer::HttpServer(Dispatch dispatch, Refusal refusal, Limits limits)
    : impl_(std::make_unique<Impl>()) {
  impl_->dispatch = std::move(dispatch);
  impl_->refusal = std::move(refusal);
  impl_->limits = limits;
  impl_->routes();
}

HttpServer::~HttpServer() = default;

bool HttpServer::bind(const std::string& host, int port, std::string& error) {
  Impl& i = *impl_;
  // Only SO_REUSEADDR (a restart binds at once past the old connections'
  // wait): SO_REUSEPORT would let a second board bind the same port as a
  // running one and silently share its clients.
  i.http.set_socket_options([&i](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    i.listening = sock;
  });
  bool bound = false;
  if (port == 0) {
    i.port = i.http.bind_to_any_port(host);
    bound = i.port > 0;
  } else if (i.http.bind_to_port(host, port)) {
    i.port = port;
    bound = true;
  }
  if (bound) {
    // A longer queue of connections not yet accepted than the library's 5.
    if (i.listening >= 0) ::listen(i.listening, SOMAXCONN);
    return true;
  }
  error = "cannot listen on " + host + ":" + std::to_string(port);
  return false;
}

int HttpServer::port() const { return impl_->port; }

void HttpServer::serve() { impl_->http.listen_after_bind(); }

void HttpServer::stop() { impl_->http.stop(); }

}  // namespace board::http
