#pragma once

// Mach absolute time: the monotonic clock, its timebase, and a wait until a
// deadline on it.

#include <cstdint>

#include "platform/macos/sdk_decls/iokit_hid.h"

extern "C" {

struct mach_timebase_info {
  std::uint32_t numer;
  std::uint32_t denom;
};
typedef struct mach_timebase_info* mach_timebase_info_t;
typedef struct mach_timebase_info mach_timebase_info_data_t;

kern_return_t mach_timebase_info(mach_timebase_info_t info);
std::uint64_t mach_absolute_time(void);
kern_return_t mach_wait_until(std::uint64_t deadline);

}  // extern "C"
