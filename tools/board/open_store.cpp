/*
 * Chooses the store by the form of the string alone: a PostgreSQL URL prefix or an equals sign
 * anywhere selects PostgresStore, else SqliteStore takes it.
 */
#include <memory>
#include <string>

#include "tools/board/postgres_store.h"
#include "tools/board/sqlite_store.h"
#include "tools/board/store.h"

namespace board {

std::unique_ptr<Store> open_store(const std::string& where) {
  const bool postgres = where.rfind("postgresql://", 0) == 0 ||
                        where.rfind("postgres://", 0) == 0 ||
                        where.find('=') != std::string::npos;
  if (postgres) return std::make_unique<PostgresStore>(where);
  return std::make_unique<SqliteStore>(where);
}

}  // namespace board
