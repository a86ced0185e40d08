#include "platform/linux/atspi_bus.h"

#include <sys/stat.h>

#include <cstdlib>
#include <utility>

#include "platform/linux/run_deadline.h"
#include "platform/linux/socket_watchdog.h"

namespace caretaker::platform::linux_desktop {
namespace {

// D-Bus error name -> error code; any other error is kAXErrorFailure.
constexpr std::pair<std::string_view, ax::AXError> kErrorCodes[] = {
    {"org.freedesktop.DBus.Error.ServiceUnknown", ax::kAXErrorInvalidUIElement},
    {"org.freedesktop.DBus.Error.NameHasNoOwner", ax::kAXErrorInvalidUIElement},
    {"org.freedesktop.DBus.Error.UnknownObject", ax::kAXErrorInvalidUIElement},
    {"org.freedesktop.DBus.Error.UnknownMethod", ax::kAXErrorAttributeUnsupported},
    {"org.freedesktop.DBus.Error.UnknownInterface", ax::kAXErrorAttributeUnsupported},
    {"org.freedesktop.DBus.Error.UnknownProperty", ax::kAXErrorAttributeUnsupported},
    {"org.freedesktop.DBus.Error.PropertyReadOnly", ax::kAXErrorAttributeUnsupported},
    {"org.freedesktop.DBus.Error.InvalidArgs", ax::kAXErrorIllegalArgument},
    {"org.freedesktop.DBus.Error.NoReply", ax::kAXErrorCannotComplete},
    {"org.freedesktop.DBus.Error.Timeout", ax::kAXErrorCannotComplete},
    {"org.freedesktop.DBus.Error.TimedOut", ax::kAXErrorCannotComplete},
    {"org.freedesktop.DBus.Error.Disconnected", ax::kAXErrorCannotComplete},
    {"org.freedesktop.DBus.Error.NoMemory", ax::kAXErrorCannotComplete},
    {"org.freedesktop.DBus.Error.LimitsExceeded", ax::kAXErrorCannotComplete},
    {"org.freedesktop.DBus.Error.AccessDenied", ax::kAXErrorAPIDisabled},
};

constexpr std::string_view kTimeoutErrors[] = {
    "org.freedesktop.DBus.Error.NoReply",
    "org.freedesktop.DBus.Error.Timeout",
    "org.freedesktop.DBus.Error.TimedOut",
};

// Appends the request's arguments as text; false for an argument that is
// not of a basic type (such requests are never asked for ahead).
bool appendArguments(DBusMessageIter& iter, std::string& key) {
  for (int type = dbus_message_iter_get_arg_type(&iter); type != DBUS_TYPE_INVALID;
       dbus_message_iter_next(&iter), type = dbus_message_iter_get_arg_type(&iter)) {
    if (!dbus_type_is_basic(type) || type == DBUS_TYPE_UNIX_FD) return false;
    DBusBasicValue value{};
    dbus_message_iter_get_basic(&iter, &value);
    key += static_cast<char>(type);
    switch (type) {
      case DBUS_TYPE_STRING:
      case DBUS_TYPE_OBJECT_PATH:
      case DBUS_TYPE_SIGNATURE: key += value.str ? value.str : ""; break;
      case DBUS_TYPE_DOUBLE: key += std::to_string(value.dbl); break;
      default: key += std::to_string(value.u64); break;  // the integer types, zero-extended
    }
    key += '\0';
  }
  return true;
}

// Connects and registers with the bus daemon. `askFirst`, when given, goes
// out right behind the bus's Hello, so that the first question of the run
// does not wait for the registration's answer; its pending answer is left in
// `firstAnswer`.
DBusConnection* connectPrivate(const std::string& address, DBusMessage* askFirst, DBusPendingCall** firstAnswer) {
  DBusError error;
  dbus_error_init(&error);
  DBusConnection* connection = dbus_connection_open_private(address.c_str(), &error);
  dbus_error_free(&error);
  if (!connection) return nullptr;
  dbus_connection_set_exit_on_disconnect(connection, FALSE);
  // The bus's Hello by hand rather than dbus_bus_register, which waits for
  // the default 25 s: a bus daemon that does not answer must not hold the run.
  bool registered = false;
  int socket = -1;
  dbus_connection_get_socket(connection, &socket);
  const int limitMs = runDeadline().waitMs(kConnectTimeoutMs);
  SocketWatchdog watchdog(socket, std::chrono::milliseconds(limitMs));
  DBusMessage* hello = limitMs > 0 ? dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                                  "org.freedesktop.DBus", "Hello")
                                   : nullptr;
  DBusPendingCall* helloAnswer = nullptr;
  if (hello && dbus_connection_send_with_reply(connection, hello, &helloAnswer, limitMs) && helloAnswer) {
    // The daemon handles the connection's messages in order: Hello first.
    if (askFirst && !dbus_connection_send_with_reply(connection, askFirst, firstAnswer, callWaitMs())) {
      *firstAnswer = nullptr;
    }
    dbus_connection_flush(connection);
    dbus_pending_call_block(helloAnswer);
    DBusMessage* reply = dbus_pending_call_steal_reply(helloAnswer);
    const char* uniqueName = nullptr;
    if (reply && dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN &&
        dbus_message_get_args(reply, &error, DBUS_TYPE_STRING, &uniqueName, DBUS_TYPE_INVALID)) {
      registered = dbus_bus_set_unique_name(connection, uniqueName);
    }
    if (reply) dbus_message_unref(reply);
  }
  if (helloAnswer) dbus_pending_call_unref(helloAnswer);
  if (hello) dbus_message_unref(hello);
  dbus_error_free(&error);
  if (!registered) {
    if (firstAnswer && *firstAnswer) {
      dbus_pending_call_cancel(*firstAnswer);
      dbus_pending_call_unref(*firstAnswer);
      *firstAnswer = nullptr;
    }
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
    return nullptr;
  }
  return connection;
}

}  // namespace

int callWaitMs() { return runDeadline().waitMs(); }

std::string requestKey(DBusMessage* request) {
  std::string key;
  for (const char* part : {dbus_message_get_destination(request), dbus_message_get_path(request),
                           dbus_message_get_interface(request), dbus_message_get_member(request)}) {
    key += part ? part : "";
    key += '\n';
  }
  DBusMessageIter iter;
  if (dbus_message_iter_init(request, &iter) && !appendArguments(iter, key)) return {};
  return key;
}

ax::AXError errorCodeForDbusError(std::string_view errorName) {
  for (const auto& [name, code] : kErrorCodes) {
    if (name == errorName) return code;
  }
  return ax::kAXErrorFailure;
}

bool isTimeoutError(std::string_view errorName) {
  for (const auto name : kTimeoutErrors) {
    if (name == errorName) return true;
  }
  return false;
}

std::unique_ptr<DbusLink> DbusLink::open(const std::string& address, Message askFirst) {
  if (address.empty()) return nullptr;
  const std::string key = askFirst ? requestKey(askFirst.get()) : std::string();
  DBusPendingCall* firstAnswer = nullptr;
  DBusConnection* connection = connectPrivate(address, key.empty() ? nullptr : askFirst.get(), &firstAnswer);
  if (!connection) return nullptr;
  std::unique_ptr<DbusLink> link(new DbusLink(connection));
  // Taken by the same call made next, as an answer asked ahead.
  if (firstAnswer) {
    ++link->roundTrips_;
    link->prefetched_.emplace(key, firstAnswer);
  }
  return link;
}

std::unique_ptr<DbusLink> DbusLink::openSession(Message askFirst) {
  // libdbus would autolaunch a session bus when the address is unset; a
  // helper run must never start daemons, so only known addresses are used.
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) {
    return open(address, std::move(askFirst));
  }
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    const std::string path = std::string(runtime) + "/bus";
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) return open("unix:path=" + path, std::move(askFirst));
  }
  return nullptr;
}

DbusLink::~DbusLink() {
  dropPrefetched();
  dbus_connection_close(connection_);
  dbus_connection_unref(connection_);
}

CallResult DbusLink::call(Message request) {
  CallResult result;
  if (!request) {
    result.error = ax::kAXErrorIllegalArgument;
    return result;
  }
  const char* destination = dbus_message_get_destination(request.get());
  const std::string target = destination ? destination : "";
  DBusPendingCall* sent = takePrefetched(request.get());
  if (isDead(target) || !dbus_connection_get_is_connected(connection_)) {
    if (sent) release(sent);
    unanswered_ = true;
    result.error = ax::kAXErrorCannotComplete;
    return result;
  }
  // Asked for ahead: its wait was set when it was sent.
  if (sent) return await(sent, target);
  const int waitMs = callWaitMs();
  if (waitMs <= 0) {
    unanswered_ = true;
    result.error = ax::kAXErrorCannotComplete;
    return result;
  }
  DBusError error;
  dbus_error_init(&error);
  ++roundTrips_;
  DBusMessage* reply = dbus_connection_send_with_reply_and_block(connection_, request.get(), waitMs, &error);
  if (reply) {
    result.reply.reset(reply);
    return result;
  }
  settleFailure(result, error.name ? error.name : DBUS_ERROR_FAILED, target);
  dbus_error_free(&error);
  return result;
}

CallResult DbusLink::await(DBusPendingCall* sent, const std::string& target) {
  CallResult result;
  dbus_pending_call_block(sent);
  DBusMessage* reply = dbus_pending_call_steal_reply(sent);
  dbus_pending_call_unref(sent);
  if (reply && dbus_message_get_type(reply) != DBUS_MESSAGE_TYPE_ERROR) {
    result.reply.reset(reply);
    return result;
  }
  const char* name = reply ? dbus_message_get_error_name(reply) : nullptr;
  settleFailure(result, name ? name : DBUS_ERROR_NO_REPLY, target);
  if (reply) dbus_message_unref(reply);
  return result;
}

std::vector<CallResult> DbusLink::callTogether(std::vector<Message> requests) {
  std::vector<CallResult> results(requests.size());
  const auto failAll = [&](ax::AXError error) {
    for (CallResult& r : results) r.error = error;
    return std::move(results);
  };
  for (const Message& m : requests) {
    if (!m) return failAll(ax::kAXErrorIllegalArgument);
    const char* destination = dbus_message_get_destination(m.get());
    if (isDead(destination ? destination : "")) {
      unanswered_ = true;
      return failAll(ax::kAXErrorCannotComplete);
    }
  }
  const int waitMs = callWaitMs();
  if (waitMs <= 0 || !dbus_connection_get_is_connected(connection_)) {
    unanswered_ = true;
    return failAll(ax::kAXErrorCannotComplete);
  }
  std::vector<DBusPendingCall*> sent;
  for (const Message& m : requests) {
    DBusPendingCall* pending = nullptr;
    // Queued in order; a failure here is out of memory, and what was queued
    // before it still goes out.
    if (!dbus_connection_send_with_reply(connection_, m.get(), &pending, waitMs) || !pending) break;
    ++roundTrips_;
    sent.push_back(pending);
  }
  dbus_connection_flush(connection_);
  for (std::size_t i = 0; i < results.size(); ++i) {
    if (i >= sent.size()) {
      results[i].error = ax::kAXErrorFailure;
      continue;
    }
    const char* destination = dbus_message_get_destination(requests[i].get());
    results[i] = await(sent[i], destination ? destination : "");
  }
  return results;
}

void DbusLink::settleFailure(CallResult& result, const std::string& errorName, const std::string& target) {
  result.errorName = errorName;
  result.error = errorCodeForDbusError(result.errorName);
  if (isTimeoutError(result.errorName)) {
    dead_.insert(target);
    unanswered_ = true;
  } else if (result.errorName == DBUS_ERROR_DISCONNECTED) {
    unanswered_ = true;
  }
}

void DbusLink::prefetch(Message request) {
  if (!request) return;
  const std::string key = requestKey(request.get());
  if (key.empty() || prefetched_.count(key)) return;
  const char* destination = dbus_message_get_destination(request.get());
  if (isDead(destination ? destination : "") || !dbus_connection_get_is_connected(connection_)) return;
  const int waitMs = callWaitMs();
  if (waitMs <= 0) return;
  DBusPendingCall* pending = nullptr;
  if (!dbus_connection_send_with_reply(connection_, request.get(), &pending, waitMs) || !pending) return;
  ++roundTrips_;
  prefetched_.emplace(key, pending);
}

void DbusLink::dropPrefetched() {
  for (auto& [key, pending] : prefetched_) release(pending);
  prefetched_.clear();
}

DBusPendingCall* DbusLink::takePrefetched(DBusMessage* request) {
  if (prefetched_.empty()) return nullptr;
  const auto it = prefetched_.find(requestKey(request));
  if (it == prefetched_.end()) return nullptr;
  DBusPendingCall* pending = it->second;
  prefetched_.erase(it);
  return pending;
}

void DbusLink::release(DBusPendingCall* pending) {
  // A reply that comes later is dropped by the connection.
  dbus_pending_call_cancel(pending);
  dbus_pending_call_unref(pending);
}

Message DbusLink::propertyRequest(const std::string& bus, const std::string& path, const char* interface,
                                  const char* property) {
  Message m = makeCall(bus, path, DBUS_INTERFACE_PROPERTIES, "Get");
  MessageWriter w(m.get());
  w.str(interface).str(property);
  if (!w.ok()) m.reset();
  return m;
}

CallResult DbusLink::getProperty(const std::string& bus, const std::string& path, const char* interface,
                                 const char* property) {
  return call(propertyRequest(bus, path, interface, property));
}

std::optional<std::int32_t> DbusLink::pidOf(const std::string& busName) {
  if (const auto it = pids_.find(busName); it != pids_.end()) return it->second;
  Message m = makeCall(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "GetConnectionUnixProcessID");
  MessageWriter w(m.get());
  w.str(busName);
  if (!w.ok()) return std::nullopt;
  CallResult r = call(std::move(m));
  if (!r.ok()) return std::nullopt;
  const auto pid = MessageReader(r.reply.get()).u32();
  if (!pid) return std::nullopt;
  pids_[busName] = static_cast<std::int32_t>(*pid);
  return static_cast<std::int32_t>(*pid);
}

}  // namespace caretaker::platform::linux_desktop
