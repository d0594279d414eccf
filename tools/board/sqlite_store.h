// The board's store in one SQLite file: the default, needing nothing but
// the file. One connection behind a lock serves every worker thread; the
// file is in write-ahead mode, so a backup (sqlite3 .backup) reads it while
// the board runs.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "tools/board/store.h"

struct sqlite3;

namespace board {

class SqliteStore : public Store {
 public:
  // Opens or creates the file and its tables; throws StoreUnavailable when
  // it cannot.
  explicit SqliteStore(const std::string& path);
  ~SqliteStore() override;
  SqliteStore(const SqliteStore&) = delete;
  SqliteStore& operator=(const SqliteStore&) = delete;

  AddResult add_run(const NewRun& run) override;
  std::vector<Entry> ranking(int limit, int offset) override;
  std::int64_t count() override;
  std::optional<Entry> entry(std::int64_t id) override;
  std::int64_t place(std::int64_t id) override;
  std::optional<std::string> keys(std::int64_t id) override;
  bool healthy() override;

 private:
  std::vector<Entry> entries_of_run(std::int64_t run_id);

  std::mutex mutex_;
  sqlite3* db_ = nullptr;
};

}  // namespace board
