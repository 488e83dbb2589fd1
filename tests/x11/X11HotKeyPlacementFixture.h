#pragma once

#include "Features/Shortcuts/HotKeyService.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11EventPump.h"
#include "Platform/X11/X11HotKeys.h"
#include "Platform/X11/X11KeyboardLayout.h"
#include "Shared/QtScheduler.h"
#include "support/WaitUntil.h"
#include "x11/X11WindowServiceFixture.h"

#include <gtest/gtest.h>

#include <xcb/xtest.h>

#include <QCoreApplication>

#include <poll.h>

#include <chrono>
#include <functional>
#include <initializer_list>

namespace Vorazar {

// The hot-key service over key grabs on a connection of the test's, each action performed at
// once on the window service: a layout key typed with XTest places the focused window.
struct X11LayoutKeys {
    static constexpr std::uint16_t leftControl = 59;
    static constexpr std::uint16_t leftOption = 58;

    std::unique_ptr<X11KeyboardLayout> layout;
    std::unique_ptr<X11HotKeys> hotKeys;
    std::unique_ptr<HotKeyService> service;

    // The keyboard layout read and the key grabs made; start() then starts the service.
    [[nodiscard]] bool make(X11Connection &connection, X11EventPump &pump)
    {
        layout = std::make_unique<X11KeyboardLayout>(connection, pump);
        if (!layout->start())
            return false;
        hotKeys = std::make_unique<X11HotKeys>(connection, pump, *layout);
        return true;
    }
    void start(PreferencesStore &preferences, NotificationCenter &notifications, Scheduler &scheduler,
               WindowManagerService &windows)
    {
        preferences.masterEnabled = true;
        service = std::make_unique<HotKeyService>(
            preferences, notifications, *hotKeys, scheduler,
            [&windows](WindowAction action) { windows.perform(action, WindowTransitionFallbackMode::immediateAX); });
        service->start();
    }
    void stop()
    {
        service.reset();
        hotKeys.reset();
        layout.reset();
    }

    // Presses `pressed` (key codes of the US layout's positions) in order with XTest on
    // `connection` and releases them in reverse, as a hand on the keyboard does.
    void type(X11Connection &connection, std::initializer_list<std::uint16_t> pressed) const
    {
        for (const std::uint16_t each : pressed)
            xcb_test_fake_input(connection.xcb(), XCB_KEY_PRESS, layout->keycode(each).value_or(0), XCB_CURRENT_TIME,
                                XCB_WINDOW_NONE, 0, 0, 0);
        for (auto it = std::rbegin(pressed); it != std::rend(pressed); ++it)
            xcb_test_fake_input(connection.xcb(), XCB_KEY_RELEASE, layout->keycode(*it).value_or(0), XCB_CURRENT_TIME,
                                XCB_WINDOW_NONE, 0, 0, 0);
        connection.flush();
    }
    void typeControlOption(X11Connection &connection, std::uint16_t key) const
    {
        type(connection, {leftControl, leftOption, key});
    }
};

// The whole road of one shortcut on a real server: a key press grabbed by the hot-key service,
// the window service's dispatcher, the layout and the frame write into the focused xterm.
class X11HotKeyPlacementFixture : public X11WindowServiceFixture<QtScheduler> {
protected:
    using X11WindowServiceFixture::X11WindowServiceFixture;

    static constexpr std::uint16_t leftArrow = 123;
    static constexpr std::uint16_t rightArrow = 124;
    static constexpr std::uint16_t leftControl = X11LayoutKeys::leftControl;
    static constexpr std::uint16_t leftOption = X11LayoutKeys::leftOption;
    static constexpr std::uint16_t leftCommand = 55; // Super_L

    void SetUp() override
    {
        X11WindowServiceFixture::SetUp();
        if (HasFatalFailure())
            return;

        auto opened = X11Connection::connect(desktop.displayName());
        ASSERT_TRUE(opened);
        keyboardConnection = std::move(*opened);
        pump = std::make_unique<X11EventPump>(*keyboardConnection);
        ASSERT_TRUE(keys.make(*keyboardConnection, *pump));
        layout = keys.layout.get();
        hotKeys = keys.hotKeys.get();
        pump->start();

        preferences.cycleSplitWidthsWithArrowShortcuts = false;
        keys.start(preferences, notifications, scheduler, *service);
    }

    void TearDown() override
    {
        keys.stop();
        if (pump)
            pump->stop();
        X11WindowServiceFixture::TearDown();
    }

    // Presses the keys in order and releases them in reverse, as a hand on the keyboard does.
    void press(std::initializer_list<std::uint16_t> pressed) { keys.type(desktop.connection(), pressed); }

    // Runs the Qt loop and the hot-key pump until `condition` holds; bounded.
    bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds bound = std::chrono::seconds(10))
    {
        const auto dispatched = [&] {
            QCoreApplication::processEvents();
            pump->dispatchPending();
            return condition();
        };
        return Vorazar::waitUntil(dispatched, bound, [&](std::chrono::milliseconds) {
            pollfd descriptor{keyboardConnection->fileDescriptor(), POLLIN, 0};
            ::poll(&descriptor, 1, 10);
        });
    }

    std::unique_ptr<X11Connection> keyboardConnection;
    std::unique_ptr<X11EventPump> pump;
    X11LayoutKeys keys;
    X11KeyboardLayout *layout = nullptr;
    X11HotKeys *hotKeys = nullptr;
};

} // namespace Vorazar
