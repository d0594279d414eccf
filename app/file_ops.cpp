/*
 * Passes each FileOps call straight to the system or library call behind it, leaving the result
 * and errno for the caller.
 */
#include "app/file_ops.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>

namespace app {

int FileOps::open(const std::string& path, int flags, mode_t mode) {
  // The leading :: is needed: without it the name would find this member function again.
  return ::open(path.c_str(), flags, mode);
}

ssize_t FileOps::write(int fd, const void* data, std::size_t size) {
  return ::write(fd, data, size);
}

int FileOps::fsync(int fd) { return ::fsync(fd); }

int FileOps::close(int fd) { return ::close(fd); }

int FileOps::rename(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str());
}

int FileOps::unlink(const std::string& path) { return ::unlink(path.c_str()); }

int FileOps::flock(int fd, int operation) { return ::flock(fd, operation); }

// One shared object, built on the first call.
FileOps& system_file_ops() {
  static FileOps ops;
  return ops;
}

}  // namespace app
