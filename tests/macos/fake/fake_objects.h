#pragma once

// The fake's own bookkeeping, shared by the files that implement the
// platform functions. Not for the tests.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "fake/fake_platform.h"
#include "platform/keyboard_events.h"
#include "vocabulary/value.h"

namespace caretaker::macos_fake {

enum class Kind { string, attributedString, boolean, number, array, data, dictionary, element, axValue,
                  eventSource, event, other };

// One object handed out through the C interface. Objects are never freed
// while a desktop is installed, so that a dangling reference is caught as a
// misuse rather than read; their contents go when the last reference does.
struct Object {
  Kind kind = Kind::other;
  long references = 1;
  bool constant = false;        // shared for the whole process (the two booleans)
  std::u16string description;   // how the object describes itself, for kinds other than strings
  ax::SharedText text;          // string, attributed string
  bool exposesUnits = false;    // CFStringGetCharactersPtr hands out the buffer
  struct Object* plain = nullptr;  // attributed string: its string, made on first request
  bool boolean = false;
  double number = 0;
  std::vector<Object*> members;  // array: one reference each
  std::string bytes;             // data; a matching dictionary's class name
  ax::Element element;           // the simulated element
  float messagingTimeout = 0;    // element: seconds; 0 for the platform's default
  std::int32_t axValueType = 0;
  RangePayload range;
  bool rangeExtractable = false;
  std::unique_ptr<platform::EventSource> source;
  std::unique_ptr<platform::KeyEvent> event;
};

class World {
 public:
  platform::sim::SimPlatform* desktop = nullptr;
  Ledger ledger;
  FaultPlan plan;
  long fallible = 0;
  std::vector<long> copyCalls;
  const platform::WindowNumberAccessor* windowAccessor = nullptr;
  bool windowAccessorLooked = false;
  std::unordered_map<std::uint32_t, long> services;
  std::unordered_map<std::uint32_t, long> connections;

  // A new object with one reference, the caller's.
  Object* create(Kind kind);
  // An object from a reference handed in, or null (and a fault) when the
  // reference is null, not one of ours, already released, or of another kind.
  Object* use(const void* ref, const char* function);
  Object* use(const void* ref, Kind kind, const char* function);
  void retain(Object* object);
  void release(Object* object);
  // Counts a call that may fail; true when the fault plan makes this one fail.
  bool fails();
  // The same for a copy of an accessibility attribute.
  bool copyFails();
  void fault(const std::string& what);
  // The desktop, or a fault when none is installed (then every call fails).
  platform::sim::SimPlatform* simulated(const char* function);

  // Converts between the simulated desktop's values and objects.
  Object* fromValue(const ax::Value& value);
  ax::Value toValue(const Object& object) const;
  Object* makeString(std::u16string text, bool exposesUnits);

  void reset(FaultPlan next);
  void checkConstants();

 private:
  std::vector<std::unique_ptr<Object>> objects_;
  std::unordered_set<const void*> known_;
};

World& world();
// The type identifier of a kind: any distinct numbers will do.
unsigned long typeIdOf(Kind kind);
Object& constantTrue();
Object& constantFalse();

template <typename T>
T as(Object* object) {
  return reinterpret_cast<T>(object);
}

}  // namespace caretaker::macos_fake
