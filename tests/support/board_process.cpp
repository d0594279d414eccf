/*
 * Runs a board server as a child process and gives tests the pieces around it: scratch folders,
 * key files that count as new games, and a free port. start() picks a port, forks, and polls
 * /healthz until the child answers, ends or runs out of time; stop() and kill_hard() end it and
 * reap it. pid_ carries the state between them: it is positive while there is a child to signal or
 * wait for, and goes back to -1 once that child is reaped.
 */
#include "tests/support/board_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace support {

BoardScratch::BoardScratch(const std::string& prefix) {
  std::string t =
      (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  // mkdtemp writes the real name over the X's in t's own buffer, so path may be taken from t only
  // after it succeeds.
  if (mkdtemp(t.data()) == nullptr) throw std::runtime_error("mkdtemp");
  path = t;
}

BoardScratch::~BoardScratch() {
  // The error_code form keeps a failed removal from throwing out of a destructor.
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

std::string other_short_games(int n) {
  // Frames of the first game where no key is held and no key line is
  // within three frames, so that no shot or bomb leaves from a dipped ship:
  // in each, the ship dips one step (Z for a frame, A the next) at one of
  // three frames or not at all, by n + 1's digits in base 4.
  static const long kQuiet[] = {14, 34, 54, 74, 94, 134, 154};
  std::map<long, std::string> dips;
  // The + 1 keeps n = 0 from meaning no dips at all. With n = 5, digits is 6: the first digit, 2,
  // puts a dip at 14 + 2 - 1 = 15, the next, 1, puts one at 34, and the other five are 0. The
  // highest n, 16382, gives seven digits of 3.
  long digits = static_cast<long>(n) + 1;
  for (long quiet : kQuiet) {
    const long d = digits % 4;
    digits /= 4;
    if (d == 0) continue;
    const long at = quiet + d - 1;
    dips[at] = std::to_string(at) + " Z\n" + std::to_string(at + 1) + " A\n" +
               std::to_string(at + 2) + " -\n";
  }
  std::ifstream file(std::filesystem::path(SKARVEL_SOURCE_DIR) / "tests" /
                     "fixtures" / "board" / "short_game.keys");
  std::string line, out;
  while (std::getline(file, line)) {
    const long frame = std::atol(line.c_str());
    // A dip goes in front of the first key line with a later frame, which keeps the frames in
    // rising order. Lines that don't start with a number read as frame 0 and are copied through.
    // Dips are erased as they are written, so once the map is empty the rest of the file passes
    // unchanged.
    while (frame > 0 && !dips.empty() && dips.begin()->first < frame) {
      out += dips.begin()->second;
      dips.erase(dips.begin());
    }
    out += line + "\n";
  }
  return out;
}

namespace {

bool answers_health(const std::string& host, int port) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  inet_pton(AF_INET, host.c_str(), &a.sin_addr);
  // Two seconds for a receive or a send, so that a server that accepts but stays silent can't hold
  // up the loop in start().
  timeval tv{2, 0};
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  bool ok = false;
  if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    const std::string req =
        "GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    if (write(s, req.data(), req.size()) == static_cast<ssize_t>(req.size())) {
      char buf[64] = {};
      const ssize_t n = read(s, buf, sizeof buf - 1);
      // "HTTP/1.1 200" is 12 characters. An answer of any other status, or one whose first read is
      // shorter, counts as not ready, and start() asks again.
      ok = n > 12 && std::string(buf, 12) == "HTTP/1.1 200";
    }
  }
  close(s);
  return ok;
}

}  // namespace

int free_port() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  // Port 0 lets the kernel choose; getsockname then reads the choice back into a. The socket is
  // closed before returning so that the board can bind the port itself.
  a.sin_port = 0;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    close(s);
    throw std::runtime_error("no free port on 127.0.0.1");
  }
  close(s);
  return ntohs(a.sin_port);
}

BoardProcess::BoardProcess(std::string db, std::vector<std::string> args)
    : db_(std::move(db)), args_(std::move(args)) {
  std::string tmpl =
      (std::filesystem::temp_directory_path() / "skarvel-board-log-XXXXXX")
          .string();
  // mkstemp creates the file and fills in its name. Only the name is kept, since start() opens the
  // file anew for each child.
  const int fd = mkstemp(tmpl.data());
  if (fd < 0) throw std::runtime_error("cannot make a log file");
  close(fd);
  log_path_ = tmpl;
}

BoardProcess::~BoardProcess() {
  if (running()) stop();
  std::filesystem::remove(log_path_);
}

bool BoardProcess::start(std::chrono::seconds wait) {
  if (running()) return true;
  // Each start takes a new port, so a test that restarts the board must ask port() again.
  port_ = free_port();
  std::vector<std::string> argv = {
      std::string(SKARVEL_BINARY_DIR) + "/skarvel-board",
      "--data",
      SKARVEL_DATA_DIR,
      "--listen",
      host_ + ":" + std::to_string(port_),
      "--db",
      db_};
  argv.insert(argv.end(), args_.begin(), args_.end());
  // O_APPEND keeps the output of earlier runs, so log() covers all starts of this object.
  const int log = open(log_path_.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
  pid_ = fork();
  if (pid_ == 0) {
    dup2(log, 1);
    dup2(log, 2);
    // execv wants a null-ended array of pointers; they point into argv, which was built before the
    // fork.
    std::vector<char*> c;
    for (auto& a : argv) c.push_back(a.data());
    c.push_back(nullptr);
    execv(c[0], c.data());
    // Reached only when execv fails. _exit skips the exit handlers and buffered output copied from
    // the test process; the 127 shows up in exit_status().
    _exit(127);
  }
  close(log);
  const auto until = std::chrono::steady_clock::now() + wait;
  while (std::chrono::steady_clock::now() < until) {
    int status = 0;
    // WNOHANG returns at once, with 0 while the child still runs. A reaped pid may be given to
    // another process, so pid_ is cleared before anything could signal it.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      return false;
    }
    if (answers_health(host_, port_)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Out of time, but the child still runs and pid_ stays set: stop(), kill_hard() or the
  // destructor has to end it.
  return false;
}

void BoardProcess::kill_hard() {
  if (!running()) return;
  kill(pid_, SIGKILL);
  int status = 0;
  // Waits without a limit, so the process is gone when this returns and the test can start another
  // on the same database.
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

// Asks with SIGTERM, looks every 20 ms for up to 20 seconds, then falls back to kill_hard(). It
// also returns -1 when nothing was running or a signal ended the child.
int BoardProcess::stop() {
  if (!running()) return -1;
  kill(pid_, SIGTERM);
  const auto until =
      std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int status = 0;
  while (std::chrono::steady_clock::now() < until) {
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill_hard();
  return -1;
}

std::string BoardProcess::log() const {
  std::ifstream in(log_path_);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace support
