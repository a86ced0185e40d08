#pragma once

#include <sys/types.h>

#include "platform/macos/sdk/core_foundation.h"

// The few AppKit and Foundation calls that have no C interface: the general
// pasteboard, the workspace's running applications, the main bundle, the
// process information and objects' descriptions. Implemented in Objective-C++ (appkit_bridge.mm) and
// spoken here in CoreFoundation types, toll-free bridged, so that the rest of
// the backend stays C++. Under the platform's naming rule, what a function
// whose name holds "copy" hands over belongs to the caller (null when
// absent); arguments stay the caller's.
namespace caretaker::platform::macos::appkit {

struct ApplicationRefs {
  pid_t processIdentifier = 0;
  CFStringRef bundleIdentifier = nullptr;
  CFStringRef localizedName = nullptr;
};

struct BundleRefs {
  CFStringRef bundleIdentifier = nullptr;
  CFStringRef bundlePath = nullptr;
  CFStringRef executablePath = nullptr;
};

// Clears the general pasteboard for new contents that stay on this host;
// returns the new change count.
CFIndex prepareGeneralPasteboardCurrentHostOnly();
// Writes a string under a type; whether the pasteboard accepted it.
bool setGeneralPasteboardString(CFStringRef string, CFStringRef type);
// Writes data under a type; whether the pasteboard accepted it.
bool setGeneralPasteboardData(CFDataRef data, CFStringRef type);
// The type names on the general pasteboard now, or null.
CFArrayRef copyGeneralPasteboardTypes();
// The string stored under a type, or null.
CFStringRef copyGeneralPasteboardString(CFStringRef type);

// The application that receives key events now: false when there is none.
bool copyFrontmostApplication(ApplicationRefs& out);
// The running application with a process id: false when there is none.
bool copyRunningApplication(pid_t pid, ApplicationRefs& out);

// The main bundle's identifier, path and executable path, each null when the
// bundle has none.
void copyMainBundle(BundleRefs& out);
// The process identifier of this process.
pid_t processIdentifier();

// An object's description as the object itself gives it (its -description:
// "5" for a number, "1" for a true boolean), or null.
CFStringRef copyObjectDescription(CFTypeRef object);

}  // namespace caretaker::platform::macos::appkit
