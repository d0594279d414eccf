// A board server (the built skarvel-board) as a process of its own on
// 127.0.0.1 and a free port, for the tests that kill it, stop its database
// under it, or run two of it on one database. Its standard output and error
// go to a log file that the test can read.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace support {

// A folder of its own under the system's temporary folder, named from
// `prefix` ("skarvel-faults", say), for a board's store and log; removed
// with all it holds.
class BoardScratch {
 public:
  explicit BoardScratch(const std::string& prefix);
  ~BoardScratch();
  BoardScratch(const BoardScratch&) = delete;
  BoardScratch& operator=(const BoardScratch&) = delete;
  std::filesystem::path path;
};

// The two short games of tests/fixtures/board/short_game.keys made two
// other games for each `n` (0 to 16382): the ship dips one step at some
// quiet frames of the first game, chosen by n, and flies on as before,
// scoring as it did. The board enters each `n` anew (a comment would not
// do, nor answers the game never reads: the board knows a game by the keys
// it read).
std::string other_short_games(int n);

class BoardProcess {
 public:
  // `args` come after --data (the committed data), --listen and --db.
  BoardProcess(std::string db, std::vector<std::string> args = {});
  ~BoardProcess();  // stops it (SIGTERM, then SIGKILL)
  BoardProcess(const BoardProcess&) = delete;
  BoardProcess& operator=(const BoardProcess&) = delete;

  // Starts it and waits until /healthz answers; false (with log() telling
  // why) when it did not within `wait`.
  bool start(std::chrono::seconds wait = std::chrono::seconds(60));
  // SIGKILL: no chance to finish anything.
  void kill_hard();
  // SIGTERM and the exit status (-1 when it had to be killed).
  int stop();
  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // The status it ended with when it ended by itself in start(); -1 else.
  int exit_status() const { return exit_status_; }

  int port() const { return port_; }
  const std::string& host() const { return host_; }
  std::string log() const;

 private:
  std::string db_;
  std::vector<std::string> args_;
  std::string host_ = "127.0.0.1";
  int port_ = 0;
  pid_t pid_ = -1;
  int exit_status_ = -1;
  std::string log_path_;
};

// A port on 127.0.0.1 that nothing listens on right now.
int free_port();

}  // namespace support
