/*
 * Keeps runs and their ranked entries in one SQLite database, with one connection for writing and
 * a small set of read-only ones for queries. Opening checks the file, sets the journal mode,
 * creates or extends the tables and only then opens the readers, since they cannot create
 * anything. A batch of runs goes in as one transaction under the write mutex, while a query locks
 * the reader its thread hashes to, so under write-ahead logging reads go on during a write. SQL
 * runs through small RAII wrappers that turn SQLite result codes into exceptions: StoreUnavailable
 * for conditions that may pass, runtime_error for the rest.
 */
#include "tools/board/sqlite_store.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include "tools/board/packed.h"

namespace board {

namespace {

// A full disk, a locked or vanished file: the board answers 503 and the
// client tries again later. Anything else is a fault of the board itself.
[[noreturn]] void fail(sqlite3* db, int code, const std::string& what) {
  const std::string message =
      what + ": " + (db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code));
  // Extended result codes keep the primary code in the low byte, so the mask sorts them with their
  // family: 1034 (a failed fsync) is 4 * 256 + 10, and 10 is SQLITE_IOERR.
  switch (code & 0xFF) {
    case SQLITE_FULL:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
    case SQLITE_READONLY:
    case SQLITE_NOMEM:
      throw StoreUnavailable(message);
    default:
      throw std::runtime_error(message);
  }
}

// One prepared statement, finalized when it goes; values are only ever
// bound, never written into the SQL.
class Statement {
 public:
  // When preparing fails, SQLite leaves the statement null, so throwing from here leaks nothing
  // although the destructor will not run. The connection is borrowed and must outlive the
  // statement.
  Statement(sqlite3* db, const char* sql) : db_(db) {
    const int rc = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr);
    if (rc != SQLITE_OK) fail(db, rc, "preparing a query");
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Parameters count from 1, while the columns read by integer() and text() count from 0.
  // Returning the statement lets the binds be chained.
  Statement& bind(int at, std::int64_t v) {
    check(sqlite3_bind_int64(stmt_, at, v));
    return *this;
  }
  // SQLITE_TRANSIENT makes SQLite take its own copy, so a temporary string may be bound. The value
  // has type TEXT, which never compares equal to a BLOB of the same bytes.
  Statement& bind(int at, const std::string& v) {
    check(sqlite3_bind_text(stmt_, at, v.data(), static_cast<int>(v.size()),
                            SQLITE_TRANSIENT));
    return *this;
  }
  Statement& bind_blob(int at, const std::string& v) {
    check(sqlite3_bind_blob(stmt_, at, v.data(), static_cast<int>(v.size()),
                            SQLITE_TRANSIENT));
    return *this;
  }
  // True while there is a row.
  bool step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    fail(db_, rc, "running a query");
  }
  std::int64_t integer(int col) { return sqlite3_column_int64(stmt_, col); }
  // The bytes are copied out because SQLite's pointer lasts only until the next step or finalize.
  // Taking the length from SQLite keeps embedded zero bytes; NULL and a zero-length value both
  // come back as an empty string.
  std::string text(int col) {
    const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, col));
    const int n = sqlite3_column_bytes(stmt_, col);
    return p == nullptr ? std::string()
                        : std::string(p, static_cast<size_t>(n));
  }

 private:
  void check(int rc) {
    if (rc != SQLITE_OK) fail(db_, rc, "binding a value");
  }
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

// Runs several statements separated by semicolons and stops at the first that fails. Those before
// it stay in effect unless a Transaction is open around the call.
void exec(sqlite3* db, const char* sql) {
  const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) fail(db, rc, "running the statement");
}

// Rolls the transaction back unless it was committed.
class Transaction {
 public:
  // IMMEDIATE takes the write lock at once, so any wait for another process happens here under the
  // busy timeout and not midway through the writes. If BEGIN fails the constructor throws, and no
  // ROLLBACK is sent.
  explicit Transaction(sqlite3* db) : db_(db) { exec(db, "BEGIN IMMEDIATE"); }
  ~Transaction() {
    // The result is ignored because a destructor that runs while an exception unwinds must not
    // throw another.
    if (!done_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void commit() {
    exec(db_, "COMMIT");
    // Set only after COMMIT succeeds; a commit that throws leaves it false, and the destructor
    // then rolls back.
    done_ = true;
  }

 private:
  sqlite3* db_;
  bool done_ = false;
};

// The order is a contract: read_entry() takes the columns by index, and ranking_after() sorts by
// positions 4, 9 and 1, which are score, date and id. A new column belongs at the end, and each
// query must alias the table as e.
constexpr const char* kEntryColumns =
    "e.id, e.run_id, e.game, e.score, e.name, e.frames, e.stage, "
    "e.mission_completed, e.date, e.version";

Entry read_entry(Statement& s) {
  Entry e;
  e.id = s.integer(0);
  e.run_id = s.integer(1);
  e.game = static_cast<int>(s.integer(2));
  e.score = s.integer(3);
  e.name = s.text(4);
  e.frames = s.integer(5);
  e.stage = static_cast<int>(s.integer(6));
  e.mission_completed = s.integer(7) != 0;
  e.date = s.text(8);
  e.version = s.text(9);
  return e;
}

// Callers pass c_str() of the returned temporary straight to a Statement; it lives until that full
// expression ends, by which time the SQL has been prepared.
std::string with_columns(const std::string& before, const std::string& after) {
  return before + kEntryColumns + after;
}

}  // namespace

namespace {

const char* const kRestore =
    "restore the board from its backup (see the README, \"Backing it up\")";

// A file the board may open: none yet (a new board), or a SQLite database;
// an empty file only when asked to make a new board in it. Throws with the
// file's name and what to do otherwise.
void check_file(const std::string& path, bool new_board) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const auto status = fs::status(path, ec);
  if (!fs::exists(status)) return;
  if (!fs::is_regular_file(status)) {
    throw std::runtime_error(path + " is not a file; name the board's file");
  }
  const auto size = fs::file_size(path, ec);
  if (!ec && size == 0) {
    if (new_board) return;
    throw std::runtime_error(
        path + " is empty (0 bytes), not a board: " + kRestore +
        ", or start with --new-board to make a new board in it");
  }
  // The SQLite header is 15 characters and a zero byte, hence the explicit length of 16 in the
  // comparison. A file shorter than that fails the read and is refused as well.
  char head[16] = {};
  std::ifstream in(path, std::ios::binary);
  in.read(head, sizeof head);
  if (!in ||
      std::string(head, sizeof head) != std::string("SQLite format 3\0", 16)) {
    throw std::runtime_error(path + " is not a SQLite database: " + kRestore +
                             ", or give another file");
  }
}

}  // namespace

SqliteStore::SqliteStore(const std::string& path, bool new_board)
    : path_(path) {
  check_file(path, new_board);
  const int rc = sqlite3_open_v2(
      path.c_str(), &db_,
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
      nullptr);
  if (rc != SQLITE_OK) {
    const std::string why =
        db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    // SQLite usually hands back a connection even when opening fails, and it still has to be
    // closed. The message is copied first because it belongs to that connection.
    sqlite3_close(db_);
    db_ = nullptr;
    throw StoreUnavailable("cannot open " + path + ": " + why);
  }
  // A constructor that throws never gets its destructor run, so the handler at the end closes
  // whatever was opened so far.
  try {
    // Another board on the same file holds its lock for a moment at most.
    sqlite3_busy_timeout(db_, 5000);
    // A damaged file is refused before anything is written to it.
    {
      // A sound file answers with the single row "ok"; otherwise the first problem found goes into
      // the message. The inner scope finalizes the statement, ending its read before the journal
      // mode is changed.
      Statement check(db_, "PRAGMA quick_check");
      std::string found = check.step() ? check.text(0) : "no answer";
      if (found != "ok") {
        throw std::runtime_error(path +
                                 " is damaged (SQLite's quick_check: " + found +
                                 "): " + kRestore + "; sqlite3 " + path +
                                 " .recover can save what is left of it");
      }
    }
    exec(db_, "PRAGMA journal_mode=WAL");
    // Every acknowledged run is on the disk, whatever happens next.
    exec(db_, "PRAGMA synchronous=FULL");
    exec(db_, "PRAGMA foreign_keys=ON");
    // The UNIQUE content hash backs the duplicate lookup in add_one(). The entries_ranking index
    // has the same order as the ranking queries, so a page can be read along it without sorting
    // the table.
    exec(db_,
         "CREATE TABLE IF NOT EXISTS runs ("
         " id INTEGER PRIMARY KEY,"
         " content_hash TEXT NOT NULL UNIQUE,"
         " keys BLOB NOT NULL,"
         " version TEXT NOT NULL,"
         " data_hash TEXT NOT NULL);"
         "CREATE TABLE IF NOT EXISTS entries ("
         " id INTEGER PRIMARY KEY,"
         " run_id INTEGER NOT NULL REFERENCES runs(id),"
         " game INTEGER NOT NULL,"
         " score INTEGER NOT NULL,"
         " name BLOB NOT NULL,"
         " frames INTEGER NOT NULL,"
         " stage INTEGER NOT NULL,"
         " mission_completed INTEGER NOT NULL,"
         " date TEXT NOT NULL,"
         " version TEXT NOT NULL);"
         "CREATE INDEX IF NOT EXISTS entries_ranking"
         " ON entries (score DESC, date, id);"
         "CREATE INDEX IF NOT EXISTS entries_run ON entries (run_id, game);");
    // The number of entries, kept as they are made, so that a ranking page
    // does not count every row; a file from before it is counted once.
    Transaction t(db_);
    // The table, its first count and the triggers are made in one transaction, so no other process
    // can insert an entry between the counting and the moment the triggers take over.
    exec(db_, "CREATE TABLE IF NOT EXISTS entry_count (n INTEGER NOT NULL);");
    // One row; a file whose starts each added one is counted anew.
    {
      Statement rows(db_, "SELECT COUNT(*) FROM entry_count");
      if (!rows.step() || rows.integer(0) != 1) {
        exec(db_,
             "DELETE FROM entry_count;"
             "INSERT INTO entry_count (n) SELECT COUNT(*) FROM entries;");
      }
    }
    // A trigger's update belongs to the transaction of the insert that fired it, so a batch that
    // is rolled back takes its counts back too.
    exec(db_,
         "CREATE TRIGGER IF NOT EXISTS entries_counted AFTER INSERT ON entries"
         " BEGIN UPDATE entry_count SET n = n + 1; END;"
         "CREATE TRIGGER IF NOT EXISTS entries_uncounted AFTER DELETE ON"
         " entries BEGIN UPDATE entry_count SET n = n - 1; END;");
    t.commit();
    // Runs as games: the recording compressed, who sent it and when (for
    // the daily quota), and what each recording sent was answered with.
    // A file from before keeps its runs as they were (packed = 0).
    bool has_packed = false;
    {
      Statement columns(db_, "PRAGMA table_info(runs)");
      while (columns.step())
        has_packed = has_packed || columns.text(1) == "packed";
    }
    Transaction games(db_);
    // Adding a column that exists is an error, hence the test. The four columns are added in one
    // transaction, so finding packed means the other three are there.
    if (!has_packed) {
      // SQLite needs a non-null default to add a NOT NULL column to existing rows. Those rows get
      // 0 bytes and an empty client, so they do not weigh on a named client's total in
      // stored_since().
      exec(db_,
           "ALTER TABLE runs ADD COLUMN packed INTEGER NOT NULL DEFAULT 0;"
           "ALTER TABLE runs ADD COLUMN client TEXT NOT NULL DEFAULT '';"
           "ALTER TABLE runs ADD COLUMN bytes INTEGER NOT NULL DEFAULT 0;"
           "ALTER TABLE runs ADD COLUMN received TEXT NOT NULL DEFAULT '';");
    }
    // Has to follow the ALTER statements, since the first index uses two of the new columns. The
    // sent table maps a hash to entry ids joined by commas, as remember_sent() writes them.
    exec(db_,
         "CREATE INDEX IF NOT EXISTS runs_client ON runs (client, received);"
         "CREATE INDEX IF NOT EXISTS entries_name ON entries (name);"
         "CREATE TABLE IF NOT EXISTS sent ("
         " hash TEXT PRIMARY KEY,"
         " entries TEXT NOT NULL);");
    games.commit();
    // Remembers which file the path led to, so that healthy() can tell when another has taken its
    // place.
    struct stat opened {};
    if (stat(path.c_str(), &opened) == 0) {
      inode_ = opened.st_ino;
      device_ = opened.st_dev;
    }
    for (Reader& r : readers_) {
      if (sqlite3_open_v2(path.c_str(), &r.db,
                          SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX,
                          nullptr) != SQLITE_OK) {
        throw StoreUnavailable("cannot open " + path + ": " +
                               sqlite3_errmsg(r.db));
      }
      sqlite3_busy_timeout(r.db, 5000);
    }
  } catch (...) {
    close_all();
    throw;
  }
}

SqliteStore::~SqliteStore() { close_all(); }

// Works on a partly opened store, because closing a null connection does nothing, and nulling the
// pointers makes a second call harmless. Statements must be finalized beforehand, or
// sqlite3_close() refuses and leaves the connection open.
void SqliteStore::close_all() {
  for (Reader& r : readers_) {
    sqlite3_close(r.db);
    r.db = nullptr;
  }
  sqlite3_close(db_);
  db_ = nullptr;
}

// A thread gets the same connection each time, and threads that hash alike take turns on its
// mutex. The caller must declare the lock before its Statement, so that the statement is finalized
// while the lock is still held. A method holding this lock must not call another that takes a
// reader: it would pick the same non-recursive mutex and block on itself.
sqlite3* SqliteStore::reader(std::unique_lock<std::mutex>& lock) {
  Reader& r =
      readers_[std::hash<std::thread::id>{}(std::this_thread::get_id()) %
               kReaders];
  lock = std::unique_lock<std::mutex>(r.mutex);
  return r.db;
}

// Uses the writing connection, so within add_runs() it also sees rows the open transaction has not
// committed. The caller must hold the write mutex.
std::vector<Entry> SqliteStore::entries_of_run(std::int64_t run_id) {
  Statement s(db_, with_columns("SELECT ",
                                " FROM entries e WHERE e.run_id = ?"
                                " ORDER BY e.game")
                       .c_str());
  s.bind(1, run_id);
  std::vector<Entry> out;
  while (s.step()) out.push_back(read_entry(s));
  return out;
}

// All or nothing: if one run throws, the whole batch is rolled back, and otherwise the results are
// in the order of the runs. The transaction is declared after the lock, so a rollback still
// happens under the mutex.
std::vector<AddResult> SqliteStore::add_runs(const std::vector<NewRun>& runs) {
  std::lock_guard<std::mutex> lock(mutex_);
  Transaction t(db_);
  std::vector<AddResult> out;
  for (const NewRun& run : runs) out.push_back(add_one(run));
  t.commit();
  return out;
}

// A run whose content hash is already stored adds nothing and is answered with the entries made
// the first time. This also covers a duplicate within one batch: the second copy finds the row the
// first has just inserted.
AddResult SqliteStore::add_one(const NewRun& run) {
  AddResult result;
  {
    Statement find(db_, "SELECT id FROM runs WHERE content_hash = ?");
    find.bind(1, run.content_hash);
    if (find.step()) {
      result.entries = entries_of_run(find.integer(0));
      return result;
    }
  }
  // The packed size is what gets stored in bytes and reported back, so the quota counts compressed
  // bytes, not the size of the recording as sent.
  const std::string packed = pack(run.keys);
  // A run without entries gets an empty time, which sorts before any other text and so falls
  // outside every non-empty since in stored_since().
  const std::string received = run.entries.empty() ? "" : run.entries[0].date;
  Statement add(db_,
                "INSERT INTO runs (content_hash, keys, version, data_hash,"
                " packed, client, bytes, received)"
                " VALUES (?, ?, ?, ?, 1, ?, ?, ?)");
  add.bind(1, run.content_hash)
      .bind_blob(2, packed)
      .bind(3, run.version)
      .bind(4, run.data_hash)
      .bind(5, run.client)
      .bind(6, static_cast<std::int64_t>(packed.size()))
      .bind(7, received);
  add.step();
  result.stored_bytes = static_cast<std::int64_t>(packed.size());
  // Read before the entries go in, because each of those inserts replaces the connection's last
  // row id.
  const std::int64_t run_id = sqlite3_last_insert_rowid(db_);
  // Each entry is copied so that the ids given by the database can be filled in before it is
  // returned.
  for (Entry e : run.entries) {
    Statement put(db_,
                  "INSERT INTO entries (run_id, game, score, name, frames,"
                  " stage, mission_completed, date, version)"
                  " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    put.bind(1, run_id)
        .bind(2, static_cast<std::int64_t>(e.game))
        .bind(3, e.score)
        .bind_blob(4, e.name)
        .bind(5, e.frames)
        .bind(6, static_cast<std::int64_t>(e.stage))
        .bind(7, static_cast<std::int64_t>(e.mission_completed ? 1 : 0))
        .bind(8, e.date)
        .bind(9, e.version);
    put.step();
    e.id = sqlite3_last_insert_rowid(db_);
    e.run_id = run_id;
    result.entries.push_back(std::move(e));
  }
  result.inserted = true;
  return result;
}

namespace {

// The filter's condition, its values bound from ?1 to ?3.
constexpr const char* kFiltered =
    " WHERE (?1 = '' OR e.date >= ?1) AND (?2 = '' OR e.version = ?2)"
    " AND (?3 = '' OR e.name = CAST(?3 AS BLOB))";

// An empty field switches its condition off, so an empty filter matches every entry. The name is
// bound as text and cast in the SQL because the column holds blobs.
void bind_filter(Statement& s, const RankingFilter& f) {
  s.bind(1, f.since).bind(2, f.version).bind(3, f.name);
}

}  // namespace

// The id as last sort key makes the order total, so pages do not overlap or skip entries that
// share score and date, as long as nothing is inserted between the calls. SQLite steps over the
// offset's rows one by one, so deep pages cost more.
std::vector<Entry> SqliteStore::ranking(const RankingFilter& filter, int limit,
                                        int offset) {
  std::unique_lock<std::mutex> lock;
  sqlite3* db = reader(lock);
  Statement s(
      db, with_columns("SELECT ", std::string(" FROM entries e") + kFiltered +
                                      " ORDER BY"
                                      " e.score DESC, e.date, e.id"
                                      " LIMIT ?4 OFFSET ?5")
              .c_str());
  bind_filter(s, filter);
  s.bind(4, static_cast<std::int64_t>(limit))
      .bind(5, static_cast<std::int64_t>(offset));
  std::vector<Entry> out;
  while (s.step()) out.push_back(read_entry(s));
  return out;
}

// Continues after a cursor instead of counting an offset, so an entry inserted above it does not
// shift the next page. With a cursor at score 500 and a limit of 3, the first walk gives up to 3
// later entries at 500, the second up to 3 below 500, and the outer query keeps the best 3 of
// those 6.
std::vector<Entry> SqliteStore::ranking_after(const RankingFilter& filter,
                                              int limit,
                                              const RankCursor& after) {
  std::unique_lock<std::mutex> lock;
  sqlite3* db = reader(lock);
  // Two walks along the ranking's index, each from where the cursor is:
  // the rest of the cursor's score, then the lower scores; the filter's
  // values bound from ?5 to ?7.
  const std::string filtered =
      " AND (?5 = '' OR e.date >= ?5) AND (?6 = '' OR e.version = ?6)"
      " AND (?7 = '' OR e.name = CAST(?7 AS BLOB))";
  // Each walk sits in its own subquery because SQLite allows ORDER BY and LIMIT only at the end of
  // a UNION, not on its parts.
  const std::string sql =
      with_columns("SELECT * FROM (SELECT ",
                   " FROM entries e WHERE e.score = ?1"
                   " AND (e.date, e.id) > (?2, ?3)" +
                       filtered +
                       " ORDER BY e.score DESC, e.date, e.id LIMIT ?4)") +
      with_columns(" UNION ALL SELECT * FROM (SELECT ",
                   " FROM entries e WHERE e.score < ?1" + filtered +
                       " ORDER BY e.score DESC, e.date, e.id LIMIT ?4)") +
      " ORDER BY 4 DESC, 9, 1 LIMIT ?4";
  Statement s(db, sql.c_str());
  s.bind(1, after.score)
      .bind(2, after.date)
      .bind(3, after.id)
      .bind(4, static_cast<std::int64_t>(limit))
      .bind(5, filter.since)
      .bind(6, filter.version)
      .bind(7, filter.name);
  std::vector<Entry> out;
  while (s.step()) out.push_back(read_entry(s));
  return out;
}

std::int64_t SqliteStore::count(const RankingFilter& filter) {
  std::unique_lock<std::mutex> lock;
  // Without a filter the number comes from the single row the triggers maintain; any filter means
  // counting the matching entries.
  if (filter == RankingFilter{}) {
    Statement s(reader(lock), "SELECT n FROM entry_count");
    return s.step() ? s.integer(0) : 0;
  }
  Statement s(
      reader(lock),
      (std::string("SELECT COUNT(*) FROM entries e") + kFiltered).c_str());
  bind_filter(s, filter);
  return s.step() ? s.integer(0) : 0;
}

// The order is that of text, not of numbers: "1.9" comes before "1.10" in this descending list.
std::vector<std::string> SqliteStore::versions() {
  std::unique_lock<std::mutex> lock;
  Statement s(reader(lock),
              "SELECT DISTINCT version FROM entries ORDER BY version DESC");
  std::vector<std::string> out;
  while (s.step()) out.push_back(s.text(0));
  return out;
}

// SUM over no rows is NULL, which COALESCE turns into 0. Times are compared as text, so since must
// be written in the same form as the entries' dates.
std::int64_t SqliteStore::stored_since(const std::string& client,
                                       const std::string& since) {
  std::unique_lock<std::mutex> lock;
  Statement s(reader(lock),
              "SELECT COALESCE(SUM(bytes), 0) FROM runs"
              " WHERE client = ? AND received >= ?");
  s.bind(1, client).bind(2, since);
  return s.step() ? s.integer(0) : 0;
}

std::vector<Entry> SqliteStore::sent_before(const std::string& sent_hash) {
  std::unique_lock<std::mutex> lock;
  sqlite3* db = reader(lock);
  std::string ids;
  {
    Statement s(db, "SELECT entries FROM sent WHERE hash = ?");
    s.bind(1, sent_hash);
    if (!s.step()) return {};
    ids = s.text(0);
  }
  std::vector<Entry> out;
  std::size_t at = 0;
  // For "12,15" the first pass finds the comma at 2, reads 12 and moves to 3; the second finds
  // none, takes the end at 5, reads 15 and stops at 6. The stored order is kept, and an id with no
  // entry is skipped.
  while (at < ids.size()) {
    std::size_t comma = ids.find(',', at);
    if (comma == std::string::npos) comma = ids.size();
    Statement s(
        db, with_columns("SELECT ", " FROM entries e WHERE e.id = ?").c_str());
    s.bind(1,
           static_cast<std::int64_t>(std::stoll(ids.substr(at, comma - at))));
    if (s.step()) out.push_back(read_entry(s));
    at = comma + 1;
  }
  return out;
}

// The ids are joined before the lock is taken, which keeps the locked part short. A hash already
// present keeps its first list, since OR IGNORE drops the new one.
void SqliteStore::remember_sent(const std::string& sent_hash,
                                const std::vector<std::int64_t>& entry_ids) {
  std::string ids;
  for (std::int64_t id : entry_ids) {
    ids += (ids.empty() ? "" : ",") + std::to_string(id);
  }
  std::lock_guard<std::mutex> lock(mutex_);
  Statement s(db_, "INSERT OR IGNORE INTO sent (hash, entries) VALUES (?, ?)");
  s.bind(1, sent_hash).bind(2, ids);
  s.step();
}

std::optional<Entry> SqliteStore::entry(std::int64_t id) {
  std::unique_lock<std::mutex> lock;
  sqlite3* db = reader(lock);
  Statement s(
      db, with_columns("SELECT ", " FROM entries e WHERE e.id = ?").c_str());
  s.bind(1, id);
  if (!s.step()) return std::nullopt;
  return read_entry(s);
}

// Counts the entries ahead by the same rules the ranking sorts by, over the whole board without a
// filter. With scores 900, 700 and 700, the later 700 has two ahead and gets place 3. An unknown
// id yields no row and so 0.
std::int64_t SqliteStore::place(std::int64_t id) {
  std::unique_lock<std::mutex> lock;
  sqlite3* db = reader(lock);
  Statement s(
      db,
      "SELECT 1 + (SELECT COUNT(*) FROM entries o WHERE o.score > e.score"
      " OR (o.score = e.score AND (o.date < e.date"
      " OR (o.date = e.date AND o.id < e.id))))"
      " FROM entries e WHERE e.id = ?");
  s.bind(1, id);
  return s.step() ? s.integer(0) : 0;
}

// Takes an entry's id, not a run's, and the join finds the recording its run's entries share. No
// value means there is no such entry; a recording that fails to unpack throws instead, so the two
// cases stay apart.
std::optional<std::string> SqliteStore::keys(std::int64_t id) {
  std::unique_lock<std::mutex> lock;
  sqlite3* db = reader(lock);
  Statement s(db,
              "SELECT r.keys, r.packed FROM entries e"
              " JOIN runs r ON r.id = e.run_id WHERE e.id = ?");
  s.bind(1, id);
  if (!s.step()) return std::nullopt;
  if (s.integer(1) == 0) return s.text(0);
  std::optional<std::string> text = unpack(s.text(0));
  if (!text) throw std::runtime_error("a stored recording does not unpack");
  return text;
}

bool SqliteStore::healthy() {
  // A write would fail: the file gone or replaced, its disk read-only or
  // without room for the largest recording.
  struct stat now {};
  // The open connection keeps using the old file after it is deleted or renamed, so queries alone
  // would not show it. Comparing inode and device does.
  if (stat(path_.c_str(), &now) != 0 || now.st_ino != inode_ ||
      now.st_dev != device_) {
    return false;
  }
  struct statvfs disk {};
  // A bare file name has no parent path, so the current directory is asked instead.
  const std::string folder =
      std::filesystem::path(path_).parent_path().string();
  if (statvfs(folder.empty() ? "." : folder.c_str(), &disk) != 0 ||
      (disk.f_flag & ST_RDONLY) != 0 ||
      static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize <
          kRoomNeeded) {
    return false;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  // A real query shows that the connection still answers, and an exception counts as unhealthy
  // instead of reaching the caller. The check shares the write mutex, so it waits for a batch
  // under way.
  try {
    Statement s(db_, "SELECT COUNT(*) FROM runs");
    return s.step() && sqlite3_db_readonly(db_, "main") == 0;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace board
