#pragma once

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/sim/sim_platform.h"

// A fake of the macOS platform functions the macOS backend calls (the
// CoreFoundation, accessibility, Quartz event, IOKit, Carbon and Mach
// functions, and the backend's own AppKit bridge), built on the simulated
// desktop: the scene's elements, pasteboard, events and HID state answer
// behind the C interface, so that the backend's own code runs unchanged on a
// machine without the frameworks. It keeps a ledger of every object it hands
// out, every retain and release, and every HID service and connection, and
// can make any one of the calls that may fail fail.
namespace caretaker::macos_fake {

struct Ledger {
  long created = 0;   // objects handed out with a reference of the caller's
  long retained = 0;  // CFRetain calls
  long released = 0;  // CFRelease calls, and references consumed by a call
  long live = 0;      // objects still holding a reference
  long servicesHeld = 0;
  long connectionsOpen = 0;
  long constantsUnbalanced = 0;  // shared constants whose count moved
  std::vector<std::string> faults;  // misuses: releasing too often, using a released or unknown object, ...

  // Nothing left over and nothing misused.
  bool balanced() const;
  nlohmann::json toJson() const;
};

// Which call fails: the n-th call (1-based) among those that may fail, counted
// from install(); 0 for none. A failing copy of an accessibility attribute
// answers an error, or, with `copySucceedsWithoutValue`, success with no value.
struct FaultPlan {
  long failCall = 0;
  bool copySucceedsWithoutValue = false;
};

// Puts a simulated desktop behind the platform functions, with a fresh
// ledger and the given fault plan. The desktop must outlive uninstall().
void install(platform::sim::SimPlatform& desktop, FaultPlan plan = {});
// Checks the shared constants and forgets the desktop; the ledger stays
// readable until the next install().
void uninstall();
const Ledger& ledger();
// Calls made so far that may fail (with or without a fault plan).
long fallibleCalls();
// Which of those calls were copies of an accessibility attribute, by their
// 1-based number: the ones a fault can also make succeed without a value.
const std::vector<long>& attributeCopyCalls();

struct FakeRun {
  std::string output;  // everything the run wrote to standard output
  Ledger ledger;
};

// Runs one command through the macOS backend with `desktop` behind the
// platform functions, from install() to uninstall().
FakeRun runCommand(platform::sim::SimPlatform& desktop, const std::vector<std::string>& arguments,
                   const std::function<std::string()>& readStandardInput, FaultPlan plan = {});

}  // namespace caretaker::macos_fake
