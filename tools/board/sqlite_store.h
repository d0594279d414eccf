// The board's store in one SQLite file: the default, needing nothing but
// the file. One connection behind a lock writes; a few more read, each
// behind a lock of its own, so rankings are served side by side while a
// run goes in. The file is in write-ahead mode, which lets them, and lets a
// backup (sqlite3 .backup) read it while the board runs.
#pragma once

#include <array>
#include <memory>
#include <mutex>
#include <string>

#include "tools/board/store.h"

struct sqlite3;

namespace board {

class SqliteStore : public Store {
 public:
  // Opens the file, or makes it where none is (in an empty one too when
  // `new_board`), and its tables; refuses a file that is no SQLite database
  // or fails SQLite's quick check, naming it. Throws StoreUnavailable when
  // the file cannot be opened, std::runtime_error when it is refused.
  explicit SqliteStore(const std::string& path, bool new_board = false);
  ~SqliteStore() override;
  SqliteStore(const SqliteStore&) = delete;
  SqliteStore& operator=(const SqliteStore&) = delete;

  using Store::add_run;
  std::vector<AddResult> add_runs(const std::vector<NewRun>& runs) override;
  using Store::count;
  using Store::ranking;
  std::vector<Entry> ranking(const RankingFilter& filter, int limit,
                             int offset) override;
  std::int64_t count(const RankingFilter& filter) override;
  std::vector<Entry> ranking_after(const RankingFilter& filter, int limit,
                                   const RankCursor& after) override;

  std::vector<std::string> versions() override;
  std::int64_t stored_since(const std::string& client,
                            const std::string& since) override;
  std::vector<Entry> sent_before(const std::string& sent_hash) override;
  void remember_sent(const std::string& sent_hash,
                     const std::vector<std::int64_t>& entry_ids) override;
  std::optional<Entry> entry(std::int64_t id) override;
  std::int64_t place(std::int64_t id) override;
  std::optional<std::string> keys(std::int64_t id) override;
  bool healthy() override;

 private:
  std::vector<Entry> entries_of_run(std::int64_t run_id);
  AddResult add_one(const NewRun& run);  // in the caller's transaction
  struct Reader {
    std::mutex mutex;
    sqlite3* db = nullptr;
  };
  // The reading connection of the calling thread, locked while `lock`
  // lives.
  sqlite3* reader(std::unique_lock<std::mutex>& lock);
  void close_all();

  // Room on the disk below which a write may fail: the largest recording.
  static constexpr unsigned long long kRoomNeeded = 1 << 20;
  std::string path_;
  unsigned long inode_ = 0, device_ = 0;
  std::mutex mutex_;
  sqlite3* db_ = nullptr;
  static constexpr std::size_t kReaders = 4;
  std::array<Reader, kReaders> readers_;
};

}  // namespace board
