#pragma once

// CoreFoundation: the SDK's on a Mac, our declarations elsewhere.
#if defined(__APPLE__)
#include <CoreFoundation/CoreFoundation.h>
#else
#include "platform/macos/sdk_decls/core_foundation.h"
#endif
