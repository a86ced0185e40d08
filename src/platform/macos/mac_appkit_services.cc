#include "platform/macos/mac_appkit_services.h"

#include "platform/macos/appkit_bridge.h"
#include "platform/macos/cf_ref.h"
#include "platform/macos/cf_text.h"
#include "text/utf.h"

namespace caretaker::platform::macos {
namespace {

// Takes over what a bridge call copied out, whatever the call answered.
struct OwnedApplication {
  explicit OwnedApplication(const appkit::ApplicationRefs& refs)
      : pid(refs.processIdentifier),
        bundleIdentifier(CFRef<CFStringRef>::adopt(refs.bundleIdentifier)),
        localizedName(CFRef<CFStringRef>::adopt(refs.localizedName)) {}

  RunningApplication toApplication() const {
    return RunningApplication{static_cast<std::int32_t>(pid), toOptionalText(bundleIdentifier.get()),
                              toOptionalText(localizedName.get())};
  }

  pid_t pid;
  CFRef<CFStringRef> bundleIdentifier;
  CFRef<CFStringRef> localizedName;
};

}  // namespace

std::int64_t MacPasteboard::prepareForNewContentsCurrentHostOnly() {
  return static_cast<std::int64_t>(appkit::prepareGeneralPasteboardCurrentHostOnly());
}

bool MacPasteboard::setString(std::u16string_view text, std::string_view type) {
  const auto string = makeString(text);
  const auto typeName = makeStringFromUtf8(type);
  if (!string || !typeName) return false;
  return appkit::setGeneralPasteboardString(string.get(), typeName.get());
}

bool MacPasteboard::setData(std::string_view bytes, std::string_view type) {
  static const UInt8 kNoBytes[1] = {0};
  const auto data = CFRef<CFDataRef>::adopt(CFDataCreate(
      kCFAllocatorDefault, bytes.empty() ? kNoBytes : reinterpret_cast<const UInt8*>(bytes.data()),
      static_cast<CFIndex>(bytes.size())));
  const auto typeName = makeStringFromUtf8(type);
  if (!data || !typeName) return false;
  return appkit::setGeneralPasteboardData(data.get(), typeName.get());
}

std::optional<std::vector<std::string>> MacPasteboard::types() {
  const auto list = CFRef<CFArrayRef>::adopt(appkit::copyGeneralPasteboardTypes());
  if (!list) return std::nullopt;
  std::vector<std::string> names;
  const CFIndex count = CFArrayGetCount(list.get());
  for (CFIndex i = 0; i < count; ++i) {
    const CFTypeRef member = CFArrayGetValueAtIndex(list.get(), i);
    if (!member || CFGetTypeID(member) != CFStringGetTypeID()) continue;
    if (auto name = text::utf16ToUtf8(toText(static_cast<CFStringRef>(member)))) names.push_back(std::move(*name));
  }
  return names;
}

std::optional<std::u16string> MacPasteboard::stringForType(std::string_view type) {
  const auto typeName = makeStringFromUtf8(type);
  if (!typeName) return std::nullopt;
  const auto string = CFRef<CFStringRef>::adopt(appkit::copyGeneralPasteboardString(typeName.get()));
  return toOptionalText(string.get());
}

std::optional<RunningApplication> MacWorkspace::frontmostApplication() {
  appkit::ApplicationRefs refs;
  const bool found = appkit::copyFrontmostApplication(refs);
  const OwnedApplication application(refs);
  if (!found) return std::nullopt;
  return application.toApplication();
}

std::optional<RunningApplication> MacWorkspace::runningApplication(std::int32_t pid) {
  appkit::ApplicationRefs refs;
  const bool found = appkit::copyRunningApplication(static_cast<pid_t>(pid), refs);
  const OwnedApplication application(refs);
  if (!found) return std::nullopt;
  return application.toApplication();
}

std::int32_t MacProcessInfo::processIdentifier() { return static_cast<std::int32_t>(appkit::processIdentifier()); }

HelperIdentity MacProcessInfo::helperIdentity() {
  appkit::BundleRefs refs;
  appkit::copyMainBundle(refs);
  const auto bundleIdentifier = CFRef<CFStringRef>::adopt(refs.bundleIdentifier);
  const auto bundlePath = CFRef<CFStringRef>::adopt(refs.bundlePath);
  const auto executablePath = CFRef<CFStringRef>::adopt(refs.executablePath);
  HelperIdentity identity;
  identity.bundleIdentifier = toText(bundleIdentifier.get());
  identity.bundlePath = toText(bundlePath.get());
  identity.executablePath =
      executablePath ? toText(executablePath.get()) : text::utf8ToUtf16Lossy(argument0_);
  identity.processIdentifier = processIdentifier();
  return identity;
}

}  // namespace caretaker::platform::macos
