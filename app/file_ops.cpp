/*
 * Passes file calls on to the platform through virtual methods and builds an atomic write on them.
 * write_atomically depends on its order: write, flush, close, then rename, so `path` is not
 * touched before the new file is complete. Its file calls go through the FileOps it is given, so a
 * substitute can make any step fail.
 */
#include "app/file_ops.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>

#include "platform/file_system.h"

namespace app {

namespace fs = std::filesystem;

namespace {

// A name for the new file that nobody can guess: 12 random letters and
// digits after the file's name and ".new-".
std::string random_suffix() {
  static const char kChars[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char bytes[12];
  if (!platform::random_bytes(bytes, sizeof bytes)) {
    // No random source: the clock and the process stand in; the file is
    // still opened exclusively, never through a link.
    std::uint64_t seed = static_cast<std::uint64_t>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    // The process number goes into the upper half, so two processes at the same clock tick start
    // from different seeds.
    seed ^= static_cast<std::uint64_t>(getpid()) << 32;
    for (unsigned char& c : bytes) {
      seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
      // The low bits of such a generator repeat after short periods, so the top byte is used.
      c = static_cast<unsigned char>(seed >> 56);
    }
  }
  std::string s;
  // sizeof counts the closing null, so the divisor is 62: byte 200 gives index 14, an 'o'.
  for (unsigned char c : bytes) s += kChars[c % (sizeof kChars - 1)];
  return s;
}

std::string system_error() { return std::strerror(errno); }

}  // namespace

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

bool write_atomically(FileOps& ops, const fs::path& path,
                      const std::string& bytes, std::string& why) {
  std::string temp;
  int fd = -1;
  // A name already taken is worth another try with a new suffix; other errors end the loop at
  // once.
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = platform::utf8_path(path) + ".new-" + random_suffix();
    fd = ops.open(temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  0644);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    why = system_error();
    return false;
  }
  std::size_t done = 0;
  bool ok = true;
  // A write may take only a part: if 600 of 1000 bytes go out, the next call starts at 600 with
  // 400 left.
  while (ok && done < bytes.size()) {
    const ssize_t n = ops.write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = false;
    } else if (n == 0) {
      // A write of 0 bytes sets no errno, so one is supplied. Without stopping here the loop could
      // run forever.
      errno = ENOSPC;
      ok = false;
    } else {
      done += static_cast<std::size_t>(n);
    }
  }
  // Flushed before the rename, or a power cut could leave the final name on a file whose bytes
  // never reached the disk.
  if (ok && ops.fsync(fd) != 0) ok = false;
  if (!ok) why = system_error();
  // Closed after a failure too, but `why` then keeps the text of the first error.
  if (ops.close(fd) != 0 && ok) {
    ok = false;
    why = system_error();
  }
  if (ok && ops.rename(temp, platform::utf8_path(path)) != 0) {
    ok = false;
    why = system_error();
  }
  if (!ok) {
    // unlink may change errno, so the value is carried past it.
    const int saved = errno;
    ops.unlink(temp);
    errno = saved;
    return false;
  }
  // The rename itself reaches the disk with the folder.
  const int dir = ops.open(platform::utf8_path(path.parent_path()),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  // The new file is already in place, so a failure here does not change the result.
  if (dir >= 0) {
    ops.fsync(dir);
    ops.close(dir);
  }
  return true;
}

}  // namespace app
