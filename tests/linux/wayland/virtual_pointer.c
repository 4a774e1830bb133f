/* A pointer of the test's own on a wlroots compositor (zwlr_virtual_pointer_v1).
 *
 * Reads commands from standard input, one a line, and answers each with "ok"
 * once the compositor has handled it (a round trip):
 *   move X Y      the pointer to layout pixel (X, Y)
 *   press         the left button down
 *   release       the left button up
 *   wiggle N X Y  N motions alternating between (X, Y) and (X + 1, Y)
 *   extent W H    the layout's size from now on (at first the first output's)
 * Exits at the end of input; 1 when the compositor offers no virtual pointer.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <wayland-client.h>

#include "wlr-virtual-pointer-unstable-v1-client.h"

#define BTN_LEFT 0x110

static struct zwlr_virtual_pointer_manager_v1* manager;
static struct wl_seat* seat;
static struct wl_output* output;
static int32_t width, height;

static void on_mode(void* data, struct wl_output* o, uint32_t flags, int32_t w, int32_t h,
                    int32_t refresh) {
    (void)data, (void)o, (void)refresh;
    if (flags & WL_OUTPUT_MODE_CURRENT) width = w, height = h;
}
static void on_geometry(void* data, struct wl_output* o, int32_t x, int32_t y, int32_t pw,
                        int32_t ph, int32_t subpixel, const char* make, const char* model,
                        int32_t transform) {
    (void)data, (void)o, (void)x, (void)y, (void)pw, (void)ph, (void)subpixel, (void)make,
        (void)model, (void)transform;
}
static void on_done(void* data, struct wl_output* o) { (void)data, (void)o; }
static void on_scale(void* data, struct wl_output* o, int32_t s) { (void)data, (void)o, (void)s; }
static const struct wl_output_listener output_listener = {on_geometry, on_mode, on_done,
                                                          on_scale,    NULL,    NULL};

static void on_global(void* data, struct wl_registry* registry, uint32_t name,
                      const char* interface, uint32_t version) {
    (void)data, (void)version;
    if (strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
        manager = wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
    else if (strcmp(interface, wl_seat_interface.name) == 0 && !seat)
        seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
    else if (strcmp(interface, wl_output_interface.name) == 0 && !output) {
        output = wl_registry_bind(registry, name, &wl_output_interface, 2);
        wl_output_add_listener(output, &output_listener, NULL);
    }
}
static void on_global_remove(void* data, struct wl_registry* registry, uint32_t name) {
    (void)data, (void)registry, (void)name;
}
static const struct wl_registry_listener registry_listener = {on_global, on_global_remove};

static uint32_t now_ms(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint32_t)(ts.tv_sec * 1000 + ts.tv_nsec / 1000000);
}

static void move(struct zwlr_virtual_pointer_v1* pointer, int x, int y) {
    zwlr_virtual_pointer_v1_motion_absolute(pointer, now_ms(), (uint32_t)x, (uint32_t)y,
                                            (uint32_t)width, (uint32_t)height);
    zwlr_virtual_pointer_v1_frame(pointer);
}

int main(void) {
    struct wl_display* display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "virtual_pointer: no Wayland display\n");
        return 1;
    }
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, NULL);
    wl_display_roundtrip(display);
    wl_display_roundtrip(display);
    if (!manager || !seat || width <= 0) {
        fprintf(stderr, "virtual_pointer: the compositor offers no virtual pointer or output\n");
        return 1;
    }
    struct zwlr_virtual_pointer_v1* pointer =
        zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager, seat);
    wl_display_roundtrip(display);
    printf("ready %d %d\n", width, height);
    fflush(stdout);
    char line[256];
    while (fgets(line, sizeof line, stdin)) {
        int x, y, n;
        if (sscanf(line, "extent %d %d", &x, &y) == 2) {
            width = x, height = y;
        } else if (sscanf(line, "move %d %d", &x, &y) == 2) {
            move(pointer, x, y);
        } else if (sscanf(line, "wiggle %d %d %d", &n, &x, &y) == 3) {
            for (int i = 0; i < n; ++i) {
                move(pointer, x + (i & 1), y);
                /* Keeps the socket from filling: the compositor reads as we go. */
                if (i % 256 == 255) wl_display_roundtrip(display);
            }
        } else if (strncmp(line, "press", 5) == 0 || strncmp(line, "release", 7) == 0) {
            zwlr_virtual_pointer_v1_button(pointer, now_ms(), BTN_LEFT,
                                           line[0] == 'p' ? WL_POINTER_BUTTON_STATE_PRESSED
                                                          : WL_POINTER_BUTTON_STATE_RELEASED);
            zwlr_virtual_pointer_v1_frame(pointer);
        } else {
            fprintf(stderr, "virtual_pointer: unknown command: %s", line);
            return 2;
        }
        if (wl_display_roundtrip(display) < 0) return 1;
        printf("ok\n");
        fflush(stdout);
    }
    zwlr_virtual_pointer_v1_destroy(pointer);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
