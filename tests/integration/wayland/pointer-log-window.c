/* SPDX-License-Identifier: GPL-3.0-or-later */
/* A fullscreen Wayland window that logs every pointer event it gets, one line each on standard output:
 *   ready                      the window is mapped (its first buffer is committed)
 *   enter X Y                  the pointer entered the window at surface point (X, Y)
 *   motion X Y                 the pointer moved to (X, Y)
 *   leave
 *   inhibiting                 an idle inhibitor is held on the window (asked for by "inhibit" on standard input)
 *   released                   it is let go again (asked for by "release")
 * Coordinates are printed with wl_fixed precision (1/256). The test rig reads the lines to see where a move
 * landed. The idle inhibitor is what a video player holds while it plays: the compositor does not idle while
 * the window is visible. Runs until killed or until the compositor goes away. */

#define _GNU_SOURCE
#include "idle-inhibit-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

/* Connects to the Wayland display, maps one fullscreen window and then serves two inputs from a
   single poll loop: compositor events and command lines. The listeners receive a pointer to the
   one instance in main, so whatever they bind, resize or create is visible to the loop. Registry
   events fill in the globals, the seat's capabilities create the pointer, and the pointer's events
   become output lines. A bufferless commit has to come first, because the configure it brings
   supplies the size and serial for the first drawn frame. */
struct state {
    struct wl_compositor* compositor;
    struct wl_shm* shm;
    struct wl_seat* seat;
    struct wl_pointer* pointer;
    struct xdg_wm_base* wm_base;
    struct wl_surface* surface;
    struct xdg_surface* xdg_surface;
    struct xdg_toplevel* toplevel;
    /* The buffer last attached to the surface; NULL until the first configure. */
    struct wl_buffer* buffer;
    struct zwp_idle_inhibit_manager_v1* inhibit_manager;
    /* Non-NULL exactly while an inhibitor is held, which is how the command loop refuses a second
       "inhibit" or a stray "release". */
    struct zwp_idle_inhibitor_v1* inhibitor;
    /* Starts at 1280x720 from main and changes only when the compositor proposes a size. */
    int width, height;
    /* Set once the first buffer is committed, so later configures do not print "ready" again. */
    int mapped;
};

/* Four decimals are enough to keep neighbouring 1/256 steps apart: 100 + 1/256 prints as 100.0039
   and 100 + 2/256 as 100.0078. */
static void print_fixed(const char* what, wl_fixed_t x, wl_fixed_t y) {
    printf("%s %.4f %.4f\n", what, wl_fixed_to_double(x), wl_fixed_to_double(y));
    /* Standard output is fully buffered when it is a pipe, so without the flush a waiting reader
       would not see the line. */
    fflush(stdout);
}

static void pointer_enter(void* data, struct wl_pointer* pointer, uint32_t serial, struct wl_surface* surface,
                          wl_fixed_t x, wl_fixed_t y) {
    (void)data, (void)pointer, (void)serial, (void)surface;
    print_fixed("enter", x, y);
}
static void pointer_leave(void* data, struct wl_pointer* pointer, uint32_t serial, struct wl_surface* surface) {
    (void)data, (void)pointer, (void)serial, (void)surface;
    printf("leave\n");
    fflush(stdout);
}
static void pointer_motion(void* data, struct wl_pointer* pointer, uint32_t time, wl_fixed_t x, wl_fixed_t y) {
    (void)data, (void)pointer, (void)time;
    print_fixed("motion", x, y);
}
/* Does nothing, but has to exist: libwayland aborts when an event arrives whose listener entry is
   NULL. The same holds for the other empty handlers. */
static void pointer_button(void* data, struct wl_pointer* p, uint32_t serial, uint32_t time, uint32_t b, uint32_t s) {
    (void)data, (void)p, (void)serial, (void)time, (void)b, (void)s;
}
static void pointer_axis(void* data, struct wl_pointer* p, uint32_t time, uint32_t axis, wl_fixed_t value) {
    (void)data, (void)p, (void)time, (void)axis, (void)value;
}
static void pointer_frame(void* data, struct wl_pointer* p) { (void)data, (void)p; }
static void pointer_axis_source(void* data, struct wl_pointer* p, uint32_t source) { (void)data, (void)p, (void)source; }
static void pointer_axis_stop(void* data, struct wl_pointer* p, uint32_t time, uint32_t axis) {
    (void)data, (void)p, (void)time, (void)axis;
}
static void pointer_axis_discrete(void* data, struct wl_pointer* p, uint32_t axis, int32_t discrete) {
    (void)data, (void)p, (void)axis, (void)discrete;
}
/* Bound at wl_seat version 5 at most, so the later events never come. */
static const struct wl_pointer_listener pointer_listener = {
    .enter = pointer_enter,
    .leave = pointer_leave,
    .motion = pointer_motion,
    .button = pointer_button,
    .axis = pointer_axis,
    .frame = pointer_frame,
    .axis_source = pointer_axis_source,
    .axis_stop = pointer_axis_stop,
    .axis_discrete = pointer_axis_discrete,
};

/* A seat may gain its pointer late: on a headless wlroots compositor only once a virtual pointer exists. */
static void seat_capabilities(void* data, struct wl_seat* seat, uint32_t caps) {
    struct state* st = data;
    /* The event carries the full set of capabilities, not a change, so it is compared with whether
       a pointer is already held. */
    int has = (caps & WL_SEAT_CAPABILITY_POINTER) != 0;
    /* A repeated event with the pointer bit still set must not create a second wl_pointer, or each
       event would be logged twice. */
    if (has && st->pointer == NULL) {
        st->pointer = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(st->pointer, &pointer_listener, st);
    } else if (!has && st->pointer != NULL) {
        wl_pointer_release(st->pointer);
        /* Cleared so that a pointer capability that comes back later gets a new object. */
        st->pointer = NULL;
    }
}
static void seat_name(void* data, struct wl_seat* seat, const char* name) { (void)data, (void)seat, (void)name; }
static const struct wl_seat_listener seat_listener = {seat_capabilities, seat_name};

static void wm_base_ping(void* data, struct xdg_wm_base* base, uint32_t serial) {
    (void)data;
    /* A compositor may treat a client that leaves pings unanswered as hung. */
    xdg_wm_base_pong(base, serial);
}
static const struct xdg_wm_base_listener wm_base_listener = {wm_base_ping};

static void registry_global(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                            uint32_t version) {
    struct state* st = data;
    if (strcmp(interface, wl_compositor_interface.name) == 0) {
        st->compositor = wl_registry_bind(registry, name, &wl_compositor_interface, 4);
    } else if (strcmp(interface, wl_shm_interface.name) == 0) {
        st->shm = wl_registry_bind(registry, name, &wl_shm_interface, 1);
    } else if (strcmp(interface, wl_seat_interface.name) == 0 && st->seat == NULL) {
        /* Takes the first seat only. Binding above the advertised version is a protocol error, so
           the lower number wins: version 3 binds as 3, version 8 as 5. */
        st->seat = wl_registry_bind(registry, name, &wl_seat_interface, version < 5 ? version : 5);
        /* Added right after the bind, before the seat's first capabilities event can be
           dispatched. */
        wl_seat_add_listener(st->seat, &seat_listener, st);
    } else if (strcmp(interface, zwp_idle_inhibit_manager_v1_interface.name) == 0) {
        /* Optional: main does not insist on it, and without it "inhibit" is answered with "cannot
           inhibit". */
        st->inhibit_manager = wl_registry_bind(registry, name, &zwp_idle_inhibit_manager_v1_interface, 1);
    } else if (strcmp(interface, xdg_wm_base_interface.name) == 0) {
        st->wm_base = wl_registry_bind(registry, name, &xdg_wm_base_interface, 1);
        xdg_wm_base_add_listener(st->wm_base, &wm_base_listener, st);
    }
}
static void registry_global_remove(void* data, struct wl_registry* registry, uint32_t name) {
    (void)data, (void)registry, (void)name;
}
static const struct wl_registry_listener registry_listener = {registry_global, registry_global_remove};

/* A buffer of one plain colour the size of the window. */
static struct wl_buffer* make_buffer(struct state* st) {
    /* Four bytes per pixel and no padding: 1280x720 gives a stride of 5120 and a size of 3686400
       bytes. */
    int stride = st->width * 4;
    size_t size = (size_t)stride * (size_t)st->height;
    int fd = memfd_create("pointer-log-window", MFD_CLOEXEC);
    /* A new memfd is empty, and writing to a mapping past the end of its file raises SIGBUS, so it
       is sized before the mmap. */
    if (fd < 0 || ftruncate(fd, (off_t)size) != 0) {
        perror("buffer");
        exit(1);
    }
    uint32_t* pixels = mmap(NULL, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED) {
        perror("mmap");
        exit(1);
    }
    for (size_t i = 0; i < size / 4; ++i) {
        pixels[i] = 0xff2a5d8f;
    }
    /* The pixels stay in the memfd; only this process's view of them goes away. */
    munmap(pixels, size);
    struct wl_shm_pool* pool = wl_shm_create_pool(st->shm, fd, (int32_t)size);
    struct wl_buffer* buffer =
        wl_shm_pool_create_buffer(pool, 0, st->width, st->height, stride, WL_SHM_FORMAT_XRGB8888);
    /* The buffer keeps the pool's memory alive, and libwayland duplicated the descriptor when it
       queued the request, so both can be given up here. */
    wl_shm_pool_destroy(pool);
    close(fd);
    return buffer;
}

/* Comes before the matching xdg_surface configure, so the size is stored by the time the buffer is
   made. Zero means the client may choose, and then the previous size stays. */
static void toplevel_configure(void* data, struct xdg_toplevel* toplevel, int32_t width, int32_t height,
                               struct wl_array* states) {
    struct state* st = data;
    (void)toplevel, (void)states;
    if (width > 0 && height > 0) {
        st->width = width;
        st->height = height;
    }
}
static void toplevel_close(void* data, struct xdg_toplevel* toplevel) { (void)data, (void)toplevel; }
/* Bound at xdg_wm_base version 1, so the later events never come. */
static const struct xdg_toplevel_listener toplevel_listener = {.configure = toplevel_configure, .close = toplevel_close};

/* Each configure, not just the first, gets a new buffer in the size toplevel_configure last
   stored. */
static void xdg_surface_configure(void* data, struct xdg_surface* surface, uint32_t serial) {
    struct state* st = data;
    /* The acknowledgement applies to the next commit, so it has to precede the one below. */
    xdg_surface_ack_configure(surface, serial);
    if (st->buffer != NULL) {
        wl_buffer_destroy(st->buffer);
    }
    st->buffer = make_buffer(st);
    wl_surface_attach(st->surface, st->buffer, 0, 0);
    wl_surface_damage(st->surface, 0, 0, st->width, st->height);
    wl_surface_commit(st->surface);
    if (!st->mapped) {
        st->mapped = 1;
        printf("ready %d %d\n", st->width, st->height);
        fflush(stdout);
    }
}
static const struct xdg_surface_listener xdg_surface_listener = {xdg_surface_configure};

/* Returns 1 when setup or poll fails, and 0 once the display connection ends. */
int main(void) {
    /* The fields not named here start as NULL or 0, which the NULL checks in the listeners rely
       on. */
    struct state st = {.width = 1280, .height = 720};
    struct wl_display* display = wl_display_connect(NULL);
    if (display == NULL) {
        fprintf(stderr, "pointer-log-window: cannot connect to the Wayland display\n");
        return 1;
    }
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, &st);
    /* When this returns, the globals that existed at connection time have been announced and
       bound. */
    wl_display_roundtrip(display);
    if (st.compositor == NULL || st.shm == NULL || st.wm_base == NULL) {
        fprintf(stderr, "pointer-log-window: the compositor lacks wl_compositor, wl_shm or xdg_wm_base\n");
        return 1;
    }
    st.surface = wl_compositor_create_surface(st.compositor);
    st.xdg_surface = xdg_wm_base_get_xdg_surface(st.wm_base, st.surface);
    xdg_surface_add_listener(st.xdg_surface, &xdg_surface_listener, &st);
    st.toplevel = xdg_surface_get_toplevel(st.xdg_surface);
    xdg_toplevel_add_listener(st.toplevel, &toplevel_listener, &st);
    xdg_toplevel_set_title(st.toplevel, "pointer-log-window");
    xdg_toplevel_set_app_id(st.toplevel, "pointer-log-window");
    xdg_toplevel_set_fullscreen(st.toplevel, NULL);
    /* Committed without a buffer on purpose: this asks for the first configure, and attaching a
       buffer before that is a protocol error. */
    wl_surface_commit(st.surface);
    /* The compositor's events and the commands on standard input, one line each. */
    struct pollfd fds[2] = {{.fd = wl_display_get_fd(display), .events = POLLIN}, {.fd = 0, .events = POLLIN}};
    char command[64];
    size_t command_length = 0;
    for (;;) {
        /* Fails while events are still queued, so they are dispatched until the queue is empty;
           otherwise poll could sleep on events already read. */
        while (wl_display_prepare_read(display) != 0) {
            if (wl_display_dispatch_pending(display) < 0) {
                return 0;
            }
        }
        /* Sends what the handlers queued; left in the buffer, a request could wait forever for its
           reply. */
        wl_display_flush(display);
        if (poll(fds, 2, -1) < 0) {
            /* A successful prepare_read must be paired with either a read or a cancel, on this
               path too. */
            wl_display_cancel_read(display);
            if (errno == EINTR) {
                continue;
            }
            return 1;
        }
        if (fds[0].revents & POLLIN) {
            if (wl_display_read_events(display) < 0) {
                return 0;
            }
        } else {
            wl_display_cancel_read(display);
        }
        /* Reading only queues the events; the listeners run here. */
        if (wl_display_dispatch_pending(display) < 0 || (fds[0].revents & (POLLERR | POLLHUP))) {
            return 0;
        }
        /* One byte per pass, unbuffered: whatever remains stays in the kernel, where the next poll
           still sees it. POLLHUP is included so that the end of input is noticed. */
        if (fds[1].revents & (POLLIN | POLLHUP)) {
            char c;
            ssize_t got = read(0, &c, 1);
            if (got <= 0) {
                /* poll skips negative descriptors; a closed input would otherwise wake it on every
                   pass. */
                fds[1].fd = -1; /* no more commands */
            } else if (c != '\n') {
                /* Keeps at most 63 characters, leaving room for the terminator; the rest of a
                   longer line is dropped. */
                if (command_length + 1 < sizeof command) {
                    command[command_length++] = c;
                }
            } else {
                command[command_length] = '\0';
                command_length = 0;
                if (strcmp(command, "inhibit") == 0 && st.inhibit_manager != NULL && st.inhibitor == NULL) {
                    st.inhibitor = zwp_idle_inhibit_manager_v1_create_inhibitor(st.inhibit_manager, st.surface);
                    wl_surface_commit(st.surface);
                    /* Waits until the compositor has handled the requests, so the line below is
                       not printed early. Events dispatched meanwhile may be logged ahead of it. */
                    wl_display_roundtrip(display);
                    printf("inhibiting\n");
                } else if (strcmp(command, "release") == 0 && st.inhibitor != NULL) {
                    zwp_idle_inhibitor_v1_destroy(st.inhibitor);
                    /* Lets a later "inhibit" create a new one. */
                    st.inhibitor = NULL;
                    wl_surface_commit(st.surface);
                    wl_display_roundtrip(display);
                    printf("released\n");
                } else {
                    printf("cannot %s\n", command);
                }
                fflush(stdout);
            }
        }
    }
}
