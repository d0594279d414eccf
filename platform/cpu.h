// What the processor can do, for the drawing loops that have a wider form.
#pragma once

namespace platform {

// Whether AVX2 may be used: the processor has it and the system saves its
// registers. Read from what the compiler's runtime found once, as the
// program started (in the form every compiler of the house reads).
bool HasAvx2();

}  // namespace platform
