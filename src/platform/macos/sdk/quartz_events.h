#pragma once

// Quartz Event Services: the SDK's on a Mac, our declarations elsewhere.
#if defined(__APPLE__)
#include <CoreGraphics/CoreGraphics.h>
#else
#include "platform/macos/sdk_decls/quartz_events.h"
#endif
