// The backend's AppKit bridge behind the fake: the general pasteboard, the
// workspace and the helper's identity are the simulated desktop's; objects
// describe themselves with the descriptions the desktop gave them.

#include "fake/fake_objects.h"
#include "platform/macos/appkit_bridge.h"
#include "text/utf.h"

namespace caretaker::platform::macos::appkit {
namespace {

using macos_fake::Kind;
using macos_fake::Object;
using macos_fake::world;

CFStringRef copyText(const std::optional<std::u16string>& text) {
  if (!text) return nullptr;
  return reinterpret_cast<CFStringRef>(world().makeString(*text, true));
}

std::optional<std::string> typeName(CFStringRef type, const char* function) {
  const Object* o = world().use(type, Kind::string, function);
  if (!o) return std::nullopt;
  return text::utf16ToUtf8(*o->text);
}

bool copyApplication(const std::optional<RunningApplication>& application, ApplicationRefs& out) {
  if (!application) return false;
  out.processIdentifier = application->pid;
  out.bundleIdentifier = copyText(application->bundleIdentifier);
  out.localizedName = copyText(application->localizedName);
  return true;
}

}  // namespace

CFIndex prepareGeneralPasteboardCurrentHostOnly() {
  auto* desktop = world().simulated("prepareGeneralPasteboardCurrentHostOnly");
  return desktop ? static_cast<CFIndex>(desktop->pasteboard().prepareForNewContentsCurrentHostOnly()) : 0;
}

bool setGeneralPasteboardString(CFStringRef string, CFStringRef type) {
  constexpr const char* kName = "setGeneralPasteboardString";
  const Object* s = world().use(string, Kind::string, kName);
  const auto name = typeName(type, kName);
  auto* desktop = world().simulated(kName);
  if (!s || !name || !desktop || world().fails()) return false;
  return desktop->pasteboard().setString(*s->text, *name);
}

bool setGeneralPasteboardData(CFDataRef data, CFStringRef type) {
  constexpr const char* kName = "setGeneralPasteboardData";
  const Object* d = world().use(data, Kind::data, kName);
  const auto name = typeName(type, kName);
  auto* desktop = world().simulated(kName);
  if (!d || !name || !desktop || world().fails()) return false;
  return desktop->pasteboard().setData(d->bytes, *name);
}

CFArrayRef copyGeneralPasteboardTypes() {
  auto* desktop = world().simulated("copyGeneralPasteboardTypes");
  if (!desktop || world().fails()) return nullptr;
  const auto types = desktop->pasteboard().types();
  if (!types) return nullptr;
  Object* list = world().create(Kind::array);
  for (const auto& type : *types) list->members.push_back(world().makeString(text::utf8ToUtf16Lossy(type), false));
  return reinterpret_cast<CFArrayRef>(list);
}

CFStringRef copyGeneralPasteboardString(CFStringRef type) {
  constexpr const char* kName = "copyGeneralPasteboardString";
  const auto name = typeName(type, kName);
  auto* desktop = world().simulated(kName);
  if (!name || !desktop || world().fails()) return nullptr;
  return copyText(desktop->pasteboard().stringForType(*name));
}

bool copyFrontmostApplication(ApplicationRefs& out) {
  auto* desktop = world().simulated("copyFrontmostApplication");
  if (!desktop || world().fails()) return false;
  return copyApplication(desktop->workspace().frontmostApplication(), out);
}

bool copyRunningApplication(pid_t pid, ApplicationRefs& out) {
  auto* desktop = world().simulated("copyRunningApplication");
  if (!desktop || world().fails()) return false;
  return copyApplication(desktop->workspace().runningApplication(pid), out);
}

void copyMainBundle(BundleRefs& out) {
  auto* desktop = world().simulated("copyMainBundle");
  if (!desktop || world().fails()) return;
  const HelperIdentity identity = desktop->process().helperIdentity();
  // A bundle without an identifier answers nil, not an empty string.
  if (!identity.bundleIdentifier.empty()) out.bundleIdentifier = copyText(identity.bundleIdentifier);
  out.bundlePath = copyText(identity.bundlePath);
  out.executablePath = copyText(identity.executablePath);
}

pid_t processIdentifier() {
  auto* desktop = world().simulated("processIdentifier");
  return desktop ? desktop->process().processIdentifier() : 0;
}

// Objects describe themselves as the simulated desktop's values do.
CFStringRef copyObjectDescription(CFTypeRef object) {
  const Object* o = world().use(object, "copyObjectDescription");
  if (!o || world().fails()) return nullptr;
  std::u16string text;
  switch (o->kind) {
    case Kind::string: text = *o->text; break;
    case Kind::element: text = u"<AXUIElement>"; break;
    default: text = o->description;
  }
  return copyText(text);
}

}  // namespace caretaker::platform::macos::appkit
