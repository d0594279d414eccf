#include <memory>
#include <string>

#include "tools/board/sqlite_store.h"
#include "tools/board/store.h"

namespace board {

std::unique_ptr<Store> open_store(const std::string& where) {
  const bool postgres = where.rfind("postgresql://", 0) == 0 ||
                        where.rfind("postgres://", 0) == 0 ||
                        where.find('=') != std::string::npos;
  if (postgres) {
    // The address is not repeated: it may carry a password.
    throw StoreUnavailable(
        "the store names a PostgreSQL database, and this board keeps its "
        "entries in a SQLite file only: give --db a file");
  }
  return std::make_unique<SqliteStore>(where);
}

}  // namespace board
