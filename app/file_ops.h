// The system calls that writing a kept file makes, behind one small
// interface, so that the tests can fail or cut short any of them (a full
// disk, a read-only disk, a kill in the middle) and see what is left. The
// real ones are the platform's (platform/file_system.h), which also names
// their flags on every system.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "platform/file_system.h"

namespace app {

class FileOps {
 public:
  virtual ~FileOps() = default;
  // Each as the system call of the same name: -1 with errno on failure.
  virtual int open(const std::string& path, int flags, mode_t mode);
  virtual ssize_t write(int fd, const void* data, std::size_t size);
  virtual int fsync(int fd);
  virtual int close(int fd);
  virtual int rename(const std::string& from, const std::string& to);
  virtual int unlink(const std::string& path);
  virtual int flock(int fd, int operation);
};

// The real system calls.
FileOps& system_file_ops();

}  // namespace app
