/* A pointer of the test's own on KWin (org_kde_kwin_fake_input, version 3 or
 * later: pointer_motion_absolute).
 *
 * Reads commands from standard input, one a line, and answers each with "ok"
 * once the compositor has handled it (a round trip):
 *   move X Y      the pointer to layout pixel (X, Y)
 *   press         the left button down
 *   release       the left button up
 *   wiggle N X Y  N moves between (X, Y) and (X + 1, Y)
 * Exits at the end of input; 1 when the compositor offers no fake input.
 */
#include <stdio.h>
#include <string.h>
#include <wayland-client.h>

#include "fake-input-client.h"

#define BTN_LEFT 0x110

static struct org_kde_kwin_fake_input* fake_input;

static void on_global(void* data, struct wl_registry* registry, uint32_t name,
                      const char* interface, uint32_t version) {
    (void)data;
    if (strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 3)
        fake_input = wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 3);
}
static void on_global_remove(void* data, struct wl_registry* registry, uint32_t name) {
    (void)data, (void)registry, (void)name;
}
static const struct wl_registry_listener registry_listener = {on_global, on_global_remove};

int main(void) {
    struct wl_display* display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "fake_pointer: no Wayland display\n");
        return 1;
    }
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, NULL);
    wl_display_roundtrip(display);
    if (!fake_input) {
        fprintf(stderr, "fake_pointer: the compositor offers no fake input\n");
        return 1;
    }
    org_kde_kwin_fake_input_authenticate(fake_input, "Zestwatch tests", "moves the pointer");
    wl_display_roundtrip(display);
    printf("ready\n");
    fflush(stdout);
    char line[256];
    while (fgets(line, sizeof line, stdin)) {
        int x, y, n;
        if (sscanf(line, "wiggle %d %d %d", &n, &x, &y) == 3) {
            for (int i = 0; i < n; ++i) {
                org_kde_kwin_fake_input_pointer_motion_absolute(
                    fake_input, wl_fixed_from_int(x + (i & 1)), wl_fixed_from_int(y));
                /* Keeps the socket from filling: the compositor reads as we go. */
                if (i % 256 == 255) wl_display_roundtrip(display);
            }
        } else if (sscanf(line, "move %d %d", &x, &y) == 2) {
            org_kde_kwin_fake_input_pointer_motion_absolute(fake_input, wl_fixed_from_int(x),
                                                            wl_fixed_from_int(y));
        } else if (strncmp(line, "press", 5) == 0 || strncmp(line, "release", 7) == 0) {
            org_kde_kwin_fake_input_button(fake_input, BTN_LEFT,
                                           line[0] == 'p' ? WL_POINTER_BUTTON_STATE_PRESSED
                                                          : WL_POINTER_BUTTON_STATE_RELEASED);
        } else {
            fprintf(stderr, "fake_pointer: unknown command: %s", line);
            return 2;
        }
        if (wl_display_roundtrip(display) < 0) return 1;
        printf("ok\n");
        fflush(stdout);
    }
    org_kde_kwin_fake_input_destroy(fake_input);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
