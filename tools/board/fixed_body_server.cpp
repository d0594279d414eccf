// board-fixed-body: the reference of the board's load figures. The least a
// server on the board's own HTTP library (Boost.Beast on Asio) can do: every
// request on a kept-alive connection answered with the same body of a
// given size, on the same number of network threads as the board.
//
//   board-fixed-body PORT BYTES [THREADS]
//
// Prints "board-fixed-body: http://127.0.0.1:PORT/" once it listens (port
// 0: any free one) and serves until killed.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <utility>  // before Asio: its coroutine header needs std::exchange
#include <vector>

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bh = beast::http;
using tcp = asio::ip::tcp;

struct Session : std::enable_shared_from_this<Session> {
  Session(tcp::socket s, const std::string& b)
      : stream(std::move(s)), body(b) {}
  beast::tcp_stream stream;
  const std::string& body;
  beast::flat_buffer buffer;
  bh::request<bh::string_body> request;
  bh::response<bh::string_body> response;

  void read() {
    request = {};
    bh::async_read(
        stream, buffer, request,
        [self = shared_from_this()](beast::error_code ec, std::size_t) {
          if (!ec) self->answer();
        });
  }
  void answer() {
    response = bh::response<bh::string_body>(bh::status::ok, request.version());
    response.set(bh::field::content_type, "application/json");
    response.body() = body;
    response.keep_alive(request.keep_alive());
    response.prepare_payload();
    bh::async_write(
        stream, response,
        [self = shared_from_this()](beast::error_code ec, std::size_t) {
          if (!ec && self->response.keep_alive()) self->read();
        });
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: board-fixed-body PORT BYTES [THREADS]\n";
    return 2;
  }
  const int threads = argc > 3 ? std::max(1, std::atoi(argv[3])) : 2;
  const std::string body(std::strtoull(argv[2], nullptr, 10), 'x');
  asio::io_context io(threads);
  tcp::acceptor acceptor(
      io, tcp::endpoint(asio::ip::make_address("127.0.0.1"),
                        static_cast<unsigned short>(std::atoi(argv[1]))));
  std::function<void()> accept = [&] {
    acceptor.async_accept(
        asio::make_strand(io), [&](beast::error_code ec, tcp::socket s) {
          if (!ec) {
            s.set_option(tcp::no_delay(true), ec);
            std::make_shared<Session>(std::move(s), body)->read();
          }
          accept();
        });
  };
  accept();
  std::cout << "board-fixed-body: http://127.0.0.1:"
            << acceptor.local_endpoint().port() << "/" << std::endl;
  std::vector<std::thread> pool;
  for (int t = 1; t < threads; ++t) pool.emplace_back([&] { io.run(); });
  io.run();
  for (std::thread& t : pool) t.join();
}
