/* The test session's keyboard. A headless compositor's seat has no
 * keyboard, and GTK takes a window's activation away when the seat loses
 * its last one: this tool keeps one virtual keyboard (US layout) on the
 * seat for the session's life and presses keys on request, one command a
 * line on standard input:
 *
 *   down KEYSYM | up KEYSYM | tap KEYSYM      (keysym names: Return, Shift_L, a)
 *
 * It prints "ready" once the keyboard exists and "ok" (or "error ...")
 * after each command, when the compositor has handled it. A test tool: the
 * helper never uses it. */
#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include "virtual-keyboard-unstable-v1-client-protocol.h"

static struct wl_seat *seat;
static struct zwp_virtual_keyboard_manager_v1 *manager;

static void global(void *data, struct wl_registry *registry, uint32_t name, const char *interface, uint32_t version) {
  (void)data;
  (void)version;
  if (!seat && strcmp(interface, wl_seat_interface.name) == 0)
    seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
  else if (strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
    manager = wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1);
}
static void global_remove(void *data, struct wl_registry *registry, uint32_t name) {
  (void)data;
  (void)registry;
  (void)name;
}
static const struct wl_registry_listener registry_listener = {global, global_remove};

static uint32_t now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (uint32_t)(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

int main(void) {
  setvbuf(stdout, NULL, _IOLBF, 0);
  struct wl_display *display = wl_display_connect(NULL);
  if (!display) {
    fprintf(stderr, "no compositor\n");
    return 1;
  }
  struct wl_registry *registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registry_listener, NULL);
  wl_display_roundtrip(display);
  if (!seat || !manager) {
    fprintf(stderr, "the compositor offers no seat or no virtual keyboard\n");
    return 1;
  }
  struct xkb_context *context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  struct xkb_rule_names names = {"evdev", "pc105", "us", "", ""};
  struct xkb_keymap *keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (!keymap) {
    fprintf(stderr, "no keymap\n");
    return 1;
  }
  struct xkb_state *state = xkb_state_new(keymap);
  char *text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
  size_t size = strlen(text) + 1;
  int fd = memfd_create("seat-keeper-keymap", MFD_CLOEXEC);
  if (fd < 0 || write(fd, text, size) != (ssize_t)size) {
    fprintf(stderr, "keymap file\n");
    return 1;
  }
  struct zwp_virtual_keyboard_v1 *keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(manager, seat);
  zwp_virtual_keyboard_v1_keymap(keyboard, 1, fd, (uint32_t)size);
  close(fd);
  if (wl_display_roundtrip(display) < 0) return 1;
  printf("ready\n");

  char line[256];
  while (fgets(line, sizeof line, stdin)) {
    char verb[16], name[128];
    if (sscanf(line, "%15s %127s", verb, name) != 2) {
      printf("error: expected VERB KEYSYM\n");
      continue;
    }
    xkb_keysym_t sym = xkb_keysym_from_name(name, XKB_KEYSYM_NO_FLAGS);
    xkb_keycode_t code = XKB_KEYCODE_INVALID;
    for (xkb_keycode_t k = xkb_keymap_min_keycode(keymap); k <= xkb_keymap_max_keycode(keymap); ++k) {
      const xkb_keysym_t *syms;
      if (xkb_keymap_key_get_syms_by_level(keymap, k, 0, 0, &syms) == 1 && syms[0] == sym) {
        code = k;
        break;
      }
    }
    if (sym == XKB_KEY_NoSymbol || code == XKB_KEYCODE_INVALID) {
      printf("error: no key for %s\n", name);
      continue;
    }
    int down = strcmp(verb, "down") == 0 || strcmp(verb, "tap") == 0;
    int up = strcmp(verb, "up") == 0 || strcmp(verb, "tap") == 0;
    for (int pass = 0; pass < 2; ++pass) {
      if ((pass == 0 && !down) || (pass == 1 && !up)) continue;
      zwp_virtual_keyboard_v1_key(keyboard, now_ms(), code - 8, pass == 0);
      xkb_state_update_key(state, code, pass == 0 ? XKB_KEY_DOWN : XKB_KEY_UP);
      zwp_virtual_keyboard_v1_modifiers(keyboard, xkb_state_serialize_mods(state, XKB_STATE_MODS_DEPRESSED),
                                        xkb_state_serialize_mods(state, XKB_STATE_MODS_LATCHED),
                                        xkb_state_serialize_mods(state, XKB_STATE_MODS_LOCKED),
                                        xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE));
    }
    if (wl_display_roundtrip(display) < 0) return 1;
    printf("ok\n");
  }
  return 0;
}
