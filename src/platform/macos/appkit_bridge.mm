// Built with automatic reference counting: Objective-C objects are released
// by the compiler, and what crosses into CoreFoundation types with
// __bridge_retained carries the one reference the caller then owns.

#include "platform/macos/appkit_bridge.h"

#include "platform/macos/sdk/appkit.h"

namespace caretaker::platform::macos::appkit {
namespace {

CFStringRef copyString(NSString* string) { return string ? (__bridge_retained CFStringRef)string : nullptr; }

void fill(NSRunningApplication* application, ApplicationRefs& out) {
  out.processIdentifier = application.processIdentifier;
  out.bundleIdentifier = copyString(application.bundleIdentifier);
  out.localizedName = copyString(application.localizedName);
}

}  // namespace

CFIndex prepareGeneralPasteboardCurrentHostOnly() {
  @autoreleasepool {
    return [NSPasteboard.generalPasteboard prepareForNewContentsWithOptions:NSPasteboardContentsCurrentHostOnly];
  }
}

bool setGeneralPasteboardString(CFStringRef string, CFStringRef type) {
  @autoreleasepool {
    return [NSPasteboard.generalPasteboard setString:(__bridge NSString*)string forType:(__bridge NSString*)type];
  }
}

bool setGeneralPasteboardData(CFDataRef data, CFStringRef type) {
  @autoreleasepool {
    return [NSPasteboard.generalPasteboard setData:(__bridge NSData*)data forType:(__bridge NSString*)type];
  }
}

CFArrayRef copyGeneralPasteboardTypes() {
  @autoreleasepool {
    NSArray<NSPasteboardType>* types = NSPasteboard.generalPasteboard.types;
    return types ? (__bridge_retained CFArrayRef)types : nullptr;
  }
}

CFStringRef copyGeneralPasteboardString(CFStringRef type) {
  @autoreleasepool {
    return copyString([NSPasteboard.generalPasteboard stringForType:(__bridge NSString*)type]);
  }
}

bool copyFrontmostApplication(ApplicationRefs& out) {
  @autoreleasepool {
    NSRunningApplication* application = NSWorkspace.sharedWorkspace.frontmostApplication;
    if (!application) return false;
    fill(application, out);
    return true;
  }
}

bool copyRunningApplication(pid_t pid, ApplicationRefs& out) {
  @autoreleasepool {
    NSRunningApplication* application = [NSRunningApplication runningApplicationWithProcessIdentifier:pid];
    if (!application) return false;
    fill(application, out);
    return true;
  }
}

void copyMainBundle(BundleRefs& out) {
  @autoreleasepool {
    NSBundle* bundle = NSBundle.mainBundle;
    out.bundleIdentifier = copyString(bundle.bundleIdentifier);
    out.bundlePath = copyString(bundle.bundlePath);
    out.executablePath = copyString(bundle.executablePath);
  }
}

pid_t processIdentifier() {
  @autoreleasepool {
    return NSProcessInfo.processInfo.processIdentifier;
  }
}

CFStringRef copyObjectDescription(CFTypeRef object) {
  if (!object) return nullptr;
  @autoreleasepool {
    return copyString([(__bridge id)object description]);
  }
}

}  // namespace caretaker::platform::macos::appkit
