#pragma once

#include "Platform/X11/X11Connection.h"
#include "x11/X11TestDesktop.h"

#include <gtest/gtest.h>

#include <xcb/randr.h>

#include <functional>

namespace Vorazar {

// A started test desktop plus what the backend tests check against the server itself.
class X11BackendFixture : public ::testing::Test {
protected:
    explicit X11BackendFixture(X11TestDesktopOptions options = {})
        : desktop(std::move(options))
    {
    }

    void SetUp() override
    {
        auto started = desktop.start();
        ASSERT_TRUE(started) << started.error().toStdString();
    }

    X11Connection &connection() { return desktop.connection(); }

    // The outer frame as the server has it: the geometry of the client's top-level ancestor
    // (the window manager's frame), read without any property.
    Rect serverOuterFrame(xcb_window_t window)
    {
        xcb_connection_t *c = connection().xcb();
        for (;;) {
            auto tree = connection().reply(xcb_query_tree(c, window), xcb_query_tree_reply);
            if (!tree)
                return Rect::null();
            if ((*tree)->parent == connection().root())
                break;
            window = (*tree)->parent;
        }
        auto geometry = connection().reply(xcb_get_geometry(c, window), xcb_get_geometry_reply);
        if (!geometry)
            return Rect::null();
        const double border = (*geometry)->border_width;
        return {double((*geometry)->x), double((*geometry)->y), (*geometry)->width + 2 * border,
                (*geometry)->height + 2 * border};
    }

    // The frame the window manager declares: the client's area grown by its _NET_FRAME_EXTENTS, or
    // the frame window where it declares none (i3). marco's and metacity's frame windows reach
    // beyond it with invisible borders for resizing.
    Rect serverDeclaredFrame(xcb_window_t window)
    {
        xcb_connection_t *c = connection().xcb();
        const auto extents =
            connection().property32(window, connection().ewmh()->_NET_FRAME_EXTENTS, XCB_ATOM_CARDINAL);
        auto geometry = connection().reply(xcb_get_geometry(c, window), xcb_get_geometry_reply);
        auto origin = connection().reply(xcb_translate_coordinates(c, window, connection().root(), 0, 0),
                                         xcb_translate_coordinates_reply);
        if (!extents || extents->size() != 4 || !geometry || !origin)
            return serverOuterFrame(window);
        const auto &e = *extents; // left, right, top, bottom
        const double border = (*geometry)->border_width;
        return {(*origin)->dst_x - border - e[0], (*origin)->dst_y - border - e[2],
                (*geometry)->width + 2 * border + e[0] + e[1], (*geometry)->height + 2 * border + e[2] + e[3]};
    }

    Size clientSize(xcb_window_t window)
    {
        auto geometry = connection().reply(xcb_get_geometry(connection().xcb(), window), xcb_get_geometry_reply);
        return geometry ? Size{double((*geometry)->width), double((*geometry)->height)} : Size{};
    }

    std::vector<uint32_t> rootProperty(xcb_atom_t property, xcb_atom_t type)
    {
        return connection().property32(connection().root(), property, type).value_or(std::vector<uint32_t>{});
    }

    xcb_window_t activeWindow()
    {
        const auto active = rootProperty(connection().ewmh()->_NET_ACTIVE_WINDOW, XCB_ATOM_WINDOW);
        // Some window managers (xfwm4) write a second value after the window.
        return active.empty() ? xcb_window_t(XCB_WINDOW_NONE) : active.front();
    }

    // The frontmost managed client.
    xcb_window_t topWindow()
    {
        const auto stacking = rootProperty(connection().ewmh()->_NET_CLIENT_LIST_STACKING, XCB_ATOM_WINDOW);
        return stacking.empty() ? xcb_window_t(XCB_WINDOW_NONE) : stacking.back();
    }

    bool hasState(xcb_window_t window, xcb_atom_t state)
    {
        const auto states = connection().property32(window, connection().ewmh()->_NET_WM_STATE, XCB_ATOM_ATOM);
        return states && std::find(states->begin(), states->end(), state) != states->end();
    }

    bool isManaged(xcb_window_t window)
    {
        const auto clients = rootProperty(connection().ewmh()->_NET_CLIENT_LIST, XCB_ATOM_WINDOW);
        return std::find(clients.begin(), clients.end(), window) != clients.end();
    }

    void setProperty(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, uint8_t format, const void *data,
                     uint32_t count)
    {
        auto set = connection().check(xcb_change_property_checked(connection().xcb(), XCB_PROP_MODE_REPLACE, window,
                                                                  property, type, format, count, data));
        ASSERT_TRUE(set) << set.error().description().toStdString();
    }

    // A window of this process, with `prepare` run on it before it is mapped; returns once the
    // window manager manages it.
    xcb_window_t createManagedWindow(const Rect &frame, const std::function<void(xcb_window_t)> &prepare = {})
    {
        xcb_connection_t *c = connection().xcb();
        const xcb_window_t window = xcb_generate_id(c);
        auto created = connection().check(
            xcb_create_window_checked(c, XCB_COPY_FROM_PARENT, window, connection().root(), int16_t(frame.minX()),
                                      int16_t(frame.minY()), uint16_t(frame.width()), uint16_t(frame.height()), 0,
                                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr));
        EXPECT_TRUE(created) << created.error().description().toStdString();
        if (prepare)
            prepare(window);
        xcb_map_window(c, window);
        connection().flush();
        EXPECT_TRUE(desktop.waitUntil([&] { return isManaged(window); })) << desktop.describeWindows().toStdString();
        return window;
    }

    // The id of Xvfb's one output.
    std::uint32_t outputID()
    {
        auto resources =
            connection().reply(xcb_randr_get_screen_resources_current(connection().xcb(), connection().root()),
                               xcb_randr_get_screen_resources_current_reply);
        if (!resources || xcb_randr_get_screen_resources_current_outputs_length(resources->get()) < 1)
            return 0;
        return xcb_randr_get_screen_resources_current_outputs(resources->get())[0];
    }

    // Sets two monitors: `primary` on the output (so primary), `other` without one.
    void setMonitors(const QString &primaryName, Rect primary, const QString &otherName, Rect other)
    {
        auto geometry = [](Rect r) {
            auto mm = [](double pixels) { return int(pixels * 25.4 / 96.0 + 0.5); };
            return QStringLiteral("%1/%2x%3/%4+%5+%6")
                .arg(int(r.width()))
                .arg(mm(r.width()))
                .arg(int(r.height()))
                .arg(mm(r.height()))
                .arg(int(r.minX()))
                .arg(int(r.minY()));
        };
        ASSERT_TRUE(
            desktop.run(QStringLiteral("xrandr"),
                        {QStringLiteral("--setmonitor"), primaryName, geometry(primary), QStringLiteral("screen")}));
        ASSERT_TRUE(desktop.run(QStringLiteral("xrandr"),
                                {QStringLiteral("--setmonitor"), otherName, geometry(other), QStringLiteral("none")}));
        ASSERT_TRUE(desktop.waitUntil([&] { return desktop.monitors().size() == 2; }));
    }

    X11TestDesktop desktop;
};

} // namespace Vorazar
