#include "platform/linux/wayland_libraries.h"

#include <dlfcn.h>
#include <wayland-client-core.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdarg>
#include <cstring>
#include <mutex>

namespace caretaker::platform::linux_desktop {
namespace {

// The functions the helper calls, by library; null until loaded.
struct WaylandClient {
  decltype(&::wl_display_connect) display_connect = nullptr;
  decltype(&::wl_display_disconnect) display_disconnect = nullptr;
  decltype(&::wl_display_get_fd) display_get_fd = nullptr;
  decltype(&::wl_display_flush) display_flush = nullptr;
  decltype(&::wl_display_prepare_read) display_prepare_read = nullptr;
  decltype(&::wl_display_read_events) display_read_events = nullptr;
  decltype(&::wl_display_cancel_read) display_cancel_read = nullptr;
  decltype(&::wl_display_dispatch_pending) display_dispatch_pending = nullptr;
  decltype(&::wl_log_set_handler_client) log_set_handler_client = nullptr;
  decltype(&::wl_proxy_add_listener) proxy_add_listener = nullptr;
  decltype(&::wl_proxy_destroy) proxy_destroy = nullptr;
  decltype(&::wl_proxy_get_version) proxy_get_version = nullptr;
  decltype(&::wl_proxy_get_class) proxy_get_class = nullptr;
  decltype(&::wl_proxy_marshal_array_flags) proxy_marshal_array_flags = nullptr;
};

struct Xkbcommon {
  decltype(&::xkb_context_new) context_new = nullptr;
  decltype(&::xkb_context_unref) context_unref = nullptr;
  decltype(&::xkb_context_set_log_fn) context_set_log_fn = nullptr;
  decltype(&::xkb_context_set_log_level) context_set_log_level = nullptr;
  decltype(&::xkb_context_include_path_append_default) context_include_path_append_default = nullptr;
  decltype(&::xkb_keymap_new_from_names) keymap_new_from_names = nullptr;
  decltype(&::xkb_keymap_new_from_string) keymap_new_from_string = nullptr;
  decltype(&::xkb_keymap_get_as_string) keymap_get_as_string = nullptr;
  decltype(&::xkb_keymap_unref) keymap_unref = nullptr;
  decltype(&::xkb_keymap_min_keycode) keymap_min_keycode = nullptr;
  decltype(&::xkb_keymap_max_keycode) keymap_max_keycode = nullptr;
  decltype(&::xkb_keymap_num_layouts_for_key) keymap_num_layouts_for_key = nullptr;
  decltype(&::xkb_keymap_num_levels_for_key) keymap_num_levels_for_key = nullptr;
  decltype(&::xkb_keymap_key_get_syms_by_level) keymap_key_get_syms_by_level = nullptr;
  decltype(&::xkb_keymap_key_get_name) keymap_key_get_name = nullptr;
  decltype(&::xkb_keymap_key_by_name) keymap_key_by_name = nullptr;
  decltype(&::xkb_keysym_get_name) keysym_get_name = nullptr;
  decltype(&::xkb_state_new) state_new = nullptr;
  decltype(&::xkb_state_unref) state_unref = nullptr;
  decltype(&::xkb_state_update_key) state_update_key = nullptr;
  decltype(&::xkb_state_serialize_mods) state_serialize_mods = nullptr;
  decltype(&::xkb_state_serialize_layout) state_serialize_layout = nullptr;
};

template <class F>
bool resolve(void* library, const char* name, F& slot) {
  slot = reinterpret_cast<F>(dlsym(library, name));
  return slot != nullptr;
}

// Both tables are filled once, completely or not at all: a library missing
// one function counts as missing.
WaylandClient& waylandClient() {
  static WaylandClient table;
  return table;
}
Xkbcommon& xkbcommon() {
  static Xkbcommon table;
  return table;
}

// A library's own handle stays open for the rest of the process.
void* openLibrary(const char* name) { return dlopen(name, RTLD_NOW | RTLD_LOCAL); }

}  // namespace

bool loadWaylandClient() {
  static std::once_flag once;
  static bool loaded = false;
  std::call_once(once, [] {
    void* lib = openLibrary("libwayland-client.so.0");
    if (!lib) return;
    WaylandClient t;
    const bool all = resolve(lib, "wl_display_connect", t.display_connect) &&
                     resolve(lib, "wl_display_disconnect", t.display_disconnect) &&
                     resolve(lib, "wl_display_get_fd", t.display_get_fd) &&
                     resolve(lib, "wl_display_flush", t.display_flush) &&
                     resolve(lib, "wl_display_prepare_read", t.display_prepare_read) &&
                     resolve(lib, "wl_display_read_events", t.display_read_events) &&
                     resolve(lib, "wl_display_cancel_read", t.display_cancel_read) &&
                     resolve(lib, "wl_display_dispatch_pending", t.display_dispatch_pending) &&
                     resolve(lib, "wl_log_set_handler_client", t.log_set_handler_client) &&
                     resolve(lib, "wl_proxy_add_listener", t.proxy_add_listener) &&
                     resolve(lib, "wl_proxy_destroy", t.proxy_destroy) &&
                     resolve(lib, "wl_proxy_get_version", t.proxy_get_version) &&
                     resolve(lib, "wl_proxy_get_class", t.proxy_get_class) &&
                     resolve(lib, "wl_proxy_marshal_array_flags", t.proxy_marshal_array_flags);
    if (!all) return;
    waylandClient() = t;
    loaded = true;
  });
  return loaded;
}

bool loadXkbcommon() {
  static std::once_flag once;
  static bool loaded = false;
  std::call_once(once, [] {
    void* lib = openLibrary("libxkbcommon.so.0");
    if (!lib) return;
    Xkbcommon t;
    const bool all = resolve(lib, "xkb_context_new", t.context_new) &&
                     resolve(lib, "xkb_context_unref", t.context_unref) &&
                     resolve(lib, "xkb_context_set_log_fn", t.context_set_log_fn) &&
                     resolve(lib, "xkb_context_set_log_level", t.context_set_log_level) &&
                     resolve(lib, "xkb_context_include_path_append_default", t.context_include_path_append_default) &&
                     resolve(lib, "xkb_keymap_new_from_names", t.keymap_new_from_names) &&
                     resolve(lib, "xkb_keymap_new_from_string", t.keymap_new_from_string) &&
                     resolve(lib, "xkb_keymap_get_as_string", t.keymap_get_as_string) &&
                     resolve(lib, "xkb_keymap_unref", t.keymap_unref) &&
                     resolve(lib, "xkb_keymap_min_keycode", t.keymap_min_keycode) &&
                     resolve(lib, "xkb_keymap_max_keycode", t.keymap_max_keycode) &&
                     resolve(lib, "xkb_keymap_num_layouts_for_key", t.keymap_num_layouts_for_key) &&
                     resolve(lib, "xkb_keymap_num_levels_for_key", t.keymap_num_levels_for_key) &&
                     resolve(lib, "xkb_keymap_key_get_syms_by_level", t.keymap_key_get_syms_by_level) &&
                     resolve(lib, "xkb_keymap_key_get_name", t.keymap_key_get_name) &&
                     resolve(lib, "xkb_keymap_key_by_name", t.keymap_key_by_name) &&
                     resolve(lib, "xkb_keysym_get_name", t.keysym_get_name) &&
                     resolve(lib, "xkb_state_new", t.state_new) &&
                     resolve(lib, "xkb_state_unref", t.state_unref) &&
                     resolve(lib, "xkb_state_update_key", t.state_update_key) &&
                     resolve(lib, "xkb_state_serialize_mods", t.state_serialize_mods) &&
                     resolve(lib, "xkb_state_serialize_layout", t.state_serialize_layout);
    if (!all) return;
    xkbcommon() = t;
    loaded = true;
  });
  return loaded;
}

namespace {

// The interface a proxy was made with: libwayland keeps it first in the
// proxy (its wl_object), and names it through wl_proxy_get_class; the name
// is checked before the table is trusted.
const wl_interface* interfaceOf(wl_proxy* proxy) {
  const wl_interface* interface = *reinterpret_cast<const wl_interface* const*>(proxy);
  const char* name = waylandClient().proxy_get_class(proxy);
  if (!interface || !name || !interface->name || std::strcmp(interface->name, name) != 0) return nullptr;
  return interface;
}

// At most this many arguments in one message (libwayland's own limit).
constexpr int kMaxArguments = 20;

}  // namespace
}  // namespace caretaker::platform::linux_desktop

using caretaker::platform::linux_desktop::waylandClient;
using caretaker::platform::linux_desktop::xkbcommon;

extern "C" {

wl_display* wl_display_connect(const char* name) {
  auto f = waylandClient().display_connect;
  return f ? f(name) : nullptr;
}
void wl_display_disconnect(wl_display* display) {
  if (auto f = waylandClient().display_disconnect) f(display);
}
int wl_display_get_fd(wl_display* display) {
  auto f = waylandClient().display_get_fd;
  return f ? f(display) : -1;
}
int wl_display_flush(wl_display* display) {
  auto f = waylandClient().display_flush;
  return f ? f(display) : -1;
}
int wl_display_prepare_read(wl_display* display) {
  auto f = waylandClient().display_prepare_read;
  return f ? f(display) : -1;
}
int wl_display_read_events(wl_display* display) {
  auto f = waylandClient().display_read_events;
  return f ? f(display) : -1;
}
void wl_display_cancel_read(wl_display* display) {
  if (auto f = waylandClient().display_cancel_read) f(display);
}
int wl_display_dispatch_pending(wl_display* display) {
  auto f = waylandClient().display_dispatch_pending;
  return f ? f(display) : -1;
}
void wl_log_set_handler_client(wl_log_func_t handler) {
  if (auto f = waylandClient().log_set_handler_client) f(handler);
}
int wl_proxy_add_listener(wl_proxy* proxy, void (**implementation)(void), void* data) {
  auto f = waylandClient().proxy_add_listener;
  return f ? f(proxy, implementation, data) : -1;
}
void wl_proxy_destroy(wl_proxy* proxy) {
  if (auto f = waylandClient().proxy_destroy) f(proxy);
}
uint32_t wl_proxy_get_version(wl_proxy* proxy) {
  auto f = waylandClient().proxy_get_version;
  return f ? f(proxy) : 0;
}

// The protocol headers' request functions pass their arguments as a
// variable list; the library's array form takes them after reading the
// request's signature, as libwayland itself does.
wl_proxy* wl_proxy_marshal_flags(wl_proxy* proxy, uint32_t opcode, const wl_interface* interface, uint32_t version,
                                 uint32_t flags, ...) {
  auto marshal = waylandClient().proxy_marshal_array_flags;
  if (!marshal || !proxy) return nullptr;
  const wl_interface* own = caretaker::platform::linux_desktop::interfaceOf(proxy);
  if (!own || opcode >= static_cast<uint32_t>(own->method_count)) return nullptr;
  wl_argument arguments[caretaker::platform::linux_desktop::kMaxArguments] = {};
  int count = 0;
  va_list list;
  va_start(list, flags);
  for (const char* s = own->methods[opcode].signature; *s; ++s) {
    if (count >= caretaker::platform::linux_desktop::kMaxArguments) break;
    switch (*s) {
      case 'i': arguments[count++].i = va_arg(list, int32_t); break;
      case 'u': arguments[count++].u = va_arg(list, uint32_t); break;
      case 'f': arguments[count++].f = va_arg(list, wl_fixed_t); break;
      case 's': arguments[count++].s = va_arg(list, const char*); break;
      case 'o': arguments[count++].o = va_arg(list, wl_object*); break;
      case 'n': arguments[count++].o = va_arg(list, wl_object*); break;
      case 'a': arguments[count++].a = va_arg(list, wl_array*); break;
      case 'h': arguments[count++].h = va_arg(list, int32_t); break;
      default: break;  // '?' (nullable) and the version digits
    }
  }
  va_end(list);
  return marshal(proxy, opcode, interface, version, flags, arguments);
}

xkb_context* xkb_context_new(enum xkb_context_flags flags) {
  auto f = xkbcommon().context_new;
  return f ? f(flags) : nullptr;
}
void xkb_context_unref(xkb_context* context) {
  if (auto f = xkbcommon().context_unref) f(context);
}
void xkb_context_set_log_fn(xkb_context* context,
                            void (*log_fn)(xkb_context*, enum xkb_log_level, const char*, va_list)) {
  if (auto f = xkbcommon().context_set_log_fn) f(context, log_fn);
}
void xkb_context_set_log_level(xkb_context* context, enum xkb_log_level level) {
  if (auto f = xkbcommon().context_set_log_level) f(context, level);
}
int xkb_context_include_path_append_default(xkb_context* context) {
  auto f = xkbcommon().context_include_path_append_default;
  return f ? f(context) : 0;
}
xkb_keymap* xkb_keymap_new_from_names(xkb_context* context, const xkb_rule_names* names,
                                      enum xkb_keymap_compile_flags flags) {
  auto f = xkbcommon().keymap_new_from_names;
  return f ? f(context, names, flags) : nullptr;
}
xkb_keymap* xkb_keymap_new_from_string(xkb_context* context, const char* string, enum xkb_keymap_format format,
                                       enum xkb_keymap_compile_flags flags) {
  auto f = xkbcommon().keymap_new_from_string;
  return f ? f(context, string, format, flags) : nullptr;
}
char* xkb_keymap_get_as_string(xkb_keymap* keymap, enum xkb_keymap_format format) {
  auto f = xkbcommon().keymap_get_as_string;
  return f ? f(keymap, format) : nullptr;
}
void xkb_keymap_unref(xkb_keymap* keymap) {
  if (auto f = xkbcommon().keymap_unref) f(keymap);
}
xkb_keycode_t xkb_keymap_min_keycode(xkb_keymap* keymap) {
  auto f = xkbcommon().keymap_min_keycode;
  return f ? f(keymap) : XKB_KEYCODE_INVALID;
}
xkb_keycode_t xkb_keymap_max_keycode(xkb_keymap* keymap) {
  auto f = xkbcommon().keymap_max_keycode;
  return f ? f(keymap) : 0;
}
xkb_layout_index_t xkb_keymap_num_layouts_for_key(xkb_keymap* keymap, xkb_keycode_t key) {
  auto f = xkbcommon().keymap_num_layouts_for_key;
  return f ? f(keymap, key) : 0;
}
xkb_level_index_t xkb_keymap_num_levels_for_key(xkb_keymap* keymap, xkb_keycode_t key, xkb_layout_index_t layout) {
  auto f = xkbcommon().keymap_num_levels_for_key;
  return f ? f(keymap, key, layout) : 0;
}
int xkb_keymap_key_get_syms_by_level(xkb_keymap* keymap, xkb_keycode_t key, xkb_layout_index_t layout,
                                     xkb_level_index_t level, const xkb_keysym_t** syms_out) {
  auto f = xkbcommon().keymap_key_get_syms_by_level;
  return f ? f(keymap, key, layout, level, syms_out) : 0;
}
const char* xkb_keymap_key_get_name(xkb_keymap* keymap, xkb_keycode_t key) {
  auto f = xkbcommon().keymap_key_get_name;
  return f ? f(keymap, key) : nullptr;
}
xkb_keycode_t xkb_keymap_key_by_name(xkb_keymap* keymap, const char* name) {
  auto f = xkbcommon().keymap_key_by_name;
  return f ? f(keymap, name) : XKB_KEYCODE_INVALID;
}
int xkb_keysym_get_name(xkb_keysym_t keysym, char* buffer, size_t size) {
  auto f = xkbcommon().keysym_get_name;
  return f ? f(keysym, buffer, size) : -1;
}
xkb_state* xkb_state_new(xkb_keymap* keymap) {
  auto f = xkbcommon().state_new;
  return f ? f(keymap) : nullptr;
}
void xkb_state_unref(xkb_state* state) {
  if (auto f = xkbcommon().state_unref) f(state);
}
enum xkb_state_component xkb_state_update_key(xkb_state* state, xkb_keycode_t key, enum xkb_key_direction direction) {
  auto f = xkbcommon().state_update_key;
  return f ? f(state, key, direction) : static_cast<enum xkb_state_component>(0);
}
xkb_mod_mask_t xkb_state_serialize_mods(xkb_state* state, enum xkb_state_component components) {
  auto f = xkbcommon().state_serialize_mods;
  return f ? f(state, components) : 0;
}
xkb_layout_index_t xkb_state_serialize_layout(xkb_state* state, enum xkb_state_component components) {
  auto f = xkbcommon().state_serialize_layout;
  return f ? f(state, components) : 0;
}

}  // extern "C"
