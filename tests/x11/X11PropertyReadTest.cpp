/*
 * Writes _NET_ACTIVE_WINDOW and _NET_CURRENT_DESKTOP on the root window in a table of shapes and
 * checks what X11StateReader makes of them. A well-formed property yields its first value; a
 * deleted, empty, wrongly typed or wrongly sized one yields XCB_WINDOW_NONE and no desktop. One
 * reader on the writing connection goes through the whole table, so each row has to replace or
 * delete what the row before it left.
 */
#include "Platform/X11/X11WindowState.h"
#include "x11/X11TestDesktop.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace Vorazar {
namespace {

// Single-value root properties as different window managers write them, read back through the
// batch reader. The server alone: no window manager overwrites what the test writes.
TEST(X11PropertyRead, singleValueReadsTakeTheFirstValueWhateverFollows)
{
    X11TestDesktopOptions options;
    options.windowManager = false;
    X11TestDesktop desktop(options);
    auto started = desktop.start();
    ASSERT_TRUE(started) << started.error().toStdString();
    X11Connection &c = desktop.connection();
    const xcb_ewmh_connection_t &ewmh = *c.ewmh();

    struct Case {
        const char *name;
        xcb_atom_t type;
        std::uint8_t format;
        std::vector<std::uint32_t> values; // none: the property is deleted
        xcb_window_t active;
        std::optional<std::uint32_t> current;
    };
    const Case cases[] = {
        {"one value", XCB_ATOM_WINDOW, 32, {0x400001}, 0x400001, 1},
        {"two values (xfwm4: the window, then 0)", XCB_ATOM_WINDOW, 32, {0x400002, 0}, 0x400002, 2},
        {"none", XCB_ATOM_WINDOW, 32, {}, XCB_WINDOW_NONE, std::nullopt},
        {"wrong type", XCB_ATOM_STRING, 32, {0x400003}, XCB_WINDOW_NONE, std::nullopt},
        {"wrong format", XCB_ATOM_WINDOW, 16, {0x4}, XCB_WINDOW_NONE, std::nullopt},
        {"an empty property", XCB_ATOM_WINDOW, 32, {}, XCB_WINDOW_NONE, std::nullopt},
    };
    X11StateReader reader(c, X11Extensions::probe(c));
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // _NET_CURRENT_DESKTOP rides along as a CARDINAL of the same shape.
        const xcb_atom_t currentType = k.type == XCB_ATOM_WINDOW ? xcb_atom_t(XCB_ATOM_CARDINAL) : k.type;
        // The desktop list keeps the row's length and swaps its first value: {0x400002, 0} becomes
        // {2, 0}. Rows that expect no desktop write 7, so a reader that wrongly accepted the
        // property would show 7 instead of nullopt.
        std::vector<std::uint32_t> current = k.values;
        if (!current.empty())
            current.front() = std::uint32_t(k.current.value_or(7));
        // Two rows have no values and the name tells them apart: "none" deletes the property,
        // while "an empty property" leaves it present with length zero.
        const bool deleted = k.values.empty() && std::string_view(k.name) == "none";
        for (auto [atom, type, values] : {std::tuple{ewmh._NET_ACTIVE_WINDOW, k.type, k.values},
                                          std::tuple{ewmh._NET_CURRENT_DESKTOP, currentType, current}}) {
            if (deleted) {
                xcb_delete_property(c.xcb(), c.root(), atom);
                continue;
            }
            // Format 16 data is sent as packed 16-bit units, so the values are narrowed first; the
            // length passed below counts units, not bytes.
            std::vector<std::uint16_t> shorts(values.begin(), values.end());
            const void *data = k.format == 16 ? static_cast<const void *>(shorts.data()) : values.data();
            xcb_change_property(c.xcb(), XCB_PROP_MODE_REPLACE, c.root(), atom, type, k.format,
                                std::uint32_t(values.size()), data);
        }
        c.flush();
        const X11RootState root = reader.readRoot(X11RootField::activeWindow | X11RootField::desktops);
        EXPECT_EQ(root.active, k.active);
        EXPECT_EQ(root.currentDesktop, k.current);
    }
}

} // namespace
} // namespace Vorazar
