// Placeholder until the bitmap reader lands.
#include "platform/canvas.h"
#include "platform/errors.h"
namespace plat {
void TBitmap::LoadFromFile(const std::string& name) {
  throw EPlatformError("Cannot open file " + name);
}
void TBitmap::LoadFromMemory(const std::uint8_t*, std::size_t) {
  throw EPlatformError("Bitmap image is not valid");
}
bool TBitmap::SaveToFile(const std::string&) const { return false; }
std::vector<std::uint8_t> TBitmap::SaveToMemory() const { return {}; }
}  // namespace plat
