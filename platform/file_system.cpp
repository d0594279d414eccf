/*
 * Carries out the same set of file, path, time and random calls twice, with _WIN32 choosing the
 * half that is compiled: Win32 calls above, mostly one-line POSIX calls below. On Windows, text
 * goes in through wide() and comes out through narrow(), and a descriptor is turned back into its
 * handle by handle_of() for each operation. A Win32 failure travels through errno_of(), so callers
 * test the same errno values on both systems. Each half has its own status_of() to fill a
 * FileStatus, and same_file() at the end compares two of them for either system. No state is kept
 * between calls apart from errno.
 */
#include "platform/file_system.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, which these need.
#include <bcrypt.h>
#include <io.h>
#include <knownfolders.h>
#include <shellapi.h>
#include <shlobj.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {

namespace fs = std::filesystem;

#ifdef _WIN32

namespace {

// Converts in two passes: the first call only measures, the second fills a string of that size.
// "Zoë" is 4 bytes of UTF-8 and becomes 3 wide units. The length is passed explicitly, so no
// terminator is counted in n. A failed measurement gives an empty string, not an error.
std::wstring wide(const std::string& utf8) {
  // The conversion call treats a length of 0 as an error, so empty text is answered before it.
  if (utf8.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(),
                                    static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) {
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                        w.data(), n);
  }
  return w;
}

// The reverse of wide(), with the same two passes. It takes a pointer and a length so that it
// serves both path strings and the bare C strings Windows returns.
std::string narrow(const wchar_t* text, std::size_t size) {
  if (size == 0) return {};
  // The last two arguments have to be null for CP_UTF8; Windows rejects the call otherwise.
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(size),
                                    nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) {
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(size), s.data(), n,
                        nullptr, nullptr);
  }
  return s;
}

// Windows' error as the errno a POSIX call would have set.
int errno_of(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    // LockFileEx reports a lock held elsewhere with one of these when told not to wait, and
    // callers of lock_file() look for EWOULDBLOCK in that case.
    case ERROR_LOCK_VIOLATION:
    case ERROR_IO_PENDING:
      return EWOULDBLOCK;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
      return EINVAL;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    // Whatever has no closer match becomes EIO, so errno is set to something after each failure.
    default:
      return EIO;
  }
}

// Must run straight after the failing call: another Win32 call in between may replace the error it
// reads. Returning -1 lets callers fail in a single statement.
int fail_with_last_error() {
  errno = errno_of(GetLastError());
  return -1;
}

// The handle is only borrowed. The descriptor still owns it, so it must not go to CloseHandle;
// close_file() ends both.
HANDLE handle_of(int fd) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

// Shared by file_status() and path_status(). It leaves the handle open for the caller to deal
// with.
FileStatus status_of(HANDLE h) {
  FileStatus st;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info)) {
    // A console or a pipe: no file information, not a file.
    st.kind = FileKind::kOther;
    return st;
  }
  // The folder bit is tested first, since a folder's handle lies on a disk too and would otherwise
  // count as a regular file.
  st.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                ? FileKind::kFolder
                : (GetFileType(h) == FILE_TYPE_DISK ? FileKind::kRegular
                                                    : FileKind::kOther);
  // Widened to 64 bits before the shift, because shifting a 32-bit value by 32 is undefined. A
  // high half of 1 and a low half of 5 give 4294967301 bytes.
  st.size = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) |
      info.nFileSizeLow);
  st.device = info.dwVolumeSerialNumber;
  st.id = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) |
          info.nFileIndexLow;
  return st;
}

}  // namespace

fs::path path_from_utf8(const std::string& utf8) {
  return fs::path(wide(utf8));
}

std::wstring wide_text(const std::string& utf8) { return wide(utf8); }

// Reads the path's native wide text directly; path.string() would go through the code page and
// could lose characters.
std::string utf8_path(const fs::path& path) {
  const std::wstring& w = path.native();
  return narrow(w.data(), w.size());
}

std::string environment_variable(const char* name) {
  const wchar_t* v = _wgetenv(wide(name).c_str());
  return v == nullptr ? std::string() : narrow(v, std::wcslen(v));
}

std::vector<std::string> program_arguments(int argc, char** argv) {
  int n = 0;
  wchar_t** wargv = CommandLineToArgvW(GetCommandLineW(), &n);
  std::vector<std::string> args;
  // If Windows cannot split the command line, the arguments come from argv just as the C library
  // made them.
  if (wargv == nullptr) return std::vector<std::string>(argv + 1, argv + argc);
  for (int i = 1; i < n; ++i)
    args.push_back(narrow(wargv[i], std::wcslen(wargv[i])));
  // CommandLineToArgvW returns one block holding the array and its strings, so a single LocalFree
  // releases it, after the strings are copied.
  LocalFree(wargv);
  return args;
}

// Grows the buffer until the name fits, since Windows gives no length to ask for beforehand.
fs::path running_program() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n =
        GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return {};
    // A name cut short returns n equal to the buffer's size, so only a smaller n means the whole
    // name is there.
    if (n < buf.size()) {
      buf.resize(n);
      return fs::path(buf);
    }
    // Ends the doubling: 260, 520, 1040 and so on up to 33280, which is the last size tried.
    if (buf.size() >= 32768) return {};
    buf.resize(buf.size() * 2);
  }
}

fs::path app_data_folder() {
  PWSTR folder = nullptr;
  fs::path out;
  if (SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_CREATE, nullptr,
                           &folder) == S_OK) {
    out = fs::path(folder);
  }
  // The pointer is released whether the call succeeded or not; it starts as null, which
  // CoTaskMemFree accepts.
  CoTaskMemFree(folder);
  return out;
}

fs::path user_pictures_folder() {
  PWSTR folder = nullptr;
  fs::path out;
  if (SHGetKnownFolderPath(FOLDERID_Pictures, KF_FLAG_CREATE, nullptr,
                           &folder) == S_OK) {
    out = fs::path(folder);
  }
  CoTaskMemFree(folder);
  return out;
}

std::tm local_time(std::time_t when) {
  std::tm local{};
  localtime_s(&local, &when);
  return local;
}

// Translates POSIX flags to CreateFileW's arguments, then wraps the handle in a C library
// descriptor. The mode has no counterpart here and is ignored.
int open_file(const std::string& path, int flags, int /*mode*/) {
  if (flags & O_DIRECTORY) {
    // A folder has nothing to flush of its own: a replace is written through.
    errno = EISDIR;
    return -1;
  }
  DWORD access = 0;
  // O_RDONLY is 0 and cannot be tested as a bit, so reading is what remains when neither of the
  // others matches.
  switch (flags & (O_RDONLY | O_WRONLY | O_RDWR)) {
    case O_WRONLY:
      access = GENERIC_WRITE;
      break;
    case O_RDWR:
      access = GENERIC_READ | GENERIC_WRITE;
      break;
    default:
      access = GENERIC_READ;
      break;
  }
  DWORD create = OPEN_EXISTING;
  // The order matters: O_EXCL is tested before O_TRUNC, so a call giving both still fails on an
  // existing file rather than emptying it.
  if ((flags & O_CREAT) && (flags & O_EXCL)) {
    create = CREATE_NEW;
  } else if ((flags & O_CREAT) && (flags & O_TRUNC)) {
    create = CREATE_ALWAYS;
  } else if (flags & O_CREAT) {
    create = OPEN_ALWAYS;
  } else if (flags & O_TRUNC) {
    create = TRUNCATE_EXISTING;
  }
  // Shared for deleting too, so that another game can replace a table this
  // one is reading.
  const std::wstring name = wide(path);
  HANDLE h = CreateFileW(name.c_str(), access,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, create, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    // Saved at once, because the attribute query that follows may overwrite the last error.
    const DWORD error = GetLastError();
    // A folder is refused as access denied; the game says what POSIX says.
    const DWORD a = GetFileAttributesW(name.c_str());
    if (error == ERROR_ACCESS_DENIED && a != INVALID_FILE_ATTRIBUTES &&
        (a & FILE_ATTRIBUTE_DIRECTORY)) {
      errno = EISDIR;
      return -1;
    }
    errno = errno_of(error);
    return -1;
  }
  const int crt = (flags & (O_WRONLY | O_RDWR)) == O_WRONLY ? _O_WRONLY
                  : (flags & O_RDWR)                        ? _O_RDWR
                                                            : _O_RDONLY;
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h),
                                 crt | _O_BINARY | (flags & O_APPEND));
  // On success the descriptor owns the handle. On failure nobody does, so it is closed here or it
  // would leak.
  if (fd < 0) {
    CloseHandle(h);
    errno = EMFILE;
  }
  return fd;
}

std::int64_t read_file(int fd, void* buf, std::size_t size) {
  DWORD got = 0;
  // ReadFile counts in 32 bits, and a plain cast would turn a 4 GiB request into 0, which looks
  // like the end of the file. At most 1 GiB is read per call, so a caller wanting more must loop
  // on the returned count.
  const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
  if (!ReadFile(handle_of(fd), buf, want, &got, nullptr)) {
    // The writer of a pipe is gone: the end of what it sent.
    if (GetLastError() == ERROR_BROKEN_PIPE) return 0;
    return fail_with_last_error();
  }
  return got;
}

// Imitates pread in three steps: note the position, read at the offset, put the position back.
std::int64_t read_file_at(int fd, void* buf, std::size_t size,
                          std::uint64_t offset) {
  HANDLE h = handle_of(fd);
  // Where the reads go on from, which ReadFile at an offset moves.
  LARGE_INTEGER zero{}, here{};
  if (!SetFilePointerEx(h, zero, &here, FILE_CURRENT)) {
    return fail_with_last_error();
  }
  // Serves only to carry the offset, split into two 32-bit halves. open_file() does not ask for
  // overlapped handles, so the read still finishes before returning.
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
  const bool read = ReadFile(h, buf, want, &got, &at) != 0;
  // Taken before the position is restored, since that call may change the last error.
  const DWORD error = GetLastError();
  SetFilePointerEx(h, here, nullptr, FILE_BEGIN);
  // Reading at or past the end fails with ERROR_HANDLE_EOF when an offset is given. POSIX calls
  // that a read of 0 bytes, and got is still 0 then.
  if (!read && error != ERROR_HANDLE_EOF) {
    errno = errno_of(error);
    return -1;
  }
  return got;
}

std::int64_t write_file(int fd, const void* data, std::size_t size) {
  DWORD put = 0;
  // Capped as in read_file(): the result may be less than size, and the caller writes the rest.
  const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
  if (!WriteFile(handle_of(fd), data, want, &put, nullptr)) {
    return fail_with_last_error();
  }
  return put;
}

// Moving beyond the end is not an error on either system; it shows only as a later read of 0
// bytes.
int seek_forward(int fd, std::uint64_t count) {
  LARGE_INTEGER by;
  by.QuadPart = static_cast<LONGLONG>(count);
  if (!SetFilePointerEx(handle_of(fd), by, nullptr, FILE_CURRENT)) {
    return fail_with_last_error();
  }
  return 0;
}

int close_file(int fd) { return _close(fd); }

// Windows flushes only a handle opened for writing; a read-only descriptor fails here with EACCES.
int flush_file(int fd) {
  return FlushFileBuffers(handle_of(fd)) ? 0 : fail_with_last_error();
}

int lock_file(int fd, int operation) {
  HANDLE h = handle_of(fd);
  OVERLAPPED at{};
  // The whole file, as flock locks it: every byte there can be.
  if (operation & LOCK_UN) {
    return UnlockFileEx(h, 0, MAXDWORD, MAXDWORD, &at) ? 0
                                                       : fail_with_last_error();
  }
  DWORD how = 0;
  // LOCK_SH needs no flag, as LockFileEx takes a shared lock unless told otherwise. Without
  // LOCK_NB the call waits until the lock is free.
  if (operation & LOCK_EX) how |= LOCKFILE_EXCLUSIVE_LOCK;
  if (operation & LOCK_NB) how |= LOCKFILE_FAIL_IMMEDIATELY;
  if (LockFileEx(h, how, 0, MAXDWORD, MAXDWORD, &at)) return 0;
  return fail_with_last_error();
}

// On success the stream owns the descriptor, so it is ended with fclose and not with close_file().
std::FILE* stream_of(int fd, const char* mode) {
  std::string m = mode;
  if (m.find('b') == std::string::npos) m += 'b';
  return _fdopen(fd, m.c_str());
}

std::FILE* open_stream(const std::string& path, const char* mode) {
  std::string m = mode;
  // Adds the binary letter once: "r" becomes "rb", "w+" becomes "w+b", and "rb" stays. Text mode
  // would translate line ends.
  if (m.find('b') == std::string::npos) m += 'b';
  return _wfopen(wide(path).c_str(), wide(m).c_str());
}

int file_status(int fd, FileStatus& out) {
  HANDLE h = handle_of(fd);
  if (h == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return -1;
  }
  out = status_of(h);
  return 0;
}

// FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder. If the open fails for
// whatever reason, the default status, kMissing, is returned.
FileStatus path_status(const std::string& path) {
  // No access asked: enough to read what the file is, folders too.
  HANDLE h =
      CreateFileW(wide(path).c_str(), 0,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {};
  const FileStatus st = status_of(h);
  CloseHandle(h);
  return st;
}

bool is_own_plain_file(const std::string& path) {
  // The folder under %APPDATA% is the user's own; what matters is that no
  // link leads out of it.
  const DWORD a = GetFileAttributesW(wide(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES &&
         (a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

// Copying is not allowed in the flags, so a move to another volume fails, as rename does between
// file systems.
int replace_file(const std::string& from, const std::string& to) {
  if (MoveFileExW(wide(from).c_str(), wide(to).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return 0;
  }
  return fail_with_last_error();
}

int remove_file(const std::string& path) {
  return DeleteFileW(wide(path).c_str()) ? 0 : fail_with_last_error();
}

int link_file(const std::string& from, const std::string& to) {
  // CreateHardLinkW takes the new name first, the opposite of this function's order.
  return CreateHardLinkW(wide(to).c_str(), wide(from).c_str(), nullptr)
             ? 0
             : fail_with_last_error();
}

int create_temp_file(std::string& name_template) {
  static const char kChars[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  const std::size_t at = name_template.rfind("XXXXXX");
  // The X's must end the name: in "save.XXXXXX" they start at 5, and 5 + 6 is its length, 11.
  if (at == std::string::npos || at + 6 != name_template.size()) {
    errno = EINVAL;
    return -1;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char bytes[6];
    if (!random_bytes(bytes, sizeof bytes)) {
      errno = EIO;
      return -1;
    }
    for (int k = 0; k < 6; ++k) {
      // The -1 leaves out the string's terminator, giving 62 characters. A byte of 200 picks index
      // 200 % 62 = 14, an 'o'. The position found above stays valid, so a retry overwrites the
      // same six places.
      name_template[at + static_cast<std::size_t>(k)] =
          kChars[bytes[k] % (sizeof kChars - 1)];
    }
    // O_EXCL makes the check for a free name and the creation one step, so two programs cannot
    // both get the same file.
    const int fd = open_file(name_template, O_RDWR | O_CREAT | O_EXCL, 0600);
    // Only a taken name is worth another try; errors such as a missing folder would repeat, so
    // they go back at once with errno set.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

bool random_bytes(void* buf, std::size_t size) {
  // The null algorithm handle goes with the flag asking for the system's preferred generator.
  // Success is a status of 0.
  return BCryptGenRandom(nullptr, static_cast<PUCHAR>(buf),
                         static_cast<ULONG>(size),
                         BCRYPT_USE_SYSTEM_PREFERRED_RNG) == 0;
}

#else  // POSIX

namespace {

FileStatus status_of(const struct stat& st) {
  FileStatus out;
  out.kind = S_ISREG(st.st_mode)   ? FileKind::kRegular
             : S_ISDIR(st.st_mode) ? FileKind::kFolder
                                   : FileKind::kOther;
  out.size = static_cast<std::int64_t>(st.st_size);
  out.device = static_cast<std::uint64_t>(st.st_dev);
  out.id = static_cast<std::uint64_t>(st.st_ino);
  return out;
}

}  // namespace

fs::path path_from_utf8(const std::string& utf8) { return fs::path(utf8); }

std::string utf8_path(const fs::path& path) { return path.string(); }

std::string environment_variable(const char* name) {
  const char* v = std::getenv(name);
  // A std::string must not be built from a null pointer, so an unset variable is turned into ""
  // first.
  return std::string(v == nullptr ? "" : v);
}

std::vector<std::string> program_arguments(int argc, char** argv) {
  // With argc at 0 there is no program name to pass over, and starting at argv + 1 would put the
  // beginning after the end.
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

fs::path running_program() {
  std::error_code ec;
  // Linux keeps a link to the running program here; where it cannot be read, the error code leads
  // to an empty path instead of an exception.
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : self;
}

fs::path app_data_folder() { return {}; }

fs::path user_pictures_folder() { return {}; }

std::tm local_time(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  return local;
}

int open_file(const std::string& path, int flags, int mode) {
  return ::open(path.c_str(), flags, static_cast<mode_t>(mode));
}

std::int64_t read_file(int fd, void* buf, std::size_t size) {
  return ::read(fd, buf, size);
}

std::int64_t read_file_at(int fd, void* buf, std::size_t size,
                          std::uint64_t offset) {
  return ::pread(fd, buf, size, static_cast<off_t>(offset));
}

std::int64_t write_file(int fd, const void* data, std::size_t size) {
  return ::write(fd, data, size);
}

int seek_forward(int fd, std::uint64_t count) {
  // lseek returns the new position, which is folded into 0 so that both systems answer alike.
  return ::lseek(fd, static_cast<off_t>(count), SEEK_CUR) < 0 ? -1 : 0;
}

int close_file(int fd) { return ::close(fd); }

int flush_file(int fd) { return ::fsync(fd); }

int lock_file(int fd, int operation) { return ::flock(fd, operation); }

std::FILE* stream_of(int fd, const char* mode) { return ::fdopen(fd, mode); }

std::FILE* open_stream(const std::string& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

int file_status(int fd, FileStatus& out) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return -1;
  out = status_of(st);
  return 0;
}

FileStatus path_status(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  return status_of(st);
}

bool is_own_plain_file(const std::string& path) {
  struct stat st {};
  // lstat looks at a link itself, so a link to a regular file fails S_ISREG. The owner is compared
  // with the effective user, the one whose rights the program runs with.
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         st.st_uid == geteuid();
}

int replace_file(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str());
}

int remove_file(const std::string& path) { return ::unlink(path.c_str()); }

int link_file(const std::string& from, const std::string& to) {
  return ::link(from.c_str(), to.c_str());
}

int create_temp_file(std::string& name_template) {
  // mkostemp writes the chosen name into the string's own buffer, which is how the caller learns
  // it.
  const int fd = mkostemp(name_template.data(), O_CLOEXEC);
  // mkostemp creates the file as 0600; this lets other users read it. fchmod is not subject to the
  // umask.
  if (fd >= 0) fchmod(fd, 0644);
  return fd;
}

bool random_bytes(void* buf, std::size_t size) {
  // At most 256 bytes a call.
  auto* bytes = static_cast<unsigned char*>(buf);
  // getentropy refuses more than 256 bytes, so the buffer is filled in pieces: 600 bytes take 256,
  // 256 and 88. After a failure the earlier pieces are already written, and the caller must not
  // use the buffer.
  for (std::size_t got = 0; got < size; got += 256) {
    if (getentropy(bytes + got, std::min<std::size_t>(size - got, 256)) != 0) {
      return false;
    }
  }
  return true;
}

#endif

bool same_file(const FileStatus& a, const FileStatus& b) {
  // Two missing files both have device 0 and id 0, so without the tests of kind they would count
  // as the same file.
  return a.kind != FileKind::kMissing && b.kind != FileKind::kMissing &&
         a.device == b.device && a.id == b.id;
}

}  // namespace platform
