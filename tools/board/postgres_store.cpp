#include "tools/board/postgres_store.h"

#include <libpq-fe.h>
#include <poll.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>
#include <utility>

#include "tools/board/packed.h"

namespace board {

namespace {

using Clock = std::chrono::steady_clock;

// The schema, one numbered step per change. A server applies the steps the
// database lacks at start, each in its own transaction, under an advisory
// lock so two servers starting at once take turns; a step once landed on
// main is never edited, a change is a new step.
//
// Names, versions and recordings are bytes as the recording gave them
// (bytea), so a byte that is not UTF-8 comes back as it was sent. The date
// is the server's ISO 8601 text, which sorts as the time does.
struct Migration {
  int version;
  const char* sql;
};
const Migration kMigrations[] = {
    {1, R"sql(
CREATE TABLE runs (
  id bigserial PRIMARY KEY,
  content_hash text NOT NULL UNIQUE,
  keys bytea NOT NULL,
  version bytea NOT NULL,
  data_hash text NOT NULL,
  received timestamptz NOT NULL DEFAULT now()
);
CREATE TABLE entries (
  id bigserial PRIMARY KEY,
  run_id bigint NOT NULL REFERENCES runs (id),
  game integer NOT NULL,
  score bigint NOT NULL,
  name bytea NOT NULL,
  frames bigint NOT NULL,
  stage integer NOT NULL,
  mission_completed boolean NOT NULL,
  date text NOT NULL,
  version bytea NOT NULL,
  UNIQUE (run_id, game)
);
CREATE INDEX entries_ranking ON entries (score DESC, date, id);
)sql"},
    // The count of entries kept as it changes, since every ranking page
    // tells it and counting the rows takes milliseconds on a large board.
    // A trigger keeps it, whichever server (of any version) inserts; it is
    // spread over 16 rows so that inserts on different connections do not
    // queue for one row lock.
    {2, R"sql(
CREATE TABLE entry_counts (
  slot integer PRIMARY KEY,
  entries bigint NOT NULL
);
LOCK TABLE entries IN SHARE MODE;
INSERT INTO entry_counts SELECT s, 0 FROM generate_series(0, 15) s;
UPDATE entry_counts SET entries = (SELECT count(*) FROM entries) WHERE slot = 0;
CREATE FUNCTION count_new_entries() RETURNS trigger LANGUAGE plpgsql AS $$
DECLARE
  n bigint;
BEGIN
  SELECT count(*) INTO n FROM made;
  IF n > 0 THEN
    UPDATE entry_counts SET entries = entries + n
    WHERE slot = pg_backend_pid() % 16;
  END IF;
  RETURN NULL;
END $$;
CREATE TRIGGER entries_counted AFTER INSERT ON entries
  REFERENCING NEW TABLE AS made
  FOR EACH STATEMENT EXECUTE FUNCTION count_new_entries();
)sql"},
    // Runs as games: the recording compressed, who sent it (for the daily
    // quota), and what each recording sent was answered with. Runs from
    // before keep their recordings as they were (packed false).
    {3, R"sql(
ALTER TABLE runs ADD COLUMN packed boolean NOT NULL DEFAULT false,
  ADD COLUMN client text NOT NULL DEFAULT '',
  ADD COLUMN bytes bigint NOT NULL DEFAULT 0;
CREATE INDEX runs_client ON runs (client, received);
CREATE INDEX entries_name ON entries (name);
CREATE TABLE sent (
  hash text PRIMARY KEY,
  entries bigint[] NOT NULL
);
)sql"},
};
constexpr int kLatest = 3;
// The advisory lock the schema steps are taken under ("skarvel" in ASCII).
constexpr const char* kSchemaLock =
    "SELECT pg_advisory_xact_lock(32481164802172268)";

// The ranking's filter: from a date, of a version, of a name ("" lets
// every entry through), its values from $N on.
std::string conditions(int n) {
  const std::string a = "$" + std::to_string(n),
                    b = "$" + std::to_string(n + 1),
                    c = "$" + std::to_string(n + 2);
  return "(" + a + "::text = '' OR e.date >= " + a + "::text) AND (" + b +
         "::bytea = ''::bytea OR e.version = " + b + "::bytea) AND (" + c +
         "::bytea = ''::bytea OR e.name = " + c + "::bytea)";
}
std::string filtered(int n) { return " WHERE " + conditions(n); }
const char* const kEntryColumns =
    "e.id, e.run_id, e.game, e.score, e.name, e.frames, e.stage, "
    "e.mission_completed, e.date, e.version";

// The statements every connection prepares once.
const std::map<std::string, std::string>& statements() {
  static const std::map<std::string, std::string> s = {
      // The run and its entries in one statement, so in one transaction. A
      // run whose content hash is there already (committed by another
      // server an instant before, too: the insert waits for it) inserts
      // nothing and returns no row.
      {"add_run",
       "WITH run AS ("
       " INSERT INTO runs (content_hash, keys, version, data_hash, packed,"
       " client, bytes)"
       " VALUES ($1, $2::bytea, $3, $4, true, $13, length($2::bytea))"
       " ON CONFLICT (content_hash) DO NOTHING"
       " RETURNING id),"
       " made AS ("
       " INSERT INTO entries (run_id, game, score, name, frames, stage,"
       " mission_completed, date, version)"
       " SELECT run.id, e.game, e.score, e.name, e.frames, e.stage,"
       " e.mission_completed, e.date, e.version FROM run,"
       " unnest($5::integer[], $6::bigint[], $7::bytea[], $8::bigint[],"
       " $9::integer[], $10::boolean[], $11::text[], $12::bytea[])"
       " AS e(game, score, name, frames, stage, mission_completed, date,"
       " version)"
       " RETURNING id, game)"
       " SELECT run.id, made.id, made.game FROM run LEFT JOIN made ON true"},
      {"run_entries", std::string("SELECT ") + kEntryColumns +
                          " FROM entries e JOIN runs r ON r.id = e.run_id"
                          " WHERE r.content_hash = $1 ORDER BY e.game"},
      {"ranking", std::string("SELECT ") + kEntryColumns + " FROM entries e" +
                      filtered(3) +
                      " ORDER BY e.score DESC, e.date, e.id"
                      " LIMIT $1 OFFSET $2"},
      {"ranking_after",
       std::string("SELECT * FROM (SELECT ") + kEntryColumns +
           " FROM entries e WHERE e.score = $1 AND (e.date, e.id) > ($2, $3)"
           " AND " +
           conditions(5) +
           " ORDER BY e.score DESC, e.date, e.id LIMIT $4) a"
           " UNION ALL SELECT * FROM (SELECT " +
           kEntryColumns + " FROM entries e WHERE e.score < $1 AND " +
           conditions(5) +
           " ORDER BY e.score DESC, e.date, e.id LIMIT $4) b"
           " ORDER BY 4 DESC, 9, 1 LIMIT $4"},
      {"count", "SELECT coalesce(sum(entries), 0) FROM entry_counts"},
      {"count_filtered",
       std::string("SELECT count(*) FROM entries e") + filtered(1)},
      {"versions",
       "SELECT DISTINCT version FROM entries ORDER BY version DESC"},
      {"stored_since",
       "SELECT coalesce(sum(bytes), 0) FROM runs"
       " WHERE client = $1 AND received >= $2::timestamptz"},
      {"sent_before", std::string("SELECT ") + kEntryColumns +
                          " FROM sent s, unnest(s.entries) WITH ORDINALITY"
                          " AS i(id, n) JOIN entries e ON e.id = i.id"
                          " WHERE s.hash = $1 ORDER BY i.n"},
      {"remember_sent",
       "INSERT INTO sent (hash, entries) VALUES ($1, $2::bigint[])"
       " ON CONFLICT (hash) DO NOTHING"},
      {"entry", std::string("SELECT ") + kEntryColumns +
                    " FROM entries e WHERE e.id = $1"},
      {"place",
       "SELECT 1 + (SELECT count(*) FROM entries e WHERE e.score > x.score"
       " OR (e.score = x.score AND (e.date, e.id) < (x.date, x.id)))"
       " FROM entries x WHERE x.id = $1"},
      {"keys",
       "SELECT r.keys, r.packed FROM runs r JOIN entries e ON e.run_id = r.id"
       " WHERE e.id = $1"},
      {"ping", "SELECT 1"},
  };
  return s;
}

// Errors that say the database is out of reach, full, shutting down or too
// slow, rather than that the query is wrong: the server answers those with
// 503 and the client sends again later.
bool means_unavailable(const char* sqlstate) {
  if (sqlstate == nullptr) return true;  // no answer at all
  const std::string s = sqlstate;
  const std::string cls = s.substr(0, 2);
  return cls == "08"       // connection exception
         || cls == "53"    // insufficient resources: disk full, out of memory
         || cls == "57"    // shutdown, cancelled by statement_timeout
         || cls == "58"    // system error (I/O)
         || cls == "40"    // serialization failure, deadlock: try again
         || s == "55P03"   // lock_timeout
         || s == "25006";  // read-only: a standby after a fail-over
}

std::string trimmed(const char* message) {
  std::string s = message != nullptr ? message : "";
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

struct ResultDeleter {
  void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

struct Param {
  std::string value;
  bool binary = false;
};

std::string hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  s.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    s += digits[c >> 4];
    s += digits[c & 15];
  }
  return s;
}

// One-dimensional array literals for unnest().
template <class F>
std::string array_of(const std::vector<Entry>& entries, F field) {
  std::string s = "{";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) s += ',';
    s += field(entries[i]);
  }
  return s + "}";
}
std::string quoted(const std::string& text) {
  std::string s = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') s += '\\';
    s += c;
  }
  return s + "\"";
}
std::string bytea_element(const std::string& bytes) {
  return "\"\\\\x" + hex(bytes) + "\"";
}

std::string bytes_of(const PGresult* r, int row, int col) {
  std::size_t n = 0;
  unsigned char* b = PQunescapeBytea(
      reinterpret_cast<const unsigned char*>(PQgetvalue(r, row, col)), &n);
  if (b == nullptr)
    throw std::runtime_error("cannot read bytes from the database");
  std::string s(reinterpret_cast<const char*>(b), n);
  PQfreemem(b);
  return s;
}
std::int64_t int_of(const PGresult* r, int row, int col) {
  return std::strtoll(PQgetvalue(r, row, col), nullptr, 10);
}

Entry entry_of(const PGresult* r, int row) {
  Entry e;
  e.id = int_of(r, row, 0);
  e.run_id = int_of(r, row, 1);
  e.game = static_cast<int>(int_of(r, row, 2));
  e.score = int_of(r, row, 3);
  e.name = bytes_of(r, row, 4);
  e.frames = int_of(r, row, 5);
  e.stage = static_cast<int>(int_of(r, row, 6));
  e.mission_completed = std::strcmp(PQgetvalue(r, row, 7), "t") == 0;
  e.date = PQgetvalue(r, row, 8);
  e.version = bytes_of(r, row, 9);
  return e;
}

std::vector<Entry> entries_of(const PGresult* r) {
  std::vector<Entry> v;
  v.reserve(PQntuples(r));
  for (int i = 0; i < PQntuples(r); ++i) v.push_back(entry_of(r, i));
  return v;
}

}  // namespace

// One connection, used by one thread at a time. Everything runs through
// libpq's asynchronous calls and poll(), so no step waits past the deadline
// of the call, whatever the network does; a connection that timed out or
// lost its server is never used again.
class PgConnection {
 public:
  static std::unique_ptr<PgConnection> open(const std::string& conninfo,
                                            const PostgresOptions& options,
                                            Clock::time_point deadline,
                                            bool prepare = true) {
    // The caller's string comes last, so it may name its own
    // application_name.
    const char* keys[] = {"application_name", "dbname", nullptr};
    const char* values[] = {"skarvel-board", conninfo.c_str(), nullptr};
    std::unique_ptr<PgConnection> c(
        new PgConnection(PQconnectStartParams(keys, values, 1)));
    if (c->c_ == nullptr) throw StoreUnavailable("out of memory");
    PostgresPollingStatusType st = PGRES_POLLING_WRITING;
    for (;;) {
      if (PQstatus(c->c_) == CONNECTION_BAD || st == PGRES_POLLING_FAILED) {
        throw StoreUnavailable("cannot connect to the database: " +
                               trimmed(PQerrorMessage(c->c_)));
      }
      if (st == PGRES_POLLING_OK) break;
      if (!c->wait(st == PGRES_POLLING_READING ? POLLIN : POLLOUT, deadline)) {
        throw StoreUnavailable("the database did not answer within " +
                               std::to_string(options.deadline.count()) +
                               " ms while connecting");
      }
      st = PQconnectPoll(c->c_);
    }
    // The server's notices (a table that exists already, a shutdown's
    // farewell) are no news to the board's log.
    PQsetNoticeProcessor(
        c->c_, [](void*, const char*) {}, nullptr);
    if (PQsetnonblocking(c->c_, 1) != 0) {
      throw StoreUnavailable("cannot use the connection: " +
                             trimmed(PQerrorMessage(c->c_)));
    }
    // The server's own bounds, in case this side never gets to give up:
    // no statement and no lock wait outlasts the deadline.
    // And a commit is acknowledged only once it is on the server's disk,
    // whatever the server's default: a 201 is never a maybe.
    const std::string ms = std::to_string(options.deadline.count());
    c->simple("SET statement_timeout = " + ms + "; SET lock_timeout = " + ms +
                  "; SET idle_in_transaction_session_timeout = " + ms +
                  "; SET synchronous_commit = on",
              deadline);
    for (const auto& [name, sql] : statements()) {
      if (!prepare) break;
      if (PQsendPrepare(c->c_, name.c_str(), sql.c_str(), 0, nullptr) != 1) {
        c->lost("cannot send to the database");
      }
      c->finish(deadline);
    }
    c->uses_ = 0;
    return c;
  }

  ~PgConnection() { PQfinish(c_); }
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;

  Result run(const char* statement, const std::vector<Param>& params,
             Clock::time_point deadline) {
    std::vector<const char*> values;
    std::vector<int> lengths, formats;
    for (const Param& p : params) {
      values.push_back(p.value.c_str());
      lengths.push_back(static_cast<int>(p.value.size()));
      formats.push_back(p.binary ? 1 : 0);
    }
    if (PQsendQueryPrepared(c_, statement, static_cast<int>(params.size()),
                            values.data(), lengths.data(), formats.data(),
                            0) != 1) {
      lost("cannot send to the database");
    }
    return finish(deadline);
  }

  // A statement of this program's own, without parameters.
  Result simple(const std::string& sql, Clock::time_point deadline) {
    if (PQsendQuery(c_, sql.c_str()) != 1) lost("cannot send to the database");
    return finish(deadline);
  }

  // Whether the connection can take the next call: open, outside any
  // transaction, and with nothing from the server waiting (a server that
  // shut down leaves its farewell or the end of the stream there).
  bool reusable() {
    if (timed_out_ || PQstatus(c_) != CONNECTION_OK ||
        PQtransactionStatus(c_) != PQTRANS_IDLE) {
      return false;
    }
    pollfd p{PQsocket(c_), POLLIN, 0};
    if (poll(&p, 1, 0) == 0) return true;
    return PQconsumeInput(c_) == 1 && PQstatus(c_) == CONNECTION_OK &&
           PQisBusy(c_) == 0;
  }
  // The server closed it (shut down, restarted): a fresh connection may work.
  bool closed_by_server() const {
    return !timed_out_ && PQstatus(c_) == CONNECTION_BAD;
  }
  int uses() const { return uses_; }

 private:
  explicit PgConnection(PGconn* c) : c_(c) {}

  [[noreturn]] void lost(const std::string& what) {
    throw StoreUnavailable(what + ": " + trimmed(PQerrorMessage(c_)));
  }

  // Waits for the socket until the deadline; false when it passed (not a
  // part of a millisecond before).
  bool wait(short events, Clock::time_point deadline) {
    for (;;) {
      const auto left = deadline - Clock::now();
      if (left <= Clock::duration::zero()) {
        timed_out_ = true;
        return false;
      }
      pollfd p{PQsocket(c_), events, 0};
      const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left);
      const int n = poll(&p, 1, static_cast<int>(ms.count()));
      if (n > 0) return true;
      if (n < 0 && errno != EINTR) return true;  // let libpq find the fault
    }
  }

  // Sends what is queued and collects the answer: the first error, else the
  // last result.
  Result finish(Clock::time_point deadline) {
    int flushed;
    while ((flushed = PQflush(c_)) == 1) {
      if (!wait(POLLIN | POLLOUT, deadline)) too_slow();
      if (PQconsumeInput(c_) != 1) lost("the database went away");
    }
    if (flushed != 0) lost("the database went away");
    while (PQisBusy(c_) == 1) {
      if (!wait(POLLIN, deadline)) too_slow();
      if (PQconsumeInput(c_) != 1) lost("the database went away");
    }
    Result kept;  // the first error, else the last result
    while (PGresult* r = PQgetResult(c_)) {
      const bool kept_failed = kept && !succeeded(kept.get());
      if (!kept_failed)
        kept.reset(r);
      else
        PQclear(r);
      if (PQstatus(c_) == CONNECTION_BAD) break;
    }
    if (!kept) lost("the database went away");
    if (!succeeded(kept.get())) {
      const char* state = PQresultErrorField(kept.get(), PG_DIAG_SQLSTATE);
      const std::string message = trimmed(PQresultErrorMessage(kept.get()));
      if (means_unavailable(state) || PQstatus(c_) == CONNECTION_BAD) {
        throw StoreUnavailable("the database refused: " + message);
      }
      throw std::runtime_error("database error: " + message);
    }
    ++uses_;
    return kept;
  }

  static bool succeeded(const PGresult* r) {
    const ExecStatusType st = PQresultStatus(r);
    return st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK;
  }

  [[noreturn]] void too_slow() {
    timed_out_ = true;
    throw StoreUnavailable("the database did not answer in time");
  }

  PGconn* c_;
  bool timed_out_ = false;
  int uses_ = 0;
};

PostgresStore::PostgresStore(const std::string& conninfo,
                             PostgresOptions options)
    : conninfo_(conninfo), options_(options) {
  char* error = nullptr;
  PQconninfoOption* parsed = PQconninfoParse(conninfo.c_str(), &error);
  if (parsed == nullptr) {
    std::string why = error != nullptr ? trimmed(error) : "out of memory";
    PQfreemem(error);
    throw std::invalid_argument("not a PostgreSQL connection string: " + why);
  }
  PQconninfoFree(parsed);
  if (options_.pool_size < 1) options_.pool_size = 1;
  make_schema(conninfo_, kLatest, options_);
}

PostgresStore::~PostgresStore() = default;

int PostgresStore::schema_version() { return kLatest; }

void PostgresStore::make_schema(const std::string& conninfo, int up_to,
                                PostgresOptions options) {
  // Reaching the database is held to the same deadline as any call: a
  // server whose database is not there says so at once.
  auto c = PgConnection::open(conninfo, options,
                              Clock::now() + options.deadline, false);
  // Start-up may then wait for another server's steps, and a step may take
  // long on a large table. Neither is a player's request, so neither is held
  // to the request deadline, but both end.
  const auto deadline = Clock::now() + std::chrono::minutes(2);
  c->simple("SET lock_timeout = '60s'; SET statement_timeout = '100s'",
            deadline);
  for (;;) {
    c->simple("BEGIN", deadline);
    c->simple(kSchemaLock, deadline);
    c->simple(
        "CREATE TABLE IF NOT EXISTS board_schema (version integer PRIMARY "
        "KEY, applied timestamptz NOT NULL DEFAULT now())",
        deadline);
    Result r = c->simple("SELECT coalesce(max(version), 0) FROM board_schema",
                         deadline);
    const int at = static_cast<int>(int_of(r.get(), 0, 0));
    if (at > kLatest) {
      c->simple("ROLLBACK", deadline);
      throw std::runtime_error(
          "the database's schema is version " + std::to_string(at) +
          ", newer than this server's " + std::to_string(kLatest) +
          ": run a newer skarvel-board");
    }
    if (at >= up_to) {
      c->simple("COMMIT", deadline);
      return;
    }
    const Migration& step = kMigrations[at];
    c->simple(step.sql, deadline);
    c->simple("INSERT INTO board_schema (version) VALUES (" +
                  std::to_string(step.version) + ")",
              deadline);
    c->simple("COMMIT", deadline);
  }
}

std::unique_ptr<PgConnection> PostgresStore::acquire(
    Clock::time_point deadline) {
  {
    std::unique_lock lock(mutex_);
    for (;;) {
      while (!idle_.empty()) {
        std::unique_ptr<PgConnection> c = std::move(idle_.back());
        idle_.pop_back();
        if (c->reusable()) return c;
        --open_;
      }
      if (open_ < options_.pool_size) {
        ++open_;
        break;
      }
      if (freed_.wait_until(lock, deadline) == std::cv_status::timeout &&
          idle_.empty() && open_ >= options_.pool_size) {
        throw StoreUnavailable(
            "every connection to the database stayed busy for " +
            std::to_string(options_.deadline.count()) + " ms");
      }
    }
  }
  try {
    return PgConnection::open(conninfo_, options_, deadline);
  } catch (...) {
    std::lock_guard lock(mutex_);
    --open_;
    freed_.notify_one();
    throw;
  }
}

void PostgresStore::release(std::unique_ptr<PgConnection> c) {
  if (c && c->reusable()) {
    std::lock_guard lock(mutex_);
    idle_.push_back(std::move(c));
  } else {
    c.reset();
    std::lock_guard lock(mutex_);
    --open_;
  }
  freed_.notify_one();
}

void PostgresStore::drop_idle() {
  std::vector<std::unique_ptr<PgConnection>> gone;
  std::lock_guard lock(mutex_);
  open_ -= static_cast<int>(idle_.size());
  gone.swap(idle_);
}

// Runs `f` on a connection of the pool. A connection that had served before
// and turns out closed by the server (the database restarted since) is
// replaced once by a fresh one; any other failure is the caller's answer.
template <class F>
auto PostgresStore::call(F f) {
  const auto deadline = Clock::now() + options_.deadline;
  for (int attempt = 0;; ++attempt) {
    std::unique_ptr<PgConnection> c = acquire(deadline);
    const bool reused = c->uses() > 0;
    try {
      auto r = f(*c, deadline);
      release(std::move(c));
      return r;
    } catch (const StoreUnavailable&) {
      const bool stale = attempt == 0 && reused && c->closed_by_server();
      release(std::move(c));
      if (!stale) throw;
      drop_idle();
    } catch (...) {
      release(std::move(c));
      throw;
    }
  }
}

namespace {

std::vector<Param> run_params(const NewRun& run) {
  const auto& es = run.entries;
  std::vector<Param> params = {
      {run.content_hash},
      {pack(run.keys), true},
      {run.version, true},
      {run.data_hash},
      {array_of(es, [](const Entry& e) { return std::to_string(e.game); })},
      {array_of(es, [](const Entry& e) { return std::to_string(e.score); })},
      {array_of(es, [](const Entry& e) { return bytea_element(e.name); })},
      {array_of(es, [](const Entry& e) { return std::to_string(e.frames); })},
      {array_of(es, [](const Entry& e) { return std::to_string(e.stage); })},
      {array_of(es,
                [](const Entry& e) {
                  return std::string(e.mission_completed ? "t" : "f");
                })},
      {array_of(es, [](const Entry& e) { return quoted(e.date); })},
      {array_of(es, [](const Entry& e) { return bytea_element(e.version); })},
      {run.client},
  };
  return params;
}

}  // namespace

namespace {

AddResult add_one(PgConnection& c, const NewRun& run,
                  const std::vector<Param>& params,
                  Clock::time_point deadline) {
  const auto& es = run.entries;
  {
    AddResult out;
    Result r = c.run("add_run", params, deadline);
    if (PQntuples(r.get()) > 0) {
      out.inserted = true;
      out.stored_bytes = static_cast<std::int64_t>(params[1].value.size());
      out.entries = es;
      std::map<int, std::int64_t> ids;
      for (int i = 0; i < PQntuples(r.get()); ++i) {
        if (PQgetisnull(r.get(), i, 1) == 0) {
          ids[static_cast<int>(int_of(r.get(), i, 2))] = int_of(r.get(), i, 1);
        }
      }
      const std::int64_t run_id = int_of(r.get(), 0, 0);
      for (Entry& e : out.entries) {
        e.run_id = run_id;
        e.id = ids[e.game];
      }
      return out;
    }
    Result existing = c.run("run_entries", {{run.content_hash}}, deadline);
    out.entries = entries_of(existing.get());
    return out;
  }
}

}  // namespace

std::vector<AddResult> PostgresStore::add_runs(
    const std::vector<NewRun>& runs) {
  std::vector<std::vector<Param>> params;
  for (const NewRun& run : runs) params.push_back(run_params(run));
  return call([&](PgConnection& c, Clock::time_point deadline) {
    std::vector<AddResult> all;
    // One transaction for several: a run whose hash another server's open
    // transaction holds waits for it, so one of the two makes them all.
    if (runs.size() > 1) c.simple("BEGIN", deadline);
    for (std::size_t k = 0; k < runs.size(); ++k) {
      all.push_back(add_one(c, runs[k], params[k], deadline));
    }
    if (runs.size() > 1) c.simple("COMMIT", deadline);
    return all;
  });
}

std::vector<Entry> PostgresStore::ranking(const RankingFilter& filter,
                                          int limit, int offset) {
  return call([&](PgConnection& c, Clock::time_point deadline) {
    Result r = c.run("ranking",
                     {{std::to_string(limit)},
                      {std::to_string(offset)},
                      {filter.since},
                      {filter.version, true},
                      {filter.name, true}},
                     deadline);
    return entries_of(r.get());
  });
}

std::vector<Entry> PostgresStore::ranking_after(const RankingFilter& filter,
                                                int limit,
                                                const RankCursor& after) {
  return call([&](PgConnection& c, Clock::time_point deadline) {
    Result r = c.run("ranking_after",
                     {{std::to_string(after.score)},
                      {after.date},
                      {std::to_string(after.id)},
                      {std::to_string(limit)},
                      {filter.since},
                      {filter.version, true},
                      {filter.name, true}},
                     deadline);
    return entries_of(r.get());
  });
}

std::int64_t PostgresStore::count(const RankingFilter& filter) {
  return call([&](PgConnection& c, Clock::time_point deadline) {
    if (filter == RankingFilter{}) {
      Result r = c.run("count", {}, deadline);
      return int_of(r.get(), 0, 0);
    }
    Result r =
        c.run("count_filtered",
              {{filter.since}, {filter.version, true}, {filter.name, true}},
              deadline);
    return int_of(r.get(), 0, 0);
  });
}

std::vector<std::string> PostgresStore::versions() {
  return call([&](PgConnection& c, Clock::time_point deadline) {
    Result r = c.run("versions", {}, deadline);
    std::vector<std::string> out;
    for (int i = 0; i < PQntuples(r.get()); ++i) {
      out.push_back(bytes_of(r.get(), i, 0));
    }
    return out;
  });
}

std::int64_t PostgresStore::stored_since(const std::string& client,
                                         const std::string& since) {
  return call([&](PgConnection& c, Clock::time_point deadline) {
    Result r = c.run("stored_since", {{client}, {since}}, deadline);
    return int_of(r.get(), 0, 0);
  });
}

std::vector<Entry> PostgresStore::sent_before(const std::string& sent_hash) {
  return call([&](PgConnection& c, Clock::time_point deadline) {
    Result r = c.run("sent_before", {{sent_hash}}, deadline);
    return entries_of(r.get());
  });
}

void PostgresStore::remember_sent(const std::string& sent_hash,
                                  const std::vector<std::int64_t>& entry_ids) {
  std::string ids = "{";
  for (std::int64_t id : entry_ids) {
    ids += (ids.size() > 1 ? "," : "") + std::to_string(id);
  }
  ids += "}";
  call([&](PgConnection& c, Clock::time_point deadline) {
    c.run("remember_sent", {{sent_hash}, {ids}}, deadline);
    return true;
  });
}

std::optional<Entry> PostgresStore::entry(std::int64_t id) {
  return call([&](PgConnection& c, Clock::time_point deadline) {
    Result r = c.run("entry", {{std::to_string(id)}}, deadline);
    std::optional<Entry> e;
    if (PQntuples(r.get()) > 0) e = entry_of(r.get(), 0);
    return e;
  });
}

std::int64_t PostgresStore::place(std::int64_t id) {
  return call([&](PgConnection& c, Clock::time_point deadline) {
    Result r = c.run("place", {{std::to_string(id)}}, deadline);
    return PQntuples(r.get()) > 0 ? int_of(r.get(), 0, 0) : std::int64_t{0};
  });
}

std::optional<std::string> PostgresStore::keys(std::int64_t id) {
  return call([&](PgConnection& c, Clock::time_point deadline) {
    Result r = c.run("keys", {{std::to_string(id)}}, deadline);
    std::optional<std::string> k;
    if (PQntuples(r.get()) == 0) return k;
    k = bytes_of(r.get(), 0, 0);
    if (std::strcmp(PQgetvalue(r.get(), 0, 1), "t") != 0) return k;
    k = unpack(*k);
    if (!k) throw std::runtime_error("a stored recording does not unpack");
    return k;
  });
}

bool PostgresStore::healthy() {
  try {
    return call([&](PgConnection& c, Clock::time_point deadline) {
      c.run("ping", {}, deadline);
      return true;
    });
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace board
