// The board's store in a PostgreSQL database, which several board servers
// can share: the database's unique content hash decides which of two servers
// that got the same recording at once makes its entries.
//
// The server reaches the database through a small pool of libpq
// connections. No call waits longer than its deadline (5 s) for the
// database, whether to get a connection, to connect, or for an answer; when
// the database is gone or full the call throws StoreUnavailable, and the
// next call after it is back simply connects again.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tools/board/store.h"

namespace board {

class PgConnection;

struct PostgresOptions {
  int pool_size = 8;                         // connections at most
  std::chrono::milliseconds deadline{5000};  // longest wait of one call
};

class PostgresStore : public Store {
 public:
  // Connects to `conninfo` (a libpq key=value string or a postgresql://
  // address) and creates or upgrades the schema. Throws StoreUnavailable when
  // the database cannot be reached, std::runtime_error when its schema is
  // newer than this server knows.
  explicit PostgresStore(const std::string& conninfo,
                         PostgresOptions options = {});
  ~PostgresStore() override;

  using Store::add_run;
  std::vector<AddResult> add_runs(const std::vector<NewRun>& runs) override;
  using Store::count;
  using Store::ranking;
  std::vector<Entry> ranking(const RankingFilter& filter, int limit,
                             int offset) override;
  std::int64_t count(const RankingFilter& filter) override;
  std::vector<Entry> ranking_after(const RankingFilter& filter, int limit,
                                   const RankCursor& after) override;
  bool shared() const override { return true; }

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

  // The schema version this server makes and reads.
  static int schema_version();
  // Brings the database's schema up to version `up_to` (not past what it
  // is), as the constructor does up to the latest; for the tests of an
  // upgrade.
  static void make_schema(const std::string& conninfo, int up_to,
                          PostgresOptions options = {});

 private:
  using Clock = std::chrono::steady_clock;
  template <class F>
  auto call(F f);
  std::unique_ptr<PgConnection> acquire(Clock::time_point deadline);
  void release(std::unique_ptr<PgConnection> c);
  void drop_idle();

  std::string conninfo_;
  PostgresOptions options_;
  std::mutex mutex_;
  std::condition_variable freed_;
  std::vector<std::unique_ptr<PgConnection>> idle_;
  int open_ = 0;  // connections handed out or idle
};

}  // namespace board
