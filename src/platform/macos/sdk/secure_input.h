#pragma once

// Secure keyboard entry (Carbon): the SDK's on a Mac, our declarations
// elsewhere.
#if defined(__APPLE__)
#include <Carbon/Carbon.h>
#else
#include "platform/macos/sdk_decls/secure_input.h"
#endif
