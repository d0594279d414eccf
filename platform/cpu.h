// What the processor can do, for the drawing loops that have a wider form.
#pragma once

namespace platform {

// Whether AVX2 may be used: the processor has it and the system saves its
// registers. Read from what the C library found as the program started,
// where it tells, so that asking costs no CPUID (which a virtual machine
// answers slowly) and the program runs no check of its own at start-up.
bool HasAvx2();

}  // namespace platform
