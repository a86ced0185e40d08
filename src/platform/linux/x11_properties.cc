#include "platform/linux/x11_properties.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>

#include <string_view>
#include <utility>

#include "platform/linux/clipboard_contents.h"

namespace caretaker::platform::linux_desktop::x11 {
namespace {

// Properties are read whole; no title or client list comes near this.
constexpr long kMaxPropertyLongs = 1 << 20;

struct RawProperty {
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  std::string bytes;                // format 8
  std::vector<unsigned long> longs;  // format 32 (Xlib hands them as longs)
};

std::optional<RawProperty> readProperty(X11Display& display, WindowId window, const char* name) {
  Display* dpy = display.get();
  Atom actualType = None;
  int actualFormat = 0;
  unsigned long items = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(dpy, window, atom(display, name), 0, kMaxPropertyLongs, False,
                                        AnyPropertyType, &actualType, &actualFormat, &items, &remaining, &data);
  if (status != Success || actualType == None) {
    if (data) XFree(data);
    return std::nullopt;
  }
  RawProperty property;
  property.type = actualType;
  property.format = actualFormat;
  property.items = items;
  if (data) {
    if (actualFormat == 8) {
      property.bytes.assign(reinterpret_cast<const char*>(data), items);
    } else if (actualFormat == 32) {
      const auto* longs = reinterpret_cast<const unsigned long*>(data);
      property.longs.assign(longs, longs + items);
    }
    XFree(data);
  }
  return property;
}

// A top-level client window: one that names its process, or one the window
// manager manages (ICCCM's WM_STATE), as for toolkits that set no
// _NET_WM_PID (Tk, older X toolkits).
bool isClientWindow(X11Display& display, WindowId window) {
  return windowPid(display, window).has_value() || readProperty(display, window, "WM_STATE").has_value();
}

std::vector<WindowId> children(X11Display& display, WindowId window) {
  Window root = 0;
  Window parent = 0;
  Window* list = nullptr;
  unsigned int count = 0;
  std::vector<WindowId> result;
  if (XQueryTree(display.get(), window, &root, &parent, &list, &count) && list) {
    result.assign(list, list + count);
  }
  if (list) XFree(list);
  return result;
}


}  // namespace

AtomId atom(X11Display& display, const char* name) {
  // The core protocol's own atoms have fixed numbers: no request for them.
  static constexpr std::pair<std::string_view, Atom> kPredefined[] = {
      {"WM_NAME", XA_WM_NAME}, {"WM_CLASS", XA_WM_CLASS}, {"STRING", XA_STRING},
      {"CARDINAL", XA_CARDINAL}, {"ATOM", XA_ATOM},       {"WINDOW", XA_WINDOW},
  };
  for (const auto& [predefined, number] : kPredefined) {
    if (predefined == name) return number;
  }
  return XInternAtom(display.get(), name, False);
}

void internAtoms(X11Display& display, std::initializer_list<const char*> names) {
  std::vector<char*> list;
  for (const char* name : names) list.push_back(const_cast<char*>(name));
  std::vector<Atom> atoms(list.size());
  XInternAtoms(display.get(), list.data(), static_cast<int>(list.size()), False, atoms.data());
}

WindowId rootWindow(X11Display& display) { return DefaultRootWindow(display.get()); }

std::optional<WindowId> parentOf(X11Display& display, WindowId window) {
  Window root = 0;
  Window parent = 0;
  Window* list = nullptr;
  unsigned int count = 0;
  const Status ok = XQueryTree(display.get(), window, &root, &parent, &list, &count);
  if (list) XFree(list);
  if (!ok || parent == 0 || window == root) return std::nullopt;
  return parent;
}

std::optional<std::vector<unsigned long>> cardinalList(X11Display& display, WindowId window, const char* property) {
  std::optional<RawProperty> raw = readProperty(display, window, property);
  if (!raw || raw->format != 32) return std::nullopt;
  return std::move(raw->longs);
}

std::optional<std::string> byteProperty(X11Display& display, WindowId window, const char* property) {
  std::optional<RawProperty> raw = readProperty(display, window, property);
  if (!raw || raw->format != 8) return std::nullopt;
  return std::move(raw->bytes);
}

std::optional<std::int32_t> windowPid(X11Display& display, WindowId window) {
  const auto pids = cardinalList(display, window, "_NET_WM_PID");
  if (!pids || pids->empty()) return std::nullopt;
  const auto pid = static_cast<std::int64_t>((*pids)[0] & 0xFFFFFFFFu);
  if (pid <= 0 || pid > 0x7FFFFFFF) return std::nullopt;
  return static_cast<std::int32_t>(pid);
}

std::optional<std::int32_t> windowProcess(X11Display& display, WindowId window) {
  if (const auto pid = windowPid(display, window)) return pid;
  // The server knows the process of a local client that names none itself.
  Display* dpy = display.get();
  int event = 0;
  int error = 0;
  if (!XResQueryExtension(dpy, &event, &error)) return std::nullopt;
  XResClientIdSpec spec{window, XRES_CLIENT_ID_PID_MASK};
  long count = 0;
  XResClientIdValue* ids = nullptr;
  if (XResQueryClientIds(dpy, 1, &spec, &count, &ids) != Success) return std::nullopt;
  std::optional<std::int32_t> pid;
  for (long i = 0; i < count && !pid; ++i) {
    const pid_t found = XResGetClientPid(&ids[i]);
    if (found > 0) pid = static_cast<std::int32_t>(found);
  }
  XResClientIdsDestroy(count, ids);
  return pid;
}

std::optional<std::string> windowTitle(X11Display& display, WindowId window) {
  if (auto name = byteProperty(display, window, "_NET_WM_NAME")) return name;
  // WM_NAME is Latin-1 (STRING) or compound text; XmbTextPropertyToTextList
  // would need a locale, so STRING is widened by hand and other encodings
  // are taken as they come (titles are ASCII in practice).
  std::optional<RawProperty> raw = readProperty(display, window, "WM_NAME");
  if (!raw || raw->format != 8) return std::nullopt;
  if (raw->type != XA_STRING) return std::move(raw->bytes);
  return utf8FromLatin1(raw->bytes);
}

std::optional<WindowClass> windowClass(X11Display& display, WindowId window) {
  const std::optional<std::string> bytes = byteProperty(display, window, "WM_CLASS");
  if (!bytes) return std::nullopt;
  // "instance\0Class\0"
  const std::size_t split = bytes->find('\0');
  if (split == std::string::npos) return std::nullopt;
  WindowClass names{bytes->substr(0, split), bytes->substr(split + 1)};
  if (const std::size_t end = names.className.find('\0'); end != std::string::npos) names.className.resize(end);
  return names;
}

std::optional<std::string> windowClassName(X11Display& display, WindowId window) {
  std::optional<WindowClass> names = windowClass(display, window);
  if (!names || names->className.empty()) return std::nullopt;
  return std::move(names->className);
}

std::vector<WindowId> clientWindows(X11Display& display) {
  const WindowId root = rootWindow(display);
  if (auto listed = cardinalList(display, root, "_NET_CLIENT_LIST")) return std::move(*listed);
  std::vector<WindowId> clients;
  for (const WindowId top : children(display, root)) {
    if (isClientWindow(display, top)) {
      clients.push_back(top);
      continue;
    }
    for (const WindowId inner : children(display, top)) {
      if (isClientWindow(display, inner)) clients.push_back(inner);
    }
  }
  return clients;
}

std::optional<WindowId> activeClientWindow(X11Display& display) {
  const WindowId root = rootWindow(display);
  // The server's input focus first: it is where key events go now. The
  // window manager's _NET_ACTIVE_WINDOW follows it only once the manager has
  // caught up, which takes seconds when it is busy (measured: a focus change
  // during typing went unnoticed for some thirty characters).
  Window focus = None;
  int revert = 0;
  XGetInputFocus(display.get(), &focus, &revert);
  if (focus != None && focus != PointerRoot) {
    // A bounded walk: trees are shallow, and a vanished window ends it.
    std::optional<WindowId> window = focus;
    for (int depth = 0; window && *window != root && depth < 64; ++depth) {
      if (isClientWindow(display, *window)) return window;
      window = parentOf(display, *window);
    }
  }
  // A window manager that died leaves its last _NET_ACTIVE_WINDOW behind:
  // a window that is no longer a client window is not taken at its word.
  if (const auto active = cardinalList(display, root, "_NET_ACTIVE_WINDOW"); active && !active->empty()) {
    if ((*active)[0] != None && isClientWindow(display, (*active)[0])) return (*active)[0];
  }
  return std::nullopt;
}

bool isViewable(X11Display& display, WindowId window) {
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display.get(), window, &attributes)) return false;
  return attributes.map_state == IsViewable;
}

}  // namespace caretaker::platform::linux_desktop::x11
