#include "Platform/X11/X11WindowTraits.h"

#include "Platform/AXNames.h"

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

namespace AXName = Platform::AXName;

// Made-up atoms: the traits read only the EWMH set they are given, no server is needed.
constexpr xcb_atom_t normal = 40, dialog = 41, dock = 42, desktop = 43, popupMenu = 44, utility = 45;
// A type of another vocabulary (a toolkit's own, written before its EWMH fallback).
constexpr xcb_atom_t foreign = 90;

class X11WindowTraitsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ewmh._NET_WM_WINDOW_TYPE_NORMAL = normal;
        ewmh._NET_WM_WINDOW_TYPE_DIALOG = dialog;
        ewmh._NET_WM_WINDOW_TYPE_DOCK = dock;
        ewmh._NET_WM_WINDOW_TYPE_DESKTOP = desktop;
        ewmh._NET_WM_WINDOW_TYPE_POPUP_MENU = popupMenu;
        ewmh._NET_WM_WINDOW_TYPE_UTILITY = utility;
        ewmh._NET_WM_STATE_ABOVE = 60;
        ewmh._NET_WM_STATE_MAXIMIZED_VERT = 61;
        ewmh._NET_WM_STATE_MAXIMIZED_HORZ = 62;
    }

    xcb_ewmh_connection_t ewmh{};
};

// The first type EWMH defines counts, wherever another one follows it: a normal window that
// also names dock or desktop is a normal window, in its layer, its subrole and whether it is a
// desktop element, as the window manager treats it.
TEST_F(X11WindowTraitsTest, theFirstKnownTypeDecidesForEveryReader)
{
    struct Case {
        std::vector<xcb_atom_t> types;
        xcb_atom_t type;
        std::int64_t layer;
        QString subrole;
    };
    const std::vector<Case> cases{
        {{normal, dock}, normal, 0, AXName::standardWindowSubrole},
        {{normal, desktop}, normal, 0, AXName::standardWindowSubrole},
        {{dock, normal}, dock, X11WindowTraits::dockLayer, AXName::unknownSubrole},
        {{desktop, normal}, desktop, X11WindowTraits::desktopLayer, AXName::unknownSubrole},
        {{foreign, dock}, dock, X11WindowTraits::dockLayer, AXName::unknownSubrole},
        {{foreign, XCB_ATOM_NONE, dialog, dock}, dialog, 0, AXName::dialogSubrole},
        {{utility, desktop}, utility, 0, AXName::floatingWindowSubrole},
        {{popupMenu, normal}, popupMenu, 0, AXName::unknownSubrole},
        {{foreign}, XCB_ATOM_NONE, 0, AXName::standardWindowSubrole},
        {{}, XCB_ATOM_NONE, 0, AXName::standardWindowSubrole},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.types));
        X11WindowState window;
        window.exists = true;
        window.types = c.types;
        EXPECT_EQ(X11WindowTraits::windowType(ewmh, window), c.type);
        EXPECT_EQ(X11WindowTraits::layer(ewmh, window), c.layer);
        EXPECT_EQ(X11WindowTraits::isDesktopElement(ewmh, window), c.type == desktop);
        EXPECT_EQ(X11WindowTraits::subrole(ewmh, window.types, std::nullopt), c.subrole);
    }
}

// Without a known type a transient window is a dialog; with one, the type decides.
TEST_F(X11WindowTraitsTest, aTransientWindowIsADialogOnlyWithoutAKnownType)
{
    const std::optional<xcb_window_t> owner = 7;
    EXPECT_EQ(X11WindowTraits::subrole(ewmh, {foreign}, owner), AXName::dialogSubrole);
    EXPECT_EQ(X11WindowTraits::subrole(ewmh, {normal, dialog}, owner), AXName::standardWindowSubrole);
    EXPECT_EQ(X11WindowTraits::subrole(ewmh, {}, xcb_window_t(XCB_WINDOW_NONE)), AXName::standardWindowSubrole);
}

} // namespace
