#include "platform/memory_stream.h"

#include "platform/file_reader.h"

namespace platform {

namespace {

// A sound of more than this is cut there: minutes of sound at any rate the
// game plays, and no file can make the reader take more memory than this.
constexpr std::size_t kMaxBytes = std::size_t{64} << 20;

}  // namespace

void TMemoryStream::LoadFromFile(const std::string& name) {
  bytes.clear();
  TFileReader file(name, TFileErrors::kStream);
  std::vector<std::uint8_t> data = file.ReadUpTo(kMaxBytes);
  file.Close();
  bytes = std::move(data);
}

}  // namespace platform
