/* A window of the test's own that records what its keyboard receives: the
 * compositor's view of the keys sent to the application that has focus.
 *
 * Prints, one a line, as the events come: "ready" once the window is mapped,
 * "focus" and "unfocus" when keyboard focus comes and goes, "key CODE down"
 * and "key CODE up" (Linux input codes), "mods DEPRESSED" when the modifiers
 * change. Runs until the compositor ends or standard input closes.
 */
#define _GNU_SOURCE
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include "xdg-shell-client.h"

/* Fixed size of the window in pixels; the buffer and the damaged area both use it, whatever size
   the compositor suggests. */
#define WIDTH 480
#define HEIGHT 320

/* on_global fills these four during main's first round trip, and main stops if one is still NULL
   before anything uses them. */
static struct wl_compositor *compositor;
static struct wl_shm *shm;
static struct wl_seat *seat;
static struct xdg_wm_base *wm_base;
static struct wl_surface *surface;
static struct wl_buffer *buffer;
/* mapped turns 1 at the first configure and stays so: it ends main's wait and keeps later
   configures from attaching the buffer again. */
static int configured, mapped;

/* Flushes each line, as stdout is fully buffered on a pipe and a waiting test would not see the
   event. */
static void line(const char *text) {
    printf("%s\n", text);
    fflush(stdout);
}

static void on_ping(void *data, struct xdg_wm_base *base, uint32_t serial) {
    (void)data;
    /* The pong must carry the ping's serial, or the compositor may take the window for hung. */
    xdg_wm_base_pong(base, serial);
}
static const struct xdg_wm_base_listener wm_base_listener = {on_ping};

/* xdg-shell allows a buffer only after the first configure is acknowledged, so the ack comes
   before the attach and commit that map the window. */
static void on_surface_configure(void *data, struct xdg_surface *xdg, uint32_t serial) {
    (void)data;
    xdg_surface_ack_configure(xdg, serial);
    configured = 1;
    if (!mapped) {
        wl_surface_attach(surface, buffer, 0, 0);
        wl_surface_damage(surface, 0, 0, WIDTH, HEIGHT);
        wl_surface_commit(surface);
        mapped = 1;
    }
}
static const struct xdg_surface_listener surface_listener = {on_surface_configure};

static void on_toplevel_configure(void *data, struct xdg_toplevel *t, int32_t w, int32_t h,
                                  struct wl_array *states) {
    (void)data, (void)t, (void)w, (void)h, (void)states;
}
static void on_toplevel_close(void *data, struct xdg_toplevel *t) { (void)data, (void)t; }
/* The two NULLs are events of later xdg-shell versions; binding xdg_wm_base at version 1 means
   they are not sent. */
static const struct xdg_toplevel_listener toplevel_listener = {on_toplevel_configure,
                                                               on_toplevel_close, NULL, NULL};

static void on_keymap(void *data, struct wl_keyboard *k, uint32_t format, int fd, uint32_t size) {
    (void)data, (void)k, (void)format, (void)size;
    /* The descriptor is the client's to close, and each keymap event brings a new one. The keymap
       itself is not needed, since key codes are printed raw. */
    close(fd);
}
/* Keys already held when focus arrives are in the keys array and are not printed. */
static void on_enter(void *data, struct wl_keyboard *k, uint32_t serial, struct wl_surface *s,
                     struct wl_array *keys) {
    (void)data, (void)k, (void)serial, (void)s, (void)keys;
    line("focus");
}
static void on_leave(void *data, struct wl_keyboard *k, uint32_t serial, struct wl_surface *s) {
    (void)data, (void)k, (void)serial, (void)s;
    line("unfocus");
}
/* The code is printed as sent, without XKB's offset of 8: Tab gives "key 15 down", not 23. */
static void on_key(void *data, struct wl_keyboard *k, uint32_t serial, uint32_t time, uint32_t key,
                   uint32_t state) {
    (void)data, (void)k, (void)serial, (void)time;
    printf("key %u %s\n", key, state == WL_KEYBOARD_KEY_STATE_PRESSED ? "down" : "up");
    fflush(stdout);
}
static void on_modifiers(void *data, struct wl_keyboard *k, uint32_t serial, uint32_t depressed,
                         uint32_t latched, uint32_t locked, uint32_t group) {
    (void)data, (void)k, (void)serial, (void)latched, (void)locked, (void)group;
    printf("mods %u\n", depressed);
    fflush(stdout);
}
/* Has to exist although it does nothing: a version 4 seat sends repeat info, and libwayland aborts
   on a NULL handler. */
static void on_repeat(void *data, struct wl_keyboard *k, int32_t rate, int32_t delay) {
    (void)data, (void)k, (void)rate, (void)delay;
}
static const struct wl_keyboard_listener keyboard_listener = {
    on_keymap, on_enter, on_leave, on_key, on_modifiers, on_repeat};

static void on_global(void *data, struct wl_registry *registry, uint32_t name,
                      const char *interface, uint32_t version) {
    (void)data, (void)version;
    /* With several seats the first one announced is kept. */
    if (strcmp(interface, wl_compositor_interface.name) == 0)
        compositor = wl_registry_bind(registry, name, &wl_compositor_interface, 4);
    else if (strcmp(interface, wl_shm_interface.name) == 0)
        shm = wl_registry_bind(registry, name, &wl_shm_interface, 1);
    else if (strcmp(interface, wl_seat_interface.name) == 0 && !seat)
        seat = wl_registry_bind(registry, name, &wl_seat_interface, 4);
    else if (strcmp(interface, xdg_wm_base_interface.name) == 0)
        wm_base = wl_registry_bind(registry, name, &xdg_wm_base_interface, 1);
}
static void on_global_remove(void *data, struct wl_registry *registry, uint32_t name) {
    (void)data, (void)registry, (void)name;
}
static const struct wl_registry_listener registry_listener = {on_global, on_global_remove};

/* Returns a buffer of white pixels in shared memory, or NULL when the memory cannot be made. */
static struct wl_buffer *white_buffer(void) {
    /* 480 * 4 = 1920 bytes a row, and 1920 * 320 = 614400 bytes in all. */
    const int stride = WIDTH * 4, size = stride * HEIGHT;
    int fd = memfd_create("key-window", MFD_CLOEXEC);
    /* A new memfd is empty; writing to the mapping without this growth would raise SIGBUS. */
    if (fd < 0 || ftruncate(fd, size) < 0) return NULL;
    void *pixels = mmap(NULL, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED) return NULL;
    memset(pixels, 0xff, size);
    munmap(pixels, size);
    struct wl_shm_pool *pool = wl_shm_create_pool(shm, fd, size);
    struct wl_buffer *b =
        wl_shm_pool_create_buffer(pool, 0, WIDTH, HEIGHT, stride, WL_SHM_FORMAT_XRGB8888);
    /* The buffer keeps the pool's memory alive, so the pool and the descriptor can go now. */
    wl_shm_pool_destroy(pool);
    close(fd);
    return b;
}

int main(void) {
    struct wl_display *display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "key_window: no Wayland display\n");
        return 1;
    }
    struct wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, NULL);
    wl_display_roundtrip(display);
    if (!compositor || !shm || !seat || !wm_base) {
        fprintf(stderr, "key_window: the compositor lacks a global this window needs\n");
        return 1;
    }
    xdg_wm_base_add_listener(wm_base, &wm_base_listener, NULL);
    struct wl_keyboard *keyboard = wl_seat_get_keyboard(seat);
    wl_keyboard_add_listener(keyboard, &keyboard_listener, NULL);
    buffer = white_buffer();
    if (!buffer) return 1;
    surface = wl_compositor_create_surface(compositor);
    struct xdg_surface *xdg = xdg_wm_base_get_xdg_surface(wm_base, surface);
    xdg_surface_add_listener(xdg, &surface_listener, NULL);
    struct xdg_toplevel *toplevel = xdg_surface_get_toplevel(xdg);
    xdg_toplevel_add_listener(toplevel, &toplevel_listener, NULL);
    xdg_toplevel_set_title(toplevel, "key window");
    /* This commit has no buffer on purpose: it asks for the first configure, which
       on_surface_configure answers with the picture. */
    wl_surface_commit(surface);
    while (!mapped)
        if (wl_display_dispatch(display) < 0) return 1;
    /* Ensures the compositor has handled the mapping commit before "ready". Events are dispatched
       here too, so "focus" may be printed first. */
    wl_display_roundtrip(display);
    line("ready");
    struct pollfd fds[2] = {{wl_display_get_fd(display), POLLIN, 0}, {0, POLLIN, 0}};
    for (;;) {
        /* Sends what the handlers queued, such as a pong, before poll sleeps without a time limit. */
        wl_display_flush(display);
        if (poll(fds, 2, -1) < 0) return 1;
        /* A closed input also wakes poll; read then returns 0 and the loop ends. Bytes that do
           arrive are discarded. */
        if (fds[1].revents) {
            char c;
            if (read(0, &c, 1) <= 0) break;
        }
        /* Dispatch blocks when there is nothing to read, so it runs only after poll reports the
           display's descriptor. */
        if (fds[0].revents && wl_display_dispatch(display) < 0) break;
    }
    wl_display_disconnect(display);
    return 0;
}
