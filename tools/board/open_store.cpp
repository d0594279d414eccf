/*
 * Chooses the store for a board from one string: PostgreSQL addresses open PostgresStore,
 * everything else SqliteStore.
 */
#include <memory>
#include <string>

#include "tools/board/postgres_store.h"
#include "tools/board/sqlite_store.h"
#include "tools/board/store.h"

namespace board {

// An "=" anywhere counts as a key=value connection string, so "a=b.db" goes to PostgreSQL.
bool is_postgres_address(const std::string& where) {
  return where.rfind("postgresql://", 0) == 0 ||
         where.rfind("postgres://", 0) == 0 ||
         where.find('=') != std::string::npos;
}

std::unique_ptr<Store> open_store(const std::string& where, bool new_board) {
  if (is_postgres_address(where)) return std::make_unique<PostgresStore>(where);
  return std::make_unique<SqliteStore>(where, new_board);
}

}  // namespace board
