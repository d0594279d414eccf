// The one place where the game's file handling meets the system: the few
// calls that differ between POSIX and Windows, behind one name each. Paths
// are UTF-8 text everywhere else in the game; on Windows they become wide
// text only here, at the call, so that a user named Zoë or Иван finds their
// folders. Descriptors are the C library's numbers on both systems (on
// Windows made over a handle of CreateFileW, always in binary mode, so that
// no byte of a picture is taken as the end of the file).
//
// Every call answers as the POSIX call of the same purpose does: -1 with
// errno on failure (Windows' own error mapped to the nearest errno).
#pragma once

#include <fcntl.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#ifdef _WIN32
// The open flags and lock operations of POSIX that Windows' C library has no
// name for. Windows follows no links on open and lets no handle be
// inherited by the game's own, so those flags ask for nothing more there; a
// folder is not opened for writing, nor read as a file.
#ifndef O_NOFOLLOW
#define O_NOFOLLOW 0
#endif
#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif
#ifndef O_NONBLOCK
#define O_NONBLOCK 0
#endif
#ifndef O_NOCTTY
#define O_NOCTTY 0
#endif
#ifndef O_DIRECTORY
#define O_DIRECTORY 0x01000000
#endif
#ifndef LOCK_EX
#define LOCK_SH 1
#define LOCK_EX 2
#define LOCK_NB 4
#define LOCK_UN 8
#endif
#ifndef EWOULDBLOCK
#define EWOULDBLOCK EAGAIN
#endif
#else
#include <sys/file.h>
#endif

namespace platform {

// ---- Paths as text
// The path of UTF-8 text `utf8`, and the UTF-8 text of `path`.
std::filesystem::path path_from_utf8(const std::string& utf8);
std::string utf8_path(const std::filesystem::path& path);
#ifdef _WIN32
// UTF-8 text as Windows' wide text, for the calls that take it.
std::wstring wide_text(const std::string& utf8);
#endif
// The environment variable `name` as UTF-8, "" when it is not set.
std::string environment_variable(const char* name);
// The program's arguments after its name, as UTF-8 (on Windows read again
// from the wide command line, whatever the code page).
std::vector<std::string> program_arguments(int argc, char** argv);
// The running program's own file, empty when the system does not say.
std::filesystem::path running_program();
// The folder Windows keeps each user's settings of programs in (the roaming
// application data, %APPDATA%); empty on other systems, which use the XDG
// folders.
std::filesystem::path app_data_folder();

// The folder of the user's pictures on Windows (FOLDERID_Pictures); empty on
// other systems, which use the XDG user folders.
std::filesystem::path user_pictures_folder();
// The local time of `when` (localtime_r, localtime_s).
std::tm local_time(std::time_t when);

// ---- Descriptors
// open(2): always binary; O_EXCL with O_CREAT creates a new file or fails
// with EEXIST. A file opened here can be renamed over or removed while it is
// open, on Windows too.
int open_file(const std::string& path, int flags, int mode);
// read(2) and write(2), any size.
std::int64_t read_file(int fd, void* buf, std::size_t size);
std::int64_t write_file(int fd, const void* data, std::size_t size);
// pread(2): up to `size` bytes from `offset`, the file's position as it was.
std::int64_t read_file_at(int fd, void* buf, std::size_t size,
                          std::uint64_t offset);
// Moves the file's position `count` bytes on; -1 with errno on failure.
int seek_forward(int fd, std::uint64_t count);
int close_file(int fd);
// fsync(2): the file's bytes are on the disk (FlushFileBuffers).
int flush_file(int fd);
// flock(2) with LOCK_EX, LOCK_SH, LOCK_NB and LOCK_UN (LockFileEx): EWOULDBLOCK
// when LOCK_NB finds it held. The lock goes with the last close.
int lock_file(int fd, int operation);
// A C stream over the descriptor (fdopen), and a file opened as one (fopen),
// always binary.
std::FILE* stream_of(int fd, const char* mode);
std::FILE* open_stream(const std::string& path, const char* mode);

// ---- What a file is
enum class FileKind { kMissing, kRegular, kFolder, kOther };
struct FileStatus {
  FileKind kind = FileKind::kMissing;
  std::int64_t size = 0;  // 64 bits on every system
  // Which file it is (device and inode, or volume and file index): two
  // names with the same id are one file.
  std::uint64_t device = 0;
  std::uint64_t id = 0;
};
// fstat(2); -1 with errno on failure.
int file_status(int fd, FileStatus& out);
// stat(2), following links: kind kMissing when there is nothing there.
FileStatus path_status(const std::string& path);
bool same_file(const FileStatus& a, const FileStatus& b);
// A plain file of this user's, not reached through a link (lstat(2) and the
// owner; on Windows a file that is not a folder nor a reparse point).
bool is_own_plain_file(const std::string& path);

// ---- Replacing files
// rename(2): `from` takes the place of `to`, replacing it at once whether it
// exists or not, and on Windows written through to the disk (MoveFileExW).
int replace_file(const std::string& from, const std::string& to);
// unlink(2).
int remove_file(const std::string& path);
// link(2): `to` names the file `from` names too, or -1 with EEXIST when `to`
// is taken; nothing is ever written over (CreateHardLinkW).
int link_file(const std::string& from, const std::string& to);
// mkostemp(3): a new file, made exclusively, whose name is `name_template`
// with its last six X's replaced by letters nobody can guess; 0644 on POSIX.
int create_temp_file(std::string& name_template);

// ---- Chance
// `size` random bytes from the system's source (getentropy, which the
// browser's module has too, or BCryptGenRandom);
// false when it has none.
bool random_bytes(void* buf, std::size_t size);

}  // namespace platform
