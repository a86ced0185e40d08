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

DBusConnection* connectPrivate(const std::string& address) {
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
  if (hello) {
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(connection, hello, limitMs, &error);
    dbus_message_unref(hello);
    const char* uniqueName = nullptr;
    if (reply && dbus_message_get_args(reply, &error, DBUS_TYPE_STRING, &uniqueName, DBUS_TYPE_INVALID)) {
      registered = dbus_bus_set_unique_name(connection, uniqueName);
    }
    if (reply) dbus_message_unref(reply);
  }
  dbus_error_free(&error);
  if (!registered) {
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
    return nullptr;
  }
  return connection;
}

}  // namespace

int callWaitMs() { return runDeadline().waitMs(); }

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

std::unique_ptr<DbusLink> DbusLink::open(const std::string& address) {
  if (address.empty()) return nullptr;
  DBusConnection* connection = connectPrivate(address);
  if (!connection) return nullptr;
  return std::unique_ptr<DbusLink>(new DbusLink(connection));
}

std::unique_ptr<DbusLink> DbusLink::openSession() {
  // libdbus would autolaunch a session bus when the address is unset; a
  // helper run must never start daemons, so only known addresses are used.
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) {
    return open(address);
  }
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    const std::string path = std::string(runtime) + "/bus";
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) return open("unix:path=" + path);
  }
  return nullptr;
}

DbusLink::~DbusLink() {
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
  if (isDead(target) || !dbus_connection_get_is_connected(connection_)) {
    unanswered_ = true;
    result.error = ax::kAXErrorCannotComplete;
    return result;
  }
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
  result.errorName = error.name ? error.name : DBUS_ERROR_FAILED;
  dbus_error_free(&error);
  result.error = errorCodeForDbusError(result.errorName);
  if (isTimeoutError(result.errorName)) {
    dead_.insert(target);
    unanswered_ = true;
  } else if (result.errorName == DBUS_ERROR_DISCONNECTED) {
    unanswered_ = true;
  }
  return result;
}

CallResult DbusLink::getProperty(const std::string& bus, const std::string& path, const char* interface,
                                 const char* property) {
  Message m = makeCall(bus, path, DBUS_INTERFACE_PROPERTIES, "Get");
  MessageWriter w(m.get());
  w.str(interface).str(property);
  if (!w.ok()) m.reset();
  return call(std::move(m));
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
