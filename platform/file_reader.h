// Reading the game's files: every one is opened by its bare name in the
// working directory and read from its start, a piece at a time, so that no
// file, however big, makes a reader hold more than it asked for. A failing
// open, read or close raises the platform's run-time error with the message
// the player sees in the error box.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Which messages a failure carries. The picture and sound files of start-up
// are streams: whatever went wrong, "Cannot open file <name>". The landscape
// is read as text, whose messages name the cause (TextFileError).
enum class TFileErrors { kStream, kText };

// The text reader's message for the system error `err` of an open, read or
// close: "File not found", "Invalid filename", "Too many open files", "File
// access denied", or "I/O error <err>".
std::string TextFileError(int err);

// The outcome of reading a small file whole (the settings, the kept hall of
// fame, ...).
enum class FileRead {
  kRead,        // `out` holds it all
  kMissing,     // no such file (or a link to nothing)
  kTooBig,      // more than the limit: `out` is empty
  kUnreadable,  // it cannot be read: `why` says why
};

// Reads the regular file at `path`, at most `limit` bytes of it. A FIFO, a
// device or a folder is refused without reading (and a FIFO without waiting
// for a writer); a failing open or read gives the system's reason.
FileRead read_regular_file(const std::string& path, std::size_t limit,
                           std::string& out, std::string& why);

// The new files that a write of `file` makes beside it and renames over it
// ("FILE.new-" and a suffix): plain files of this user only, never a link.
// One that a write killed in the middle left behind is stale; the writer
// decides which of them it may remove.
std::vector<std::string> new_files_beside(const std::string& file);

class TFileReader {
 public:
  // Opens the file for reading only; throws EPlatformError when it cannot.
  TFileReader(const std::string& name, TFileErrors errors);
  ~TFileReader();
  TFileReader(const TFileReader&) = delete;
  TFileReader& operator=(const TFileReader&) = delete;

  // Up to `size` bytes into `buf`: fewer only at the end of the file, 0 at
  // the end. A pipe is waited for as long as its writer keeps it open and
  // sends nothing. Throws when the read fails.
  std::size_t Read(std::uint8_t* buf, std::size_t size);
  // Up to `limit` bytes from the current place; the rest stays unread.
  std::vector<std::uint8_t> ReadUpTo(std::size_t limit);
  // Passes over up to `count` bytes; false when the file ended first.
  bool Skip(std::uint64_t count);
  // The bytes left to read in a regular file; -1 when that is not known (a
  // pipe or a device).
  std::int64_t Remaining() const;
  // Closes the file; throws when the close fails. The destructor closes a
  // file still open and ignores the result.
  void Close();

 private:
  [[noreturn]] void fail(int err) const;

  std::string name_;
  TFileErrors errors_;
  int fd_ = -1;
  std::int64_t size_ = -1;  // of a regular file, at the open
  std::int64_t pos_ = 0;
};

}  // namespace platform
