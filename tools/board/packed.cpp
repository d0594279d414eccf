/*
 * Turns text into a zlib stream and back, pack() throwing on failure and unpack() returning none.
 */
#include "tools/board/packed.h"

#include <zlib.h>

#include <stdexcept>

namespace board {

std::string pack(const std::string& text) {
  // The worst-case size, so the output always fits; compress2 then overwrites it with the real
  // length for the resize below.
  uLongf size = compressBound(static_cast<uLong>(text.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                reinterpret_cast<const Bytef*>(text.data()),
                static_cast<uLong>(text.size()), Z_BEST_COMPRESSION) != Z_OK) {
    throw std::runtime_error("cannot compress a recording");
  }
  out.resize(size);
  return out;
}

std::optional<std::string> unpack(const std::string& packed) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return std::nullopt;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  z.avail_in = static_cast<uInt>(packed.size());
  std::string out;
  char buf[65536];
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    rc = inflate(&z, Z_NO_FLUSH);
    // avail_out is the room left: 64536 of 65536 means 1000 bytes came out.
    out.append(buf, sizeof buf - z.avail_out);
    // Input used up before the stream's end: cut short.
    if (rc == Z_BUF_ERROR ||
        (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0))
      break;
  }
  inflateEnd(&z);
  // Only the stream's end proves the data whole, so empty or cut input gives none.
  if (rc != Z_STREAM_END) return std::nullopt;
  return out;
}

}  // namespace board
