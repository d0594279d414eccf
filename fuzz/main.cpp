// The libFuzzer entry of one target, SKARVEL_FUZZ_TARGET (fuzz/targets.h),
// built once for each.
#include <cstddef>
#include <cstdint>

#include "fuzz/targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  fuzz::SKARVEL_FUZZ_TARGET(data, size);
  return 0;
}
