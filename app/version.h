// The program's name and version, shown by --version and given to the
// package. The build reads the version from this line.
#pragma once

namespace app {

inline constexpr const char* kProgramName = "Skarvel 2002";
inline constexpr const char* kVersion = "1.0.0";

}  // namespace app
