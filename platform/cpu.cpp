#include "platform/cpu.h"

namespace platform {

bool HasAvx2() {
#if defined(__x86_64__) || defined(__i386__)
  // The compiler's runtime asks the processor (cpuid) and the system (the
  // saved register state, xgetbv): AVX2 counts only where both have it, as
  // g++ and clang alike read it.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
#else
  return false;
#endif
}

}  // namespace platform
