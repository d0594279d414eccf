#include "platform/cpu.h"

#if defined(__x86_64__) || defined(__i386__)
// The GNU C library (2.33 and later) tells what it found.
#if __has_include(<sys/platform/x86.h>)
#include <sys/platform/x86.h>
#define SKARVEL_GLIBC_CPU 1
#endif
#endif

namespace platform {

bool HasAvx2() {
#if defined(SKARVEL_GLIBC_CPU)
  return CPU_FEATURE_ACTIVE(AVX2);
#elif defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
#else
  return false;
#endif
}

}  // namespace platform
