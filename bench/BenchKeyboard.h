#pragma once

#include "Features/Shortcuts/ShortcutAssignment.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11EventPump.h"
#include "Platform/X11/X11HotKeys.h"
#include "Platform/X11/X11KeyboardLayout.h"
#include "Preferences/PreferencesStore.h"

#include <xcb/xtest.h>

#include <QCoreApplication>
#include <QString>

#include <poll.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace Vorazar {

// Control+Option+Left/Right to the left and the right half, the shortcuts the hot-key benchmarks
// press; a second press does not cycle the width.
inline void useHalfShortcuts(PreferencesStore &preferences)
{
    preferences.cycleSplitWidthsWithArrowShortcuts = false;
    preferences.shortcuts =
        WindowActionShortcuts{{WindowAction::leftHalf, {123, ModifierFlag::control | ModifierFlag::option}},
                              {WindowAction::rightHalf, {124, ModifierFlag::control | ModifierFlag::option}}};
}

// Sends one key press or release through XTest (not flushed).
inline void fakeKey(xcb_connection_t *c, std::uint8_t type, std::uint8_t keycode)
{
    xcb_test_fake_input(c, type, keycode, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
}

// A benchmark's own connection to its test desktop: the event pump and the keyboard layout,
// with the hot keys on top when asked for.
struct BenchKeyboard {
    std::unique_ptr<X11Connection> connection;
    std::unique_ptr<X11EventPump> pump;
    std::unique_ptr<X11KeyboardLayout> layout;
    std::unique_ptr<X11HotKeys> hotKeys;

    bool open(const QString &displayName, bool withHotKeys)
    {
        auto opened = X11Connection::connect(displayName);
        if (!opened)
            return false;
        connection = std::move(*opened);
        pump = std::make_unique<X11EventPump>(*connection);
        layout = std::make_unique<X11KeyboardLayout>(*connection, *pump);
        if (!layout->start())
            return false;
        if (withHotKeys)
            hotKeys = std::make_unique<X11HotKeys>(*connection, *pump, *layout);
        pump->start();
        return true;
    }

    // The key codes of the half shortcuts' keys; none when one has no key on this desktop.
    struct HalfShortcutKeys {
        std::uint8_t control = 0, alt = 0, left = 0, right = 0;
    };
    std::optional<HalfShortcutKeys> halfShortcutKeys() const
    {
        const auto control = layout->keycode(59), alt = layout->keycode(58);
        const auto left = layout->keycode(123), right = layout->keycode(124);
        if (!control || !alt || !left || !right)
            return std::nullopt;
        return HalfShortcutKeys{*control, *alt, *left, *right};
    }

    // Dispatches this connection's events and runs the application's until `condition` holds,
    // for at most five seconds.
    bool spinUntil(const std::function<bool()> &condition)
    {
        return spin(condition, std::chrono::seconds(5)) || condition();
    }

    // The same for `milliseconds`, whatever happens.
    void spinFor(int milliseconds)
    {
        spin([] { return false; }, std::chrono::milliseconds(milliseconds));
    }

    void close()
    {
        hotKeys.reset();
        layout.reset();
        if (pump)
            pump->stop();
    }

private:
    bool spin(const std::function<bool()> &condition, std::chrono::steady_clock::duration limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            pump->dispatchPending();
            QCoreApplication::processEvents();
            if (condition())
                return true;
            pollfd descriptor{connection->fileDescriptor(), POLLIN, 0};
            ::poll(&descriptor, 1, 1);
        }
        return false;
    }
};

} // namespace Vorazar
