/* The user's keyboard on a wlroots compositor, and what the seat tells clients
 * of keymaps.
 *
 * Makes a virtual keyboard with the keymap of XKB layout argv[1] and XKB
 * options argv[2] (libxkbcommon's defaults for those not given or empty) and
 * types one key on it, so that it is the seat's keyboard as a real one would
 * be; then the keys argv[3] lists, if given (Linux input codes,
 * comma-separated), each pressed and released, into the window that has the
 * keyboard focus. Then prints a line for every keymap that the seat's keyboard
 * sends to clients:
 *   keymap <name of its first layout>
 * after a line "ready". Runs until it is ended.
 */
#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include "virtual-keyboard-unstable-v1-client.h"

#define KEY_A 30

static struct zwp_virtual_keyboard_manager_v1* manager;
static struct wl_seat* seat;
static struct xkb_context* context;

static void on_keymap(void* data, struct wl_keyboard* k, uint32_t format, int fd, uint32_t size) {
    (void)data, (void)k, (void)format;
    char* text = mmap(NULL, size, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (text == MAP_FAILED) return;
    struct xkb_keymap* keymap = xkb_keymap_new_from_buffer(
        context, text, strnlen(text, size), XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    munmap(text, size);
    printf("keymap %s\n", keymap ? xkb_keymap_layout_get_name(keymap, 0) : "(unreadable)");
    fflush(stdout);
    if (keymap) xkb_keymap_unref(keymap);
}
static void on_enter(void* d, struct wl_keyboard* k, uint32_t s, struct wl_surface* f,
                     struct wl_array* a) {
    (void)d, (void)k, (void)s, (void)f, (void)a;
}
static void on_leave(void* d, struct wl_keyboard* k, uint32_t s, struct wl_surface* f) {
    (void)d, (void)k, (void)s, (void)f;
}
static void on_key(void* d, struct wl_keyboard* k, uint32_t s, uint32_t t, uint32_t key,
                   uint32_t state) {
    (void)d, (void)k, (void)s, (void)t, (void)key, (void)state;
}
static void on_modifiers(void* d, struct wl_keyboard* k, uint32_t s, uint32_t a, uint32_t b,
                         uint32_t c, uint32_t g) {
    (void)d, (void)k, (void)s, (void)a, (void)b, (void)c, (void)g;
}
static const struct wl_keyboard_listener keyboard_listener = {on_keymap, on_enter,     on_leave,
                                                              on_key,    on_modifiers, NULL};

static void on_global(void* data, struct wl_registry* registry, uint32_t name,
                      const char* interface, uint32_t version) {
    (void)data, (void)version;
    if (strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
        manager = wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1);
    else if (strcmp(interface, wl_seat_interface.name) == 0 && !seat)
        seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
}
static void on_global_remove(void* data, struct wl_registry* registry, uint32_t name) {
    (void)data, (void)registry, (void)name;
}
static const struct wl_registry_listener registry_listener = {on_global, on_global_remove};

int main(int argc, char** argv) {
    struct wl_display* display = wl_display_connect(NULL);
    context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!display || !context) return 1;
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, NULL);
    wl_display_roundtrip(display);
    if (!manager || !seat) {
        fprintf(stderr, "keyboard_probe: the compositor offers no virtual keyboard\n");
        return 1;
    }
    struct xkb_rule_names names = {NULL, NULL, argc > 1 ? argv[1] : NULL, NULL,
                                   argc > 2 && *argv[2] ? argv[2] : NULL};
    struct xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, 0);
    char* text = keymap ? xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1) : NULL;
    if (!text) return 1;
    size_t size = strlen(text) + 1;
    int fd = memfd_create("keyboard-probe", 0);
    if (fd < 0 || write(fd, text, size) != (ssize_t)size) return 1;
    struct zwp_virtual_keyboard_v1* keyboard =
        zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(manager, seat);
    zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, (uint32_t)size);
    close(fd);
    zwp_virtual_keyboard_v1_key(keyboard, 0, KEY_A, WL_KEYBOARD_KEY_STATE_PRESSED);
    zwp_virtual_keyboard_v1_key(keyboard, 1, KEY_A, WL_KEYBOARD_KEY_STATE_RELEASED);
    wl_display_roundtrip(display);
    uint32_t time = 2;
    for (char* code = argc > 3 ? strtok(argv[3], ",") : NULL; code; code = strtok(NULL, ",")) {
        zwp_virtual_keyboard_v1_key(keyboard, time++, (uint32_t)atoi(code),
                                    WL_KEYBOARD_KEY_STATE_PRESSED);
        zwp_virtual_keyboard_v1_key(keyboard, time++, (uint32_t)atoi(code),
                                    WL_KEYBOARD_KEY_STATE_RELEASED);
        wl_display_roundtrip(display);
    }
    printf("ready\n");
    fflush(stdout);
    struct wl_keyboard* seat_keyboard = wl_seat_get_keyboard(seat);
    wl_keyboard_add_listener(seat_keyboard, &keyboard_listener, NULL);
    while (wl_display_dispatch(display) >= 0) {
    }
    return 0;
}
