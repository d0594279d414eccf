/*
 * A job gets its own detached thread while fewer than limit_ run; later jobs queue, and a thread
 * that finishes its job takes the oldest one waiting before it ends.
 */
#include "tools/board/connection_threads.h"

#include <thread>

namespace board {

void ConnectionThreads::enqueue(std::function<void()> fn) {
  std::unique_lock lock(mutex_);
  if (running_ >= limit_) {
    waiting_.push_back(std::move(fn));
    return;
  }
  ++running_;
  lock.unlock();
  std::thread([this, f = std::move(fn)]() mutable {
    run(std::move(f));
  }).detach();
}

void ConnectionThreads::run(std::function<void()> fn) {
  for (;;) {
    fn();
    std::unique_lock lock(mutex_);
    if (waiting_.empty()) {
      --running_;
      // Notifying under the lock keeps shutdown() from returning, and the object from being
      // destroyed, before this call is done.
      idle_.notify_all();
      return;
    }
    fn = std::move(waiting_.front());
    waiting_.pop_front();
  }
}

void ConnectionThreads::shutdown() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return running_ == 0 && waiting_.empty(); });
}

}  // namespace board
