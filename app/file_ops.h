// The system calls that writing a kept file makes, behind one small
// interface, so that the tests can fail or cut short any of them (a full
// disk, a read-only disk, a kill in the middle) and see what is left. The
// real ones are the platform's (platform/file_system.h), which also names
// their flags on every system.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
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

// Writes all of `bytes` to a new file beside `path`, created exclusively
// under a name nobody can guess ("NAME.new-" and 12 random letters and
// digits) and never through a link, flushed to the disk, and renames it
// over `path`, so that `path` is always either the old file or the whole
// new one. The new file is removed on any failure; false with `why`.
bool write_atomically(FileOps& ops, const std::filesystem::path& path,
                      const std::string& bytes, std::string& why);

}  // namespace app
