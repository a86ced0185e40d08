// CoreFoundation behind the fake: reference counting with a ledger, type
// identifiers, strings, booleans, numbers, arrays, attributed strings and
// data.

#include <cstring>

#include "fake/fake_objects.h"
#include "platform/macos/sdk/core_foundation.h"
#include "text/utf.h"

using caretaker::macos_fake::Kind;
using caretaker::macos_fake::Object;
using caretaker::macos_fake::world;

namespace caretaker::macos_fake {

unsigned long typeIdOf(Kind kind) { return 100 + static_cast<unsigned long>(kind); }

}  // namespace caretaker::macos_fake

using caretaker::macos_fake::typeIdOf;

extern "C" {

const CFAllocatorRef kCFAllocatorDefault = nullptr;
const CFBooleanRef kCFBooleanTrue = reinterpret_cast<CFBooleanRef>(&caretaker::macos_fake::constantTrue());
const CFBooleanRef kCFBooleanFalse = reinterpret_cast<CFBooleanRef>(&caretaker::macos_fake::constantFalse());

CFTypeRef CFRetain(CFTypeRef cf) {
  if (Object* o = world().use(cf, "CFRetain")) world().retain(o);
  return cf;
}

void CFRelease(CFTypeRef cf) {
  if (Object* o = world().use(cf, "CFRelease")) world().release(o);
}

CFTypeID CFGetTypeID(CFTypeRef cf) {
  const Object* o = world().use(cf, "CFGetTypeID");
  return o ? typeIdOf(o->kind) : 0;
}

CFTypeID CFStringGetTypeID(void) { return typeIdOf(Kind::string); }

CFStringRef CFStringCreateWithCharacters(CFAllocatorRef, const UniChar* chars, CFIndex numChars) {
  if (numChars < 0 || (numChars > 0 && !chars)) {
    world().fault("CFStringCreateWithCharacters: bad characters");
    return nullptr;
  }
  if (world().fails()) return nullptr;
  std::u16string text(static_cast<std::size_t>(numChars), u'\0');
  for (CFIndex i = 0; i < numChars; ++i) text[static_cast<std::size_t>(i)] = static_cast<char16_t>(chars[i]);
  return reinterpret_cast<CFStringRef>(world().makeString(std::move(text), true));
}

CFStringRef CFStringCreateWithBytes(CFAllocatorRef, const UInt8* bytes, CFIndex numBytes,
                                    CFStringEncoding encoding, Boolean isExternalRepresentation) {
  if (numBytes < 0 || (numBytes > 0 && !bytes) || encoding != kCFStringEncodingUTF8 || isExternalRepresentation) {
    world().fault("CFStringCreateWithBytes: unexpected arguments");
    return nullptr;
  }
  if (world().fails()) return nullptr;
  auto text = caretaker::text::utf8ToUtf16(
      std::string_view(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(numBytes)));
  if (!text) return nullptr;
  return reinterpret_cast<CFStringRef>(world().makeString(std::move(*text), false));
}

CFIndex CFStringGetLength(CFStringRef theString) {
  const Object* o = world().use(theString, Kind::string, "CFStringGetLength");
  return o ? static_cast<CFIndex>(o->text->size()) : 0;
}

void CFStringGetCharacters(CFStringRef theString, CFRange range, UniChar* buffer) {
  const Object* o = world().use(theString, Kind::string, "CFStringGetCharacters");
  if (!o) return;
  const auto size = static_cast<CFIndex>(o->text->size());
  if (range.location < 0 || range.length < 0 || range.location > size || range.length > size - range.location ||
      (range.length > 0 && !buffer)) {
    world().fault("CFStringGetCharacters: range outside the string");
    return;
  }
  for (CFIndex i = 0; i < range.length; ++i) buffer[i] = (*o->text)[static_cast<std::size_t>(range.location + i)];
}

const UniChar* CFStringGetCharactersPtr(CFStringRef theString) {
  const Object* o = world().use(theString, Kind::string, "CFStringGetCharactersPtr");
  if (!o || !o->exposesUnits || o->text->empty()) return nullptr;
  return reinterpret_cast<const UniChar*>(o->text->data());
}

CFTypeID CFBooleanGetTypeID(void) { return typeIdOf(Kind::boolean); }

Boolean CFBooleanGetValue(CFBooleanRef boolean) {
  const Object* o = world().use(boolean, Kind::boolean, "CFBooleanGetValue");
  return o && o->boolean;
}

CFTypeID CFNumberGetTypeID(void) { return typeIdOf(Kind::number); }

Boolean CFNumberGetValue(CFNumberRef number, CFNumberType theType, void* valuePtr) {
  const Object* o = world().use(number, Kind::number, "CFNumberGetValue");
  if (!o) return false;
  if (theType != kCFNumberDoubleType || !valuePtr) {
    world().fault("CFNumberGetValue: unexpected arguments");
    return false;
  }
  std::memcpy(valuePtr, &o->number, sizeof o->number);
  return true;
}

CFTypeID CFArrayGetTypeID(void) { return typeIdOf(Kind::array); }

CFIndex CFArrayGetCount(CFArrayRef theArray) {
  const Object* o = world().use(theArray, Kind::array, "CFArrayGetCount");
  return o ? static_cast<CFIndex>(o->members.size()) : 0;
}

const void* CFArrayGetValueAtIndex(CFArrayRef theArray, CFIndex idx) {
  const Object* o = world().use(theArray, Kind::array, "CFArrayGetValueAtIndex");
  if (!o) return nullptr;
  if (idx < 0 || idx >= static_cast<CFIndex>(o->members.size())) {
    world().fault("CFArrayGetValueAtIndex: index outside the array");
    return nullptr;
  }
  return o->members[static_cast<std::size_t>(idx)];
}

CFTypeID CFAttributedStringGetTypeID(void) { return typeIdOf(Kind::attributedString); }

CFStringRef CFAttributedStringGetString(CFAttributedStringRef aStr) {
  Object* o = world().use(aStr, Kind::attributedString, "CFAttributedStringGetString");
  if (!o) return nullptr;
  // The string belongs to the attributed string and goes with it.
  if (!o->plain) o->plain = world().makeString(*o->text, true);
  return reinterpret_cast<CFStringRef>(o->plain);
}

CFDataRef CFDataCreate(CFAllocatorRef, const UInt8* bytes, CFIndex length) {
  if (length < 0 || (length > 0 && !bytes)) {
    world().fault("CFDataCreate: bad bytes");
    return nullptr;
  }
  if (world().fails()) return nullptr;
  Object* o = world().create(Kind::data);
  o->bytes.assign(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
  return reinterpret_cast<CFDataRef>(o);
}

}  // extern "C"
