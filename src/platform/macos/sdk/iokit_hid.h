#pragma once

// IOKit and the HID system's parameter connection: the SDK's on a Mac, our
// declarations elsewhere.
#if defined(__APPLE__)
#include <IOKit/IOKitLib.h>
#include <IOKit/hidsystem/IOHIDLib.h>
#include <mach/mach.h>
#else
#include "platform/macos/sdk_decls/iokit_hid.h"
#endif
