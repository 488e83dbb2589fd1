/*
 * Tries out the private test desktop itself with real X programs: which shortcut keys its default
 * window manager leaves free, which monitors it reports before and after a split, and the error
 * for a program that can't be run. Each test builds its own desktop and asserts that start()
 * succeeded before going on, because connection() dereferences its pointer unchecked.
 */
#include "x11/X11TestDesktop.h"

#include <gtest/gtest.h>

#include <xcb/xcb_keysyms.h>

using namespace Vorazar;

namespace {

TEST(X11TestDesktopTest, windowManagerLeavesOurShortcutKeysFree)
{
    X11TestDesktop desktop;
    auto started = desktop.start();
    ASSERT_TRUE(started) << started.error().toStdString();
    X11Connection &c = desktop.connection();

    xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(c.xcb());
    struct Combo {
        const char *name;
        xcb_keysym_t keysym;
        uint16_t modifiers;
    };
    const Combo combos[] = {
        {"Control+Alt+Left", 0xff51, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1},
        {"Control+Alt+Right", 0xff53, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1},
        {"Control+Alt+Up", 0xff52, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1},
        {"Control+Alt+Down", 0xff54, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1},
        {"Alt+Tab", 0xff09, XCB_MOD_MASK_1},
        {"Super+Left", 0xff51, XCB_MOD_MASK_4},
        {"Super+d", 0x0064, XCB_MOD_MASK_4},
    };
    // The server refuses a grab only when another client holds the same key with the same
    // modifiers. Control+Alt+Left and Super+Left therefore share a key code without clashing, and
    // the grabs can stay in place until the connection closes.
    for (const Combo &combo : combos) {
        SCOPED_TRACE(combo.name);
        // The list is allocated for the caller, hence the free() below, and is null when no key
        // produces the keysym. Only its first key code is tried.
        xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, combo.keysym);
        ASSERT_NE(codes, nullptr);
        // A key someone else grabbed is refused with BadAccess.
        auto grabbed = c.check(xcb_grab_key_checked(c.xcb(), 0, c.root(), combo.modifiers, codes[0],
                                                    XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        EXPECT_TRUE(grabbed) << grabbed.error().description().toStdString();
        free(codes);
    }
    xcb_key_symbols_free(symbols);
}

TEST(X11TestDesktopTest, splitsIntoTwoMonitorsAndRunsACompositor)
{
    X11TestDesktop desktop({.screenSize = {1440, 900}});
    auto started = desktop.start();
    ASSERT_TRUE(started) << started.error().toStdString();
    EXPECT_EQ(desktop.monitors(), QList<Rect>{Rect(0, 0, 1440, 900)});

    auto split = desktop.splitIntoTwoMonitors();
    ASSERT_TRUE(split) << split.error().toStdString();
    // Half of 1440 gives two monitors of 720, the right one starting at x = 720. The parentheses
    // keep the macro from splitting its argument at the comma between the two rectangles.
    EXPECT_EQ(desktop.monitors(), (QList<Rect>{Rect(0, 0, 720, 900), Rect(720, 0, 720, 900)}));

    auto composited = desktop.startCompositor();
    EXPECT_TRUE(composited) << composited.error().toStdString();
}

TEST(X11TestDesktopTest, reportsAProgramThatIsMissing)
{
    // No window manager is needed, since the program has to fail before it could open a window.
    X11TestDesktop desktop({.windowManager = false});
    auto started = desktop.start();
    ASSERT_TRUE(started) << started.error().toStdString();
    auto client = desktop.startClient(QStringLiteral("vorazar-no-such-program"), {});
    ASSERT_FALSE(client);
    EXPECT_TRUE(client.error().contains(QStringLiteral("not installed"))) << client.error().toStdString();
}

} // namespace
