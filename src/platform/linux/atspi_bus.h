#pragma once

#include <dbus/dbus.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/atspi_message.h"
#include "vocabulary/value.h"

namespace caretaker::platform::linux_desktop {

// How long connecting to a bus (authentication and Hello) may take, at most
// (less when less is left of the run).
inline constexpr int kConnectTimeoutMs = 500;

// How long the next call may wait for its reply, in milliseconds: what is
// left of the run's time (run_deadline.h). A busy application is not a hung
// one: a GTK 4 window stops answering while it redraws, and a browser on a
// loaded machine for a few hundred milliseconds; each answer may take as
// long as the run can still afford. 0 when no time is left: the call is
// then not sent at all.
int callWaitMs();

// The error code for a D-Bus error name: a vanished application or object is
// a dead element, a missing method or interface an unsupported attribute, no
// reply in time a call that cannot complete.
ax::AXError errorCodeForDbusError(std::string_view errorName);

// Whether a D-Bus error means the peer did not answer in time.
bool isTimeoutError(std::string_view errorName);

// What makes two requests the same question: destination, object, interface,
// method and arguments. Empty for a request with arguments that are not of a
// basic type.
std::string requestKey(DBusMessage* request);

// The answer to one call: a reply, or an error code (and the D-Bus error name
// when the peer sent one).
struct CallResult {
  ax::AXError error = ax::kAXErrorSuccess;
  Message reply;
  std::string errorName;
  bool ok() const { return error == ax::kAXErrorSuccess && reply != nullptr; }
};

// One private connection to a message bus (the accessibility bus or the
// session bus). Every call waits at most callWaitMs(); once a bus name has
// failed to answer in time, every further call to it fails at once. Nothing
// is printed and a lost connection never ends the process.
class DbusLink {
 public:
  // Connects to `address` and registers with its bus daemon; null on failure.
  // `askFirst`, the run's first question on the bus, is sent right behind
  // the registration, and the same call made next takes its answer.
  static std::unique_ptr<DbusLink> open(const std::string& address, Message askFirst = {});
  // The session bus (DBUS_SESSION_BUS_ADDRESS, else $XDG_RUNTIME_DIR/bus);
  // null when there is none. Never autolaunches a bus.
  static std::unique_ptr<DbusLink> openSession(Message askFirst = {});
  ~DbusLink();
  DbusLink(const DbusLink&) = delete;
  DbusLink& operator=(const DbusLink&) = delete;

  // Sends `request` to its destination and waits for the reply. A null
  // request (invalid arguments) is kAXErrorIllegalArgument; with no time
  // left the request is not sent and the call cannot complete. When the same
  // question was asked ahead (prefetch), its answer is taken instead.
  CallResult call(Message request);
  // Sends every request before waiting for any answer, and answers them in
  // order: either all go out or none does (a peer that timed out before, no
  // time left), so a change made of several calls is never cut in half by
  // the run's time.
  std::vector<CallResult> callTogether(std::vector<Message> requests);
  // Sends `request` without waiting for the answer, for a call the run is
  // sure to make next among others: independent questions then wait for
  // their answers together instead of one after another. Nothing is sent to
  // a peer that timed out before, or with no time left.
  void prefetch(Message request);
  // Forgets what was asked ahead and not yet taken: asked before something
  // changed, its answer could be stale.
  void dropPrefetched();
  // Whether the bus name has timed out before (its calls fail at once).
  bool isDead(const std::string& busName) const { return dead_.count(busName) != 0; }
  // Whether a call went without an answer: it timed out, the run's time was
  // up before it could be sent, its peer had timed out before, or the
  // connection was gone.
  bool wentUnanswered() const { return unanswered_; }
  // The process id behind a bus name, asked of the bus daemon; cached.
  std::optional<std::int32_t> pidOf(const std::string& busName);
  // The Properties.Get request for a property, as getProperty sends it (to
  // ask it ahead with prefetch).
  static Message propertyRequest(const std::string& bus, const std::string& path, const char* interface,
                                 const char* property);
  // Reads a property (org.freedesktop.DBus.Properties.Get); the reply holds
  // the variant.
  CallResult getProperty(const std::string& bus, const std::string& path, const char* interface,
                         const char* property);
  // Round trips made so far (for measurements).
  int roundTrips() const { return roundTrips_; }

 private:
  explicit DbusLink(DBusConnection* connection) : connection_(connection) {}
  DBusPendingCall* takePrefetched(DBusMessage* request);
  CallResult await(DBusPendingCall* sent, const std::string& target);
  static void release(DBusPendingCall* pending);
  void settleFailure(CallResult& result, const std::string& errorName, const std::string& target);
  DBusConnection* connection_;
  std::set<std::string> dead_;
  std::map<std::string, std::int32_t> pids_;
  int roundTrips_ = 0;
  bool unanswered_ = false;
  std::map<std::string, DBusPendingCall*> prefetched_;  // by requestKey
};

}  // namespace caretaker::platform::linux_desktop
