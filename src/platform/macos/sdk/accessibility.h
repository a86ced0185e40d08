#pragma once

// The accessibility API (HIServices): the SDK's on a Mac, our declarations
// elsewhere.
#if defined(__APPLE__)
#include <ApplicationServices/ApplicationServices.h>
#else
#include "platform/macos/sdk_decls/accessibility.h"
#endif
