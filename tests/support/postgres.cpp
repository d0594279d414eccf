/*
 * Gives a test a private PostgreSQL server by running the test-postgres script, with libpq used
 * just to create databases. The constructor starts a cluster and keeps its folder, from which the
 * connection strings, stop, start and the final removal are built. When the script says that
 * PostgreSQL cannot run, the folder stays empty and the reason is kept instead; another failure to
 * start throws.
 */
#include "tests/support/postgres.h"

#include <libpq-fe.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

namespace support {

namespace {

struct Ran {
  int status = -1;     // the exit status, -1 when it did not exit
  std::string output;  // standard output and error together
};

Ran run(const std::string& command) {
  Ran r;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (p == nullptr) return r;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  int st = pclose(p);
  // A shell ended by a signal keeps -1, so callers see it as a failure, like a popen that failed.
  if (st != -1 && WIFEXITED(st)) r.status = WEXITSTATUS(st);
  return r;
}

std::string script() {
  return std::string("'") + SKARVEL_SOURCE_DIR + "/scripts/test-postgres'";
}

// Trailing newlines go first, or the search would stop at the last of them: "a\nb\n" gives "b",
// not an empty line.
std::string last_line(std::string s) {
  while (!s.empty() && s.back() == '\n') s.pop_back();
  auto nl = s.rfind('\n');
  return nl == std::string::npos ? s : s.substr(nl + 1);
}

}  // namespace

ScratchPostgres::ScratchPostgres() {
  Ran r = run(script() + " start --owner " + std::to_string(getpid()));
  if (r.status == 77) {
    why_ = "PostgreSQL cannot run here: " + last_line(r.output);
    return;
  }
  std::string line = last_line(r.output);
  const std::string key = "host=";
  if (r.status != 0 || line.rfind(key, 0) != 0) {
    throw std::runtime_error("scripts/test-postgres start failed:\n" +
                             r.output);
  }
  // For "host=/tmp/x port=5432" the space is at 11, and 11 - 5 leaves the six characters "/tmp/x".
  dir_ = line.substr(key.size(), line.find(' ') - key.size());
}

ScratchPostgres::~ScratchPostgres() {
  if (!dir_.empty()) run(script() + " remove '" + dir_ + "'");
}

std::string ScratchPostgres::conninfo(const std::string& database) const {
  return "host=" + dir_ + " port=5432 user=board dbname=" + database;
}

std::string ScratchPostgres::url(const std::string& database) const {
  // A plain slash would end the host part of the address, so "/tmp/x" is written "%2Ftmp%2Fx".
  std::string host;
  for (char c : dir_) {
    if (c == '/') {
      host += "%2F";
    } else {
      host += c;
    }
  }
  return "postgresql://board@" + host + ":5432/" + database;
}

std::string ScratchPostgres::new_database() {
  if (!available()) throw std::logic_error("no PostgreSQL: " + why_);
  std::string name = "board_" + std::to_string(++databases_);
  // CREATE DATABASE needs a connection to a database that exists already.
  PGconn* c = PQconnectdb(conninfo("postgres").c_str());
  std::string error;
  if (PQstatus(c) != CONNECTION_OK) {
    // Copied, because the text belongs to the connection and PQfinish frees it before the throw
    // below.
    error = PQerrorMessage(c);
  } else {
    PGresult* res = PQexec(c, ("CREATE DATABASE " + name).c_str());
    if (PQresultStatus(res) != PGRES_COMMAND_OK) error = PQerrorMessage(c);
    PQclear(res);
  }
  PQfinish(c);
  if (!error.empty()) {
    throw std::runtime_error("cannot make database " + name + ": " + error);
  }
  return conninfo(name);
}

void ScratchPostgres::stop(bool immediate) {
  Ran r = run(script() + " stop '" + dir_ + "'" +
              (immediate ? " --immediate" : ""));
  if (r.status != 0) {
    throw std::runtime_error("scripts/test-postgres stop failed:\n" + r.output);
  }
}

void ScratchPostgres::start() {
  Ran r = run(script() + " start '" + dir_ + "'");
  if (r.status != 0) {
    throw std::runtime_error("scripts/test-postgres start failed:\n" +
                             r.output);
  }
}

}  // namespace support
