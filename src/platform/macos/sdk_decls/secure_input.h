#pragma once

// The Carbon (HIToolbox) query for secure keyboard entry.

#include "platform/macos/sdk_decls/core_foundation.h"

extern "C" {

Boolean IsSecureEventInputEnabled(void);

}  // extern "C"
