// A PostgreSQL server of a test's own: scripts/test-postgres makes a cluster
// in a new folder under /tmp, reached through a Unix socket there, and the
// destructor stops it and removes the folder. Where PostgreSQL is not
// installed or cannot run, available() is false and why() says why, for
// GTEST_SKIP.
#pragma once

#include <string>

namespace support {

class ScratchPostgres {
 public:
  ScratchPostgres();
  ~ScratchPostgres();
  ScratchPostgres(const ScratchPostgres&) = delete;
  ScratchPostgres& operator=(const ScratchPostgres&) = delete;

  bool available() const { return why_.empty(); }
  const std::string& why() const { return why_; }
  const std::string& dir() const { return dir_; }

  // The key=value connection string of a new, empty database of its own
  // (board_1, board_2, ...).
  std::string new_database();
  // The same database as a postgresql:// address.
  std::string url(const std::string& database) const;
  std::string conninfo(const std::string& database) const;

  // Stops the server (immediate: as if it crashed) and starts it again on
  // the same folder, for the tests of a database that goes away.
  void stop(bool immediate = false);
  void start();

 private:
  std::string dir_;
  std::string why_;
  int databases_ = 0;
};

}  // namespace support
