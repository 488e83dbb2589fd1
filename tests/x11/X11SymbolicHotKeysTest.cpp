/*
 * Checks against a live test X server that the system shortcut catalogue lists a key combination
 * another client holds on the root window, leaves out our own hot keys, and holds no grab once it
 * has looked. X refuses a grab only when a different client has the same combination, so the
 * helper playing the other program and the prober each get a connection of their own beside the
 * fixture's. The test goes from a first listing, through a press of our own hot key, to a cached
 * and then a fresh listing, and ends by grabbing whatever should be free.
 */
#include "Features/Layouts/WindowLayoutDestination.h"
#include "Features/Shortcuts/SystemShortcutCatalog.h"
#include "Platform/X11/X11HotKeyProbe.h"
#include "Platform/X11/X11KeyCodeTable.h"
#include "Platform/X11/X11SymbolicHotKeys.h"
#include "x11/X11HotKeyPlacementFixture.h"

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

// A key code of the shortcut definitions, not an X keycode: layout->keycode() translates it before
// it can be grabbed.
constexpr std::uint16_t keyT = 17;
const ShortcutDefinition controlOptionT{keyT, ModifierFlag::control | ModifierFlag::option};
const ShortcutDefinition controlOptionLeft{123, ModifierFlag::control | ModifierFlag::option};

// Another program's root grabs as the catalogue sees them, beside our own hot keys.
class X11SymbolicHotKeysTest : public X11HotKeyPlacementFixture {
protected:
    void SetUp() override
    {
        X11HotKeyPlacementFixture::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so without this check
        // the lines below would use a desktop that never came up.
        if (HasFatalFailure())
            return;
        auto opened = X11Connection::connect(desktop.displayName());
        ASSERT_TRUE(opened);
        helper = std::move(*opened);
        auto probeConnection = X11Connection::connect(desktop.displayName());
        ASSERT_TRUE(probeConnection);
        // The callback reads the hot keys' grabs whenever it is called, so later registrations
        // count as ours too.
        symbolicHotKeys = std::make_unique<X11SymbolicHotKeys>(std::move(*probeConnection), *layout, [this] {
            std::set<X11GrabCombination> own;
            for (const auto &[keycode, modifiers] : hotKeys->grabs())
                own.insert({keycode, modifiers});
            return own;
        });
    }

    // The helper's grab of one combination (locks excluded); true when the server grants it.
    bool helperGrabs(std::uint8_t keycode, std::uint16_t modifiers)
    {
        // The checked request waits for the server's answer. A granted grab stays with the helper
        // until it is ungrabbed or the connection closes.
        return bool(helper->check(xcb_grab_key_checked(helper->xcb(), 0, helper->root(), modifiers, keycode,
                                                       XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));
    }

    QList<SystemShortcut> load()
    {
        return SystemShortcutCatalog::load(*symbolicHotKeys, {layout, std::nullopt, QStringLiteral("Vorazar")});
    }

    // The result points into `list` and dies with it; null means the shortcut is not listed.
    static const SystemShortcut *find(const QList<SystemShortcut> &list, const ShortcutDefinition &shortcut)
    {
        for (const SystemShortcut &entry : list) {
            if (entry.shortcut == shortcut)
                return &entry;
        }
        return nullptr;
    }

    std::unique_ptr<X11Connection> helper;
    std::unique_ptr<X11SymbolicHotKeys> symbolicHotKeys;
};

TEST_F(X11SymbolicHotKeysTest, ListsAnotherProgramsGrabButNotOursAndLeavesNothingHeld)
{
    const std::uint8_t t = layout->keycode(keyT).value();
    ASSERT_TRUE(helperGrabs(t, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1));

    QList<SystemShortcut> list = load();
    const SystemShortcut *held = find(list, controlOptionT);
    ASSERT_NE(held, nullptr);
    EXPECT_LT(held->identifier, 0);
    EXPECT_EQ(held->describedName(), QStringLiteral("another program's shortcut"));
    EXPECT_EQ(held->menuCommandTitle, std::nullopt);
    EXPECT_EQ(find(list, controlOptionLeft), nullptr) << "our own hot key is not another program's";
    // Identifiers run downwards without gaps: after -5 must come -6.
    for (qsizetype i = 1; i < list.size(); ++i)
        EXPECT_EQ(list[i].identifier, list[i - 1].identifier - 1) << "numbered in key-code order";

    // Our registered combination still works after the probe.
    auto term = desktop.startXterm({QStringLiteral("-geometry"), QStringLiteral("60x15+500+300")});
    ASSERT_TRUE(term) << term.error().toStdString();
    ASSERT_TRUE(desktop.waitUntil([&] { return activeWindow() == term->window; }))
        << desktop.describeWindows().toStdString();
    // Worked out before the key press, because it depends on the frame the window has now.
    const Rect requested = *WindowLayoutDestination::frame(WindowAction::leftHalf, serverOuterFrame(term->window),
                                                           visibleFrame(), preferences.snapGap.value());
    press({leftControl, leftOption, leftArrow});
    ASSERT_TRUE(waitUntil([&] { return !reports.isEmpty(); })) << "no transition was reported";
    EXPECT_EQ(serverOuterFrame(term->window).origin, requested.origin) << desktop.describeWindows().toStdString();

    // Kept until invalidated; then the released grab is gone.
    xcb_ungrab_key(helper->xcb(), t, helper->root(), XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1);
    // Makes sure the server has handled the ungrab before the later probe, which arrives on
    // another connection.
    ASSERT_TRUE(helper->sync());
    // The grab is already gone, so finding it here, with the probe count still 1, shows the list
    // came from the cache.
    EXPECT_NE(find(load(), controlOptionT), nullptr);
    EXPECT_EQ(symbolicHotKeys->probes(), 1);
    symbolicHotKeys->invalidate();
    // Replacing the list leaves `held` dangling; it must not be read from here on.
    list = load();
    EXPECT_EQ(symbolicHotKeys->probes(), 2);
    EXPECT_EQ(find(list, controlOptionT), nullptr);

    // Nothing of the probe's is left held: the helper gets every combination the list leaves free.
    std::set<X11GrabCombination> taken;
    for (const auto &[keycode, modifiers] : hotKeys->grabs())
        taken.insert({keycode, modifiers});
    for (const SystemShortcut &entry : list) {
        taken.insert(
            {layout->keycode(entry.shortcut.keyCode).value(), X11HotKeyProbe::xModifiers(entry.shortcut.modifiers)});
    }
    int refused = 0, tried = 0;
    for (const X11KeyPosition &position : X11KeyCodeTable::positions()) {
        const auto keycode = layout->keycode(position.keyCode);
        if (!keycode || (position.keyCode >= 54 && position.keyCode <= 63))
            continue;
        for (const std::uint16_t modifiers : X11HotKeyProbe::modifierSets()) {
            // Skips our own and listed combinations, and any met earlier in the loop: the helper
            // would be granted its own grab again, which proves nothing.
            if (!taken.insert({*keycode, modifiers}).second)
                continue;
            ++tried;
            if (!helperGrabs(*keycode, modifiers)) {
                ++refused;
                ADD_FAILURE() << "keycode " << int(*keycode) << " modifiers " << modifiers << " is still held";
            }
        }
    }
    // Guards against an empty pass: had the loop skipped everything, `refused` would be 0 as well.
    EXPECT_GT(tried, 1000);
    EXPECT_EQ(refused, 0);
}

} // namespace
