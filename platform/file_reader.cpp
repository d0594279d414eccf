#include "platform/file_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>

#include "platform/errors.h"
#include "platform/file_system.h"

namespace platform {

std::string TextFileError(int err) {
  switch (err) {
    case ENOENT: {
      // A bare name names a file in the working directory; when that folder
      // itself has been removed, it is the folder that is missing.
      char buf[PATH_MAX];
      if (getcwd(buf, sizeof buf) == nullptr && errno == ENOENT) {
        return "Invalid filename";
      }
      return "File not found";
    }
    case ENOTDIR:
    case ENAMETOOLONG:
      return "Invalid filename";
    case EMFILE:
    case ENFILE:
      return "Too many open files";
    case EACCES:
    case EPERM:
      return "File access denied";
    default:
      return "I/O error " + std::to_string(err);
  }
}

std::vector<std::string> new_files_beside(const std::string& file) {
  namespace fs = std::filesystem;
  const fs::path path = path_from_utf8(file);
  const std::string prefix = utf8_path(path.filename()) + ".new-";
  fs::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  std::vector<std::string> found;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = utf8_path(it->path().filename());
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string stale = utf8_path(it->path());
    if (is_own_plain_file(stale)) found.push_back(stale);
  }
  return found;
}

FileRead read_regular_file(const std::string& path, std::size_t limit,
                           std::string& out, std::string& why) {
  out.clear();
  int fd;
  do {
    // Not blocking, so that a FIFO without a writer opens at once.
    fd = open_file(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == ENOENT) return FileRead::kMissing;
    why = std::strerror(errno);
    return FileRead::kUnreadable;
  }
  FileStatus st;
  if (file_status(fd, st) != 0) {
    why = std::strerror(errno);
    close_file(fd);
    return FileRead::kUnreadable;
  }
  if (st.kind != FileKind::kRegular) {
    why = st.kind == FileKind::kFolder ? "it is a folder"
                                       : "it is not a regular file";
    close_file(fd);
    return FileRead::kUnreadable;
  }
  if (st.size > 0 && static_cast<std::uint64_t>(st.size) > limit) {
    close_file(fd);
    return FileRead::kTooBig;
  }
  // The size can change under the reader: one byte past the limit is read
  // to see that the file is bigger.
  out.resize(
      std::min<std::size_t>(static_cast<std::size_t>(st.size) + 1, limit + 1));
  std::size_t got = 0;
  for (;;) {
    if (got == out.size()) {
      if (got > limit) break;
      out.resize(std::min(limit + 1, out.size() * 2 + 4096));
    }
    const std::int64_t n = read_file(fd, out.data() + got, out.size() - got);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      why = std::strerror(errno);
      close_file(fd);
      out.clear();
      return FileRead::kUnreadable;
    }
  }
  close_file(fd);
  if (got > limit) {
    out.clear();
    return FileRead::kTooBig;
  }
  out.resize(got);
  return FileRead::kRead;
}

TFileReader::TFileReader(const std::string& name, TFileErrors errors)
    : name_(name), errors_(errors) {
  do {
    fd_ = open_file(name, O_RDONLY | O_CLOEXEC, 0);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) fail(errno);
  FileStatus st;
  if (file_status(fd_, st) == 0 && st.kind == FileKind::kRegular) {
    size_ = st.size;
  }
}

TFileReader::~TFileReader() {
  if (fd_ >= 0) close_file(fd_);
}

void TFileReader::fail(int err) const {
  if (errors_ == TFileErrors::kStream) {
    throw EPlatformError("Cannot open file " + name_);
  }
  throw EPlatformError(TextFileError(err));
}

std::size_t TFileReader::Read(std::uint8_t* buf, std::size_t size) {
  std::size_t got = 0;
  while (got < size && fd_ >= 0) {
    const std::int64_t n = read_file(fd_, buf + got, size - got);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
      pos_ += n;
      // A pipe hands over what it has: the caller gets that much now
      // rather than waiting for more that may never come.
      if (size_ < 0) break;
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      fail(errno);
    }
  }
  return got;
}

std::vector<std::uint8_t> TFileReader::ReadUpTo(std::size_t limit) {
  std::vector<std::uint8_t> out;
  const std::int64_t left = Remaining();
  // A regular file's size is known: room for it and one byte more, in which
  // the end is seen without growing the buffer.
  if (left >= 0) {
    out.reserve(static_cast<std::size_t>(
        std::min<std::uint64_t>(static_cast<std::uint64_t>(left) + 1, limit)));
  }
  while (out.size() < limit) {
    const std::size_t have = out.size();
    std::size_t want = std::min<std::size_t>(64 * 1024, limit - have);
    if (out.capacity() > have) want = std::min(want, out.capacity() - have);
    out.resize(have + want);
    const std::size_t n = Read(out.data() + have, want);
    out.resize(have + n);
    if (n == 0) break;
  }
  return out;
}

bool TFileReader::Skip(std::uint64_t count) {
  if (size_ >= 0) {
    // A regular file is passed over without reading it.
    const std::uint64_t left = static_cast<std::uint64_t>(Remaining());
    const std::uint64_t step = std::min(count, left);
    if (seek_forward(fd_, step) != 0) fail(errno);
    pos_ += static_cast<std::int64_t>(step);
    return step == count;
  }
  std::uint8_t buf[65536];
  while (count > 0) {
    const std::size_t n = Read(
        buf,
        static_cast<std::size_t>(std::min<std::uint64_t>(count, sizeof buf)));
    if (n == 0) return false;
    count -= n;
  }
  return true;
}

std::int64_t TFileReader::Remaining() const {
  return size_ < 0 ? -1 : std::max<std::int64_t>(size_ - pos_, 0);
}

void TFileReader::Close() {
  if (fd_ < 0) return;
  const int fd = fd_;
  fd_ = -1;
  // On Linux the descriptor is gone after close, EINTR or not.
  if (close_file(fd) != 0 && errno != EINTR) fail(errno);
}

}  // namespace platform
