// The complete bytes of a file held in memory (the game's sounds).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

class TMemoryStream {
 public:
  std::string FileName;  // bare name it was read from ("fire.wav")
  std::vector<std::uint8_t> bytes;

  bool Empty() const { return bytes.empty(); }
  // Reads the whole file, or its first 64 MiB when it is longer. Throws
  // EPlatformError("Cannot open file <name>") when it cannot be opened or
  // read; the stream is then left empty.
  void LoadFromFile(const std::string& name);
};

}  // namespace platform
