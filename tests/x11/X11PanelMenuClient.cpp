// A small desktop panel for the Dock tests: a dock window along the bottom of the screen and,
// with "menu", an open popup menu above it, both of this one process, as a panel shows its own
// menu. With "menu-only" it shows the menu alone. Runs until its connection ends or SIGTERM comes.

#include "X11ClientLoop.h"

#include <xcb/xcb.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : XCB_ATOM_NONE;
    free(reply);
    return result;
}

void setAtom(xcb_connection_t *c, xcb_window_t window, const char *property, const char *value)
{
    const xcb_atom_t type = atom(c, value);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom(c, property), XCB_ATOM_ATOM, 32, 1, &type);
}

void setPid(xcb_connection_t *c, xcb_window_t window)
{
    const std::uint32_t pid = std::uint32_t(getpid());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
}

xcb_window_t makeWindow(xcb_connection_t *c, xcb_screen_t *screen, std::int16_t x, std::int16_t y, std::uint16_t width,
                        std::uint16_t height, bool overrideRedirect, std::uint32_t colour)
{
    const xcb_window_t window = xcb_generate_id(c);
    const std::uint32_t values[] = {colour, overrideRedirect ? 1u : 0u};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, x, y, width, height, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT,
                      values);
    const char className[] = "panelmenu\0PanelMenu";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof className,
                        className);
    setPid(c, window);
    return window;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    const bool panel = mode != "menu-only";
    const bool menu = mode == "menu" || mode == "menu-only";
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "x11-panel-menu-client: cannot connect\n");
        return 1;
    }
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const std::uint16_t height = 30;
    const std::int16_t top = std::int16_t(screen->height_in_pixels - height);
    if (panel) {
        const xcb_window_t dock = makeWindow(c, screen, 0, top, 600, height, false, 0x404040);
        setAtom(c, dock, "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DOCK");
        const std::uint32_t strut[] = {0, 0, 0, height, 0, 0, 0, 0, 0, 0, 0, 599};
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, dock, atom(c, "_NET_WM_STRUT_PARTIAL"), XCB_ATOM_CARDINAL, 32, 12,
                            strut);
        xcb_map_window(c, dock);
    } else {
        // The harness waits for a managed window of the process: a plain one, far off the panel.
        const xcb_window_t plain = makeWindow(c, screen, 700, 100, 100, 100, false, 0x808080);
        xcb_map_window(c, plain);
    }
    if (menu) {
        const xcb_window_t popup = makeWindow(c, screen, 40, std::int16_t(top - 120), 160, 120, true, 0xe0e0e0);
        setAtom(c, popup, "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_POPUP_MENU");
        xcb_map_window(c, popup);
    }
    xcb_flush(c);
    Vorazar::runUntilDisconnectedOrTerminated(c);
    xcb_disconnect(c);
    return 0;
}
