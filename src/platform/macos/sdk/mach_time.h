#pragma once

// Mach absolute time: the SDK's on a Mac, our declarations elsewhere.
#if defined(__APPLE__)
#include <mach/mach.h>
#include <mach/mach_time.h>
#else
#include "platform/macos/sdk_decls/mach_time.h"
#endif
