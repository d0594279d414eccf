#include "platform/memory_stream.h"

#include <cstdio>

#include "platform/errors.h"

namespace plat {

void TMemoryStream::LoadFromFile(const std::string& name) {
  bytes.clear();
  std::FILE* f = std::fopen(name.c_str(), "rb");
  if (f == nullptr) throw EPlatformError("Cannot open file " + name);
  std::vector<std::uint8_t> data;
  std::uint8_t buf[65536];
  bool failed = false;
  for (;;) {
    std::size_t n = std::fread(buf, 1, sizeof buf, f);
    data.insert(data.end(), buf, buf + n);
    if (n < sizeof buf) {
      failed = std::ferror(f) != 0;
      break;
    }
  }
  std::fclose(f);
  if (failed) throw EPlatformError("Cannot open file " + name);
  bytes = std::move(data);
}

}  // namespace plat
