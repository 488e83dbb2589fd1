// A small client for tests and benchmarks with many windows: one process that maps the given number of
// plain 300×200 windows of distinct colours, spread over a 1440×900 screen, each with a title,
// a class and its pid, and then runs until its connection ends or SIGTERM comes.

#include "X11ClientLoop.h"

#include <xcb/xcb.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char **argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 0;
    const int first = argc > 2 ? std::atoi(argv[2]) : 0;
    if (count <= 0) {
        std::fprintf(stderr, "usage: x11-windows-client COUNT [FIRST-NUMBER]\n");
        return 2;
    }
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "x11-windows-client: cannot connect\n");
        return 1;
    }
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_intern_atom_reply_t *pidReply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 11, "_NET_WM_PID"), nullptr);
    const xcb_atom_t pidAtom = pidReply ? pidReply->atom : XCB_ATOM_NONE;
    free(pidReply);
    const std::uint32_t pid = std::uint32_t(getpid());
    static const char windowClass[] = "bench-windows\0BenchWindows";
    for (int i = first; i < first + count; ++i) {
        const xcb_window_t window = xcb_generate_id(c);
        const std::uint32_t colour = 0xff000000u | ((std::uint32_t(i) * 2654435761u) & 0xffffffu);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, std::int16_t((i * 37) % 1140),
                          std::int16_t((i * 23) % 700), 300, 200, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL, &colour);
        const std::string title = "Window " + std::to_string(i);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            std::uint32_t(title.size()), title.data());
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof windowClass,
                            windowClass);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, pidAtom, XCB_ATOM_CARDINAL, 32, 1, &pid);
        xcb_map_window(c, window);
    }
    xcb_flush(c);
    Vorazar::runUntilDisconnectedOrTerminated(c);
    xcb_disconnect(c);
    return 0;
}
