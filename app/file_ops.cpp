#include "app/file_ops.h"

#include "platform/file_system.h"

namespace app {

int FileOps::open(const std::string& path, int flags, mode_t mode) {
  return platform::open_file(path, flags, mode);
}

ssize_t FileOps::write(int fd, const void* data, std::size_t size) {
  return static_cast<ssize_t>(platform::write_file(fd, data, size));
}

int FileOps::fsync(int fd) { return platform::flush_file(fd); }

int FileOps::close(int fd) { return platform::close_file(fd); }

int FileOps::rename(const std::string& from, const std::string& to) {
  return platform::replace_file(from, to);
}

int FileOps::unlink(const std::string& path) {
  return platform::remove_file(path);
}

int FileOps::flock(int fd, int operation) {
  return platform::lock_file(fd, operation);
}

FileOps& system_file_ops() {
  static FileOps ops;
  return ops;
}

}  // namespace app
