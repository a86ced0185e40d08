#pragma once

// Foundation and AppKit (Objective-C++ only): the SDK's on a Mac, our
// declarations elsewhere.
#if defined(__APPLE__)
#import <AppKit/AppKit.h>
#else
#include "platform/macos/sdk_decls/appkit.h"
#endif
