// The board's store: the runs (games, each kept as the recording of the
// games up to its end) it accepted and the entries their replays gave. The
// server talks to it only through this interface, so a board can keep its hall
// of fame in a SQLite file or in a PostgreSQL database shared by several
// servers.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace board {

struct Entry {  // one finished game of a recording, as the replay gave it
  std::int64_t id = 0;  // set by the store
  std::int64_t run_id = 0;
  int game = 0;            // 1-based index of the game in its recording
  std::int64_t score = 0;  // as shown (the game's score times ten)
  std::string name;        // "" when no name
  std::int64_t frames = 0;
  int stage = 0;
  bool mission_completed = false;
  std::string date;  // ISO 8601 UTC, "2026-12-25T13:05:00Z", set by the server
  std::string version;
};

struct NewRun {
  // The game's identity (tools/board/recording.h), unique in the store.
  std::string content_hash;
  // The game's recording (its canonical form with its prompts' answers),
  // kept compressed; never the file as it was sent.
  std::string keys;
  std::string version, data_hash;
  std::string client;  // the address that sent it, for the daily quota
  std::vector<Entry> entries;
};

// entries with ids; when !inserted, the existing run's entries
struct AddResult {
  bool inserted = false;
  std::vector<Entry> entries;
  std::int64_t stored_bytes = 0;  // what the run takes in the store
};

// Which entries a ranking lists.
struct RankingFilter {
  std::string since;    // ISO date: entries made then or later; "" all
  std::string version;  // the game's version; "" any
  std::string name;     // entries of exactly this name; "" any
  bool operator==(const RankingFilter&) const = default;
};

// Where a ranking page ends: its last entry's place in the order (score
// descending, then date, then id).
struct RankCursor {
  std::int64_t score = 0;
  std::string date;
  std::int64_t id = 0;
};

// Thrown when the database cannot be reached or is full; the server answers
// 503 with Retry-After.
struct StoreUnavailable : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Every method is safe to call from several threads at once (the server's
// worker threads).
class Store {
 public:
  virtual ~Store() = default;
  // Adds the run and all its entries in one transaction. A run whose
  // content_hash exists already adds nothing and returns that run's entries
  // (inserted = false), also when two servers race on it.
  // Several runs (the games of one recording) go in together: another
  // server sending the same ones either waits for all of them or goes
  // first with all of them.
  virtual std::vector<AddResult> add_runs(const std::vector<NewRun>& runs) = 0;
  AddResult add_run(const NewRun& run) { return add_runs({run}).front(); }
  // Ranking of the entries the filter lets through: score descending, then
  // earliest (date, then id) first.
  virtual std::vector<Entry> ranking(const RankingFilter& filter, int limit,
                                     int offset) = 0;
  virtual std::int64_t count(const RankingFilter& filter) = 0;
  std::vector<Entry> ranking(int limit, int offset) {
    return ranking(RankingFilter{}, limit, offset);
  }
  std::int64_t count() { return count(RankingFilter{}); }
  // The entries the filter lets through that follow `after` in the
  // ranking, as fast at any depth as the first page.
  virtual std::vector<Entry> ranking_after(const RankingFilter& filter,
                                           int limit,
                                           const RankCursor& after) = 0;
  // True when other servers may write the same store (a page kept in
  // memory may be overtaken by them).
  virtual bool shared() const { return false; }
  // The game versions the entries were played on, the latest first ("" for
  // a recording that named none).
  virtual std::vector<std::string> versions() = 0;
  // The bytes stored for the runs `client` sent since the ISO date.
  virtual std::int64_t stored_since(const std::string& client,
                                    const std::string& since) = 0;
  // The entries a recording of this sent form (recording.h) was answered
  // with before; empty when it is new.
  virtual std::vector<Entry> sent_before(const std::string& sent_hash) = 0;
  virtual void remember_sent(const std::string& sent_hash,
                             const std::vector<std::int64_t>& entry_ids) = 0;
  virtual std::optional<Entry> entry(std::int64_t id) = 0;
  virtual std::int64_t place(std::int64_t id) = 0;  // 1-based rank of an entry
  // The recording of an entry's game.
  virtual std::optional<std::string> keys(std::int64_t id) = 0;
  virtual bool healthy() = 0;
};

// The one rule of which store `where` names: "postgresql://..." or
// "postgres://..." or a libpq key=value string (contains '=') is
// PostgreSQL; anything else is a SQLite file path.
bool is_postgres_address(const std::string& where);

// Opens the store `where` names (tools/board/open_store.cpp); throws with
// the reason when it cannot. A SQLite board is made new only where no file
// is, or in an empty file when `new_board`.
std::unique_ptr<Store> open_store(const std::string& where,
                                  bool new_board = false);

}  // namespace board
