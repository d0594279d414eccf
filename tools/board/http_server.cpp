#include "tools/board/http_server.h"

// Asio's coroutine header uses std::exchange without including <utility>.
#include <sys/socket.h>

#include <array>
#include <atomic>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/http/string_body.hpp>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace board::http {

namespace asio = boost::asio;
namespace bh = boost::beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;
// A connection's socket and timer, on the io_context's own executor (the
// type-erased default is larger, and there are thousands of them).
using Socket = asio::basic_stream_socket<tcp, asio::io_context::executor_type>;
using Timer =
    asio::basic_waitable_timer<std::chrono::steady_clock,
                               asio::wait_traits<std::chrono::steady_clock>,
                               asio::io_context::executor_type>;

namespace {

// A share of the body budget, given back when it goes.
class BodyShare {
 public:
  BodyShare(std::atomic<std::size_t>& pool, std::size_t n)
      : pool_(&pool), n_(n) {}
  ~BodyShare() {
    if (pool_ != nullptr) *pool_ -= n_;
  }
  BodyShare(const BodyShare&) = delete;
  BodyShare& operator=(const BodyShare&) = delete;

 private:
  std::atomic<std::size_t>* pool_;
  std::size_t n_;
};

// After a refusal the rest of what the client sends is read and dropped
// for a moment, so that it sees the answer instead of a connection reset.
constexpr std::size_t kDrainBytes = 8 << 20;
// An answer up to this size is sent without counting against the budget.
constexpr std::size_t kOwnAnswer = 64 << 10;
constexpr auto kDrainTime = std::chrono::seconds(2);

std::int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::chrono::steady_clock::duration seconds(double s) {
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(s));
}

asio::ip::address plain_address(asio::ip::address a) {
  if (a.is_v6() && a.to_v6().is_v4_mapped()) {
    return asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6());
  }
  return a;
}

// An answer as it goes on the wire: the status line, the headers (no line
// breaks inside one), the length, and the body unless for HEAD.
std::string head_of(const Response& r, bool keep_alive) {
  std::string head = "HTTP/1.1 " + std::to_string(r.status) + " ";
  head += std::string(
      bh::obsolete_reason(bh::int_to_status(static_cast<unsigned>(r.status))));
  head += "\r\n";
  for (const auto& [name, value] : r.headers) {
    if (same_name(name, "Content-Length") || same_name(name, "Connection")) {
      continue;
    }
    std::string v = value;
    for (char& c : v) {
      if (c == '\r' || c == '\n') c = ' ';
    }
    head += name + ": " + v + "\r\n";
  }
  if (r.status != 304 && r.status >= 200 && r.status != 204) {
    head += "Content-Length: " + std::to_string(r.content().size()) + "\r\n";
  }
  if (!keep_alive) head += "Connection: close\r\n";
  head += "\r\n";
  return head;
}

bool wants_body(const std::string& method) { return method == "POST"; }

}  // namespace

std::string network_of(const std::string& address, int prefix_v4,
                       int prefix_v6) {
  error_code ec;
  asio::ip::address a = asio::ip::make_address(address, ec);
  if (ec) return address;
  a = plain_address(a);
  if (a.is_v4()) {
    if (prefix_v4 >= 32) return a.to_string();
    const std::uint32_t mask =
        prefix_v4 <= 0 ? 0 : ~std::uint32_t{0} << (32 - prefix_v4);
    return asio::ip::make_address_v4(a.to_v4().to_uint() & mask).to_string() +
           "/" + std::to_string(prefix_v4);
  }
  if (prefix_v6 >= 128) return a.to_string();
  asio::ip::address_v6::bytes_type bytes = a.to_v6().to_bytes();
  for (int bit = std::max(0, prefix_v6); bit < 128; ++bit) {
    bytes[static_cast<std::size_t>(bit / 8)] &=
        static_cast<unsigned char>(~(0x80u >> (bit % 8)));
  }
  return asio::ip::make_address_v6(bytes).to_string() + "/" +
         std::to_string(prefix_v6);
}

struct Session;

struct HttpServer::Impl {
  Dispatch dispatch;
  Refusal refusal;
  Limits limits;
  asio::io_context io;
  // The acceptor and the stopping's timer are used on this strand alone.
  asio::strand<asio::io_context::executor_type> control{io.get_executor()};
  tcp::acceptor acceptor{control};
  asio::steady_timer cutoff{control};
  // Every quarter second: the connections idle past their bound end.
  asio::steady_timer sweeper{control};
  void sweep();
  int port = 0;
  std::atomic<bool> stopping{false};
  // The bytes of the bodies being read, and of the large answers of their
  // own being sent: however many clients send or fetch at once, the board
  // holds no more than the budget of them (past it 503, and closed). Pages
  // and files shared by many answers are held once and not counted.
  std::atomic<std::size_t> body_bytes{0};
  static constexpr std::size_t kBodyBudget = std::size_t{64} << 20;
  // What a connection refused as it comes is sent, ready made.
  std::string too_many_here, too_many;

  mutable std::mutex mutex;  // guards the counts and the sessions
  std::unordered_map<std::string, int> per_network;
  // The open connections, each linked into this list by itself.
  Session* first = nullptr;
  std::size_t open = 0;

  asio::awaitable<void> accept_loop();
  void admit(Socket socket);
  void forget(Session* s, const std::string& network);
  void each_session(void (Session::*what)());
};

struct Session : std::enable_shared_from_this<Session> {
  Session(HttpServer::Impl& s, Socket sock, std::string addr, std::string net)
      : server(s),
        strand(asio::make_strand(s.io)),
        socket(std::move(sock)),
        address(std::move(addr)),
        network(std::move(net)) {}

  HttpServer::Impl& server;
  // Everything of the session runs here, one step at a time.
  asio::strand<asio::io_context::executor_type> strand;
  Socket socket;
  // The deadline of a request or an answer, made while there is one: a
  // connection between requests has none of its own (the server's sweep
  // ends it once idle_until has passed).
  std::unique_ptr<Timer> timer;
  std::atomic<std::int64_t> idle_until{0};  // steady clock's ns; 0: busy
  // While the board answers a request: woken when the answer comes.
  std::unique_ptr<Timer> answered;
  Session* prev = nullptr;  // in the server's list of open connections
  Session* next = nullptr;
  bool linked = false;
  // A session dropped unfinished (its io_context gone) leaves the list.
  ~Session() {
    if (linked) server.forget(this, network);
  }
  std::string address, network;
  unsigned generation = 0;
  bool timed_out = false;
  bool busy = false;     // the board has a request of it to answer
  bool closing = false;  // the server stops
  std::unique_ptr<Response> answer;
  // The request being handed over to the board.
  std::unique_ptr<bh::request_parser<bh::string_body>> parser_;

  // The socket's waits end (with an error) once `s` seconds have passed.
  void arm(std::chrono::steady_clock::duration d) {
    timed_out = false;
    const unsigned g = ++generation;
    if (!timer) timer = std::make_unique<Timer>(server.io.get_executor());
    timer->expires_after(d);
    timer->async_wait(asio::bind_executor(
        strand, [self = shared_from_this(), g](error_code ec) {
          if (ec || g != self->generation) return;
          self->timed_out = true;
          error_code ignored;
          self->socket.cancel(ignored);
        }));
  }
  void disarm() {
    ++generation;
    if (timer) timer->cancel();
  }

  // From the server's sweep, on the strand: idle past its bound.
  void expire_idle() {
    asio::post(strand, [self = shared_from_this()] {
      const std::int64_t until = self->idle_until;
      if (until == 0 || now_ns() < until) return;
      self->timed_out = true;
      error_code ignored;
      self->socket.cancel(ignored);
    });
  }

  // On the session's strand, from stop(): a connection that waits for no
  // answer ends now, one that does once the answer is sent.
  void close_soon() {
    asio::post(strand, [self = shared_from_this()] {
      self->closing = true;
      // Every read from now on ends at once (a cancel alone would miss
      // the read begun right after it); the answer under way still goes.
      error_code ignored;
      self->socket.shutdown(tcp::socket::shutdown_receive, ignored);
      if (!self->busy) self->socket.cancel(ignored);
    });
  }
  // Past the bound of stopping: whatever it waits for.
  void close_now() {
    asio::post(strand, [self = shared_from_this()] {
      self->closing = true;
      if (self->answered) self->answered->cancel();
      error_code ignored;
      self->socket.shutdown(tcp::socket::shutdown_both, ignored);
      self->socket.cancel(ignored);
    });
  }

  asio::awaitable<bool> send(const Response& r, bool head_only,
                             bool keep_alive) {
    const std::string head = head_of(r, keep_alive);
    const std::array<asio::const_buffer, 2> out{
        asio::buffer(head),
        head_only ? asio::const_buffer() : asio::buffer(r.content())};
    arm(seconds(server.stopping ? std::min(2.0, server.limits.send_seconds)
                                : server.limits.send_seconds));
    error_code ec;
    co_await asio::async_write(socket, out,
                               asio::redirect_error(asio::use_awaitable, ec));
    disarm();
    co_return !ec;
  }

  // Answers a request the server will not read on, then lets the client
  // see it: the rest of what it sends is dropped for a moment.
  asio::awaitable<void> refuse(int status) {
    if (!co_await send(server.refusal(status), false, false)) co_return;
    error_code ec;
    socket.shutdown(tcp::socket::shutdown_send, ec);
    std::vector<char> sink(4096);
    std::size_t dropped = 0;
    arm(kDrainTime);
    while (!ec && dropped < kDrainBytes && !timed_out) {
      dropped += co_await socket.async_read_some(
          asio::buffer(sink), asio::redirect_error(asio::use_awaitable, ec));
    }
    disarm();
  }

  // The status that refuses a request the parser gave up on (0: the
  // client is gone or the server stops: nothing is answered).
  // `first_line`: the request's first line was read whole.
  int refusal_for(error_code ec, bool first_line) {
    if (timed_out) return 408;
    if (closing || ec == asio::error::operation_aborted) return 0;
    // A first line longer than its own limit is told as such.
    if (ec == bh::error::header_limit) return first_line ? 431 : 414;
    if (ec == bh::error::body_limit) return 413;
    if (ec == bh::error::end_of_stream || ec == bh::error::partial_message ||
        ec == asio::error::eof || ec == asio::error::connection_reset ||
        ec == asio::error::broken_pipe) {
      return 0;
    }
    return 400;
  }

  // A connection between requests holds no more than this object and its
  // two waits: the requests themselves are read and answered by a
  // coroutine made when a request's first byte comes and ended when no
  // byte of another is left.
  void start() {
    asio::post(strand, [self = shared_from_this()] { self->wait_idle(); });
  }

  // Until the first byte of the next request, within the idle bound.
  void wait_idle() {
    if (closing) {
      finish();
      return;
    }
    // No timer of its own meanwhile: the sweep's check of idle_until.
    ++generation;
    timer.reset();
    timed_out = false;
    idle_until =
        now_ns() + std::chrono::duration_cast<std::chrono::nanoseconds>(
                       seconds(server.limits.idle_seconds))
                       .count();
    socket.async_wait(
        tcp::socket::wait_read,
        asio::bind_executor(strand, [self = shared_from_this()](error_code ec) {
          self->idle_until = 0;
          if (ec || self->timed_out || self->closing) {
            self->finish();
            return;
          }
          asio::co_spawn(
              self->strand, [self]() { return self->serve_requests(); },
              asio::detached);
        }));
  }

  void finish() {
    disarm();
    error_code ignored;
    socket.shutdown(tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
    server.forget(this, network);
  }

  // The request read whole, to the board: made here, out of the
  // coroutine's frame, which a connection holds while it reads.
  void hand_over(const std::string& method) {
    Request request;
    {
      bh::request<bh::string_body> m = parser_->release();
      parser_.reset();
      request.method = method;
      const std::string_view target(m.target().data(), m.target().size());
      const std::size_t q = target.find('?');
      request.path = percent_decode(target.substr(0, q), false);
      if (q != std::string_view::npos) {
        request.query = std::string(target.substr(q + 1));
      }
      for (const auto& field : m) {
        request.headers.emplace_back(std::string(field.name_string()),
                                     std::string(field.value()));
      }
      request.body = std::move(m.body());
      request.remote_address = address;
    }
    // The board answers, maybe from another thread; the connection waits
    // for it (the requests after it stay unread in order).
    busy = true;
    answer.reset();
    answered = std::make_unique<Timer>(server.io.get_executor());
    answered->expires_at(std::chrono::steady_clock::time_point::max());
    std::weak_ptr<Session> weak = weak_from_this();
    server.dispatch(std::move(request), [weak, strand = strand](Response r) {
      auto self = weak.lock();
      if (!self) return;
      if (strand.running_in_this_thread()) {
        self->answer = std::make_unique<Response>(std::move(r));
        return;
      }
      asio::post(strand, [self, r = std::move(r)]() mutable {
        self->answer = std::make_unique<Response>(std::move(r));
        if (self->answered) self->answered->cancel();
      });
    });
  }

  // The requests that follow one another without a pause (pipelined or
  // kept alive), each read and answered in turn; then the connection waits
  // idle again, or ends.
  asio::awaitable<void> serve_requests() {
    const Limits& limits = server.limits;
    boost::beast::flat_buffer buffer(limits.max_header + (64 << 10));
    bool idle = false;
    for (;;) {
      if (closing) break;
      error_code ec;
      // The whole request, head and body, within the request's bound.
      arm(seconds(limits.request_seconds));
      auto parser = std::make_unique<bh::request_parser<bh::string_body>>();
      parser->header_limit(static_cast<std::uint32_t>(limits.max_header));
      parser->body_limit(limits.max_body);
      co_await bh::async_read_header(
          socket, buffer, *parser,
          asio::redirect_error(asio::use_awaitable, ec));
      if (ec) {
        if (const int status =
                refusal_for(ec, !parser->get().target().empty())) {
          co_await refuse(status);
        }
        break;
      }
      const auto& message = parser->get();
      const std::string method(message.method_string());
      if (message.target().size() > limits.max_request_line) {
        co_await refuse(414);
        break;
      }
      if (wants_body(method) && !parser->content_length() &&
          !parser->chunked()) {
        co_await refuse(411);
        break;
      }
      if (parser->content_length() &&
          *parser->content_length() > limits.max_body) {
        co_await refuse(413);
        break;
      }
      std::optional<BodyShare> share;
      if (!parser->is_done()) {
        const std::size_t need =
            parser->content_length()
                ? static_cast<std::size_t>(*parser->content_length())
                : limits.max_body;
        if (server.body_bytes.fetch_add(need) + need >
            HttpServer::Impl::kBodyBudget) {
          server.body_bytes -= need;
          co_await refuse(503);
          break;
        }
        share.emplace(server.body_bytes, need);
      }
      if (!parser->is_done()) {
        const auto expect = message[boost::beast::http::field::expect];
        if (same_name(std::string_view(expect.data(), expect.size()),
                      "100-continue")) {
          static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
          co_await asio::async_write(
              socket, asio::buffer(kContinue),
              asio::redirect_error(asio::use_awaitable, ec));
        }
        if (!ec) {
          co_await bh::async_read(
              socket, buffer, *parser,
              asio::redirect_error(asio::use_awaitable, ec));
        }
        if (ec) {
          if (const int status = refusal_for(ec, true)) {
            co_await refuse(status);
          }
          break;
        }
      }
      disarm();
      bool keep_alive = parser->keep_alive();
      const bool head_only = method == "HEAD";
      parser_ = std::move(parser);
      hand_over(method);
      if (!answer) {
        co_await answered->async_wait(
            asio::redirect_error(asio::use_awaitable, ec));
      }
      answered.reset();
      busy = false;
      if (!answer) break;
      keep_alive = keep_alive && !closing && !server.stopping;
      // A large answer of its own (a recording) counts against the same
      // budget while a slow client takes it in; past it, 503 instead.
      std::optional<BodyShare> sending;
      if (!head_only && !answer->shared_body &&
          answer->body.size() > kOwnAnswer) {
        const std::size_t n = answer->body.size();
        if (server.body_bytes.fetch_add(n) + n >
            HttpServer::Impl::kBodyBudget) {
          server.body_bytes -= n;
          answer = std::make_unique<Response>(server.refusal(503));
          answer->set_header("Retry-After", "10");
          keep_alive = false;
        } else {
          sending.emplace(server.body_bytes, n);
        }
      }
      const bool sent = co_await send(*answer, head_only, keep_alive);
      answer.reset();
      if (!sent || !keep_alive) break;
      if (buffer.size() == 0) {
        idle = true;
        break;
      }
    }
    if (idle) {
      wait_idle();
    } else {
      finish();
    }
  }
};

asio::awaitable<void> HttpServer::Impl::accept_loop() {
  asio::steady_timer pause(control);
  for (;;) {
    error_code ec;
    Socket socket(io.get_executor());
    co_await acceptor.async_accept(
        socket, asio::redirect_error(asio::use_awaitable, ec));
    if (stopping) co_return;
    if (ec) {
      if (ec == asio::error::operation_aborted) co_return;
      // Out of descriptors, say: a moment for connections to close.
      pause.expires_after(std::chrono::milliseconds(50));
      co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, ec));
      continue;
    }
    admit(std::move(socket));
  }
}

void HttpServer::Impl::admit(Socket socket) {
  error_code ec;
  const tcp::endpoint peer = socket.remote_endpoint(ec);
  if (ec) return;
  const std::string address = plain_address(peer.address()).to_string();
  const bool counted = address != limits.exempt;
  const std::string network =
      counted ? network_of(address, limits.prefix_v4, limits.prefix_v6) : "";
  const std::string* refused = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (open >= static_cast<std::size_t>(limits.connections)) {
      refused = &too_many;
    } else if (counted &&
               per_network[network] >= limits.connections_per_address) {
      refused = &too_many_here;
    } else if (counted) {
      ++per_network[network];
    }
  }
  if (refused != nullptr) {
    // Told in one write that cannot wait, then closed.
    ::send(socket.native_handle(), refused->data(), refused->size(),
           MSG_DONTWAIT | MSG_NOSIGNAL);
    socket.close(ec);
    return;
  }
  socket.set_option(tcp::no_delay(true), ec);
  auto session =
      std::make_shared<Session>(*this, std::move(socket), address, network);
  {
    std::lock_guard<std::mutex> lock(mutex);
    session->next = first;
    if (first != nullptr) first->prev = session.get();
    first = session.get();
    session->linked = true;
    ++open;
  }
  if (stopping) session->close_soon();
  session->start();
}

void HttpServer::Impl::forget(Session* s, const std::string& network) {
  std::lock_guard<std::mutex> lock(mutex);
  if (!s->linked) return;
  s->linked = false;
  if (s->prev != nullptr) s->prev->next = s->next;
  if (s->next != nullptr) s->next->prev = s->prev;
  if (first == s) first = s->next;
  s->prev = s->next = nullptr;
  --open;
  if (!network.empty()) {
    auto it = per_network.find(network);
    if (it != per_network.end() && --it->second <= 0) per_network.erase(it);
  }
  if (stopping && open == 0) {
    asio::post(control, [this] { cutoff.cancel(); });
  }
}

void HttpServer::Impl::sweep() {
  if (stopping) return;
  std::vector<std::shared_ptr<Session>> over;
  {
    const std::int64_t now = now_ns();
    std::lock_guard<std::mutex> lock(mutex);
    for (Session* s = first; s != nullptr; s = s->next) {
      const std::int64_t until = s->idle_until;
      if (until == 0 || now < until) continue;
      if (auto held = s->weak_from_this().lock())
        over.push_back(std::move(held));
    }
  }
  for (auto& s : over) s->expire_idle();
  sweeper.expires_after(std::chrono::milliseconds(250));
  sweeper.async_wait([this](error_code ec) {
    if (!ec) sweep();
  });
}

void HttpServer::Impl::each_session(void (Session::*what)()) {
  std::vector<std::shared_ptr<Session>> open_now;
  {
    std::lock_guard<std::mutex> lock(mutex);
    for (Session* s = first; s != nullptr; s = s->next) {
      // One that is ending (its last owner gone) is skipped.
      if (auto held = s->weak_from_this().lock()) {
        open_now.push_back(std::move(held));
      }
    }
  }
  for (auto& s : open_now) ((*s).*what)();
}

HttpServer::HttpServer(Dispatch dispatch, Refusal refusal, Limits limits)
    : impl_(std::make_unique<Impl>()) {
  impl_->dispatch = std::move(dispatch);
  impl_->refusal = std::move(refusal);
  impl_->limits = limits;
  Response here = impl_->refusal(429);
  here.set_header("Retry-After", "10");
  impl_->too_many_here = head_of(here, false) + here.content();
  Response all = impl_->refusal(503);
  all.set_header("Retry-After", "10");
  impl_->too_many = head_of(all, false) + all.content();
}

HttpServer::~HttpServer() = default;

bool HttpServer::bind(const std::string& host, int port, std::string& error) {
  Impl& i = *impl_;
  error_code ec;
  const asio::ip::address address = asio::ip::make_address(host, ec);
  tcp::endpoint where;
  if (ec) {
    // A name: its first address.
    tcp::resolver resolver(i.io);
    auto found = resolver.resolve(host, std::to_string(port), ec);
    if (ec || found.empty()) {
      error = "cannot listen on " + host + ":" + std::to_string(port) +
              ": no such address";
      return false;
    }
    where = found.begin()->endpoint();
  } else {
    where = tcp::endpoint(address, static_cast<unsigned short>(port));
  }
  i.acceptor.open(where.protocol(), ec);
  // Only SO_REUSEADDR (a restart binds at once past the old connections'
  // wait): SO_REUSEPORT would let a second board bind the same port as a
  // running one and silently share its clients.
  if (!ec) i.acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) i.acceptor.bind(where, ec);
  if (!ec) i.acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    error = "cannot listen on " + host + ":" + std::to_string(port) + ": " +
            ec.message();
    error_code ignored;
    i.acceptor.close(ignored);
    return false;
  }
  i.port = i.acceptor.local_endpoint(ec).port();
  return true;
}

int HttpServer::port() const { return impl_->port; }

void HttpServer::serve() {
  Impl& i = *impl_;
  // The timer's wait holds the threads until stop() ends it with the last
  // connection.
  asio::post(i.control, [&i] {
    if (i.stopping) return;
    i.cutoff.expires_at(std::chrono::steady_clock::time_point::max());
    i.cutoff.async_wait([](error_code) {});
    i.sweep();
  });
  asio::co_spawn(i.control, i.accept_loop(), asio::detached);
  std::vector<std::thread> threads;
  for (int t = 1; t < std::max(1, i.limits.threads); ++t) {
    threads.emplace_back([&i] { i.io.run(); });
  }
  i.io.run();
  for (std::thread& t : threads) t.join();
}

void HttpServer::stop(std::chrono::milliseconds bound) {
  Impl& i = *impl_;
  if (i.stopping.exchange(true)) return;
  asio::post(i.control, [&i, bound] {
    error_code ignored;
    i.acceptor.close(ignored);
    i.sweeper.cancel();
    bool none = false;
    {
      std::lock_guard<std::mutex> lock(i.mutex);
      none = i.open == 0;
    }
    if (none) {
      i.cutoff.cancel();
      return;
    }
    i.cutoff.expires_after(bound);
    i.cutoff.async_wait([&i](error_code ec) {
      if (!ec) i.each_session(&Session::close_now);
    });
    i.each_session(&Session::close_soon);
  });
}

std::size_t HttpServer::open_connections() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->open;
}

}  // namespace board::http
