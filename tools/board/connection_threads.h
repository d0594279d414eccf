// The threads the board's HTTP server reads and answers connections on: one
// thread for each open connection, up to a limit, made when a connection
// comes and ended when it closes. A connection that trickles in a byte at a
// time holds only its own thread, so slow clients cannot keep the board
// from answering the others, as they would with a small fixed pool; past
// the limit, new connections wait for one to close.
#pragma once

#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace board {

class ConnectionThreads : public httplib::TaskQueue {
 public:
  explicit ConnectionThreads(std::size_t limit) : limit_(limit) {}
  ~ConnectionThreads() override { shutdown(); }

  void enqueue(std::function<void()> fn) override;
  // Waits for the connections that are open to finish.
  void shutdown() override;

 private:
  void run(std::function<void()> fn);

  const std::size_t limit_;
  std::mutex mutex_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> waiting_;
  std::size_t running_ = 0;
};

}  // namespace board
