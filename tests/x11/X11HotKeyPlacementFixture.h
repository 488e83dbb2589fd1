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

// The whole road of one shortcut on a real server: a key press grabbed by the hot-key service,
// the window service's dispatcher, the layout and the frame write into the focused xterm.
class X11HotKeyPlacementFixture : public X11WindowServiceFixture<QtScheduler> {
protected:
    using X11WindowServiceFixture::X11WindowServiceFixture;

    static constexpr std::uint16_t leftArrow = 123;
    static constexpr std::uint16_t rightArrow = 124;
    static constexpr std::uint16_t leftControl = 59;
    static constexpr std::uint16_t leftOption = 58;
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
        layout = std::make_unique<X11KeyboardLayout>(*keyboardConnection, *pump);
        ASSERT_TRUE(layout->start());
        hotKeys = std::make_unique<X11HotKeys>(*keyboardConnection, *pump, *layout);
        pump->start();

        preferences.masterEnabled = true;
        preferences.cycleSplitWidthsWithArrowShortcuts = false;
        hotKeyService = std::make_unique<HotKeyService>(
            preferences, notifications, *hotKeys, scheduler,
            [this](WindowAction action) { service->perform(action, WindowTransitionFallbackMode::immediateAX); });
        hotKeyService->start();
    }

    void TearDown() override
    {
        hotKeyService.reset();
        hotKeys.reset();
        if (pump)
            pump->stop();
        X11WindowServiceFixture::TearDown();
    }

    // Presses the keys in order and releases them in reverse, as a hand on the keyboard does.
    void press(std::initializer_list<std::uint16_t> keys)
    {
        xcb_connection_t *c = desktop.connection().xcb();
        for (const std::uint16_t key : keys)
            xcb_test_fake_input(c, XCB_KEY_PRESS, layout->keycode(key).value_or(0), XCB_CURRENT_TIME, XCB_WINDOW_NONE,
                                0, 0, 0);
        for (auto it = std::rbegin(keys); it != std::rend(keys); ++it)
            xcb_test_fake_input(c, XCB_KEY_RELEASE, layout->keycode(*it).value_or(0), XCB_CURRENT_TIME, XCB_WINDOW_NONE,
                                0, 0, 0);
        desktop.connection().flush();
    }

    // Runs the Qt loop and the hot-key pump until `condition` holds; bounded.
    bool waitUntil(const std::function<bool()> &condition)
    {
        const auto dispatched = [&] {
            QCoreApplication::processEvents();
            pump->dispatchPending();
            return condition();
        };
        return Vorazar::waitUntil(dispatched, std::chrono::seconds(10), [&](std::chrono::milliseconds) {
            pollfd descriptor{keyboardConnection->fileDescriptor(), POLLIN, 0};
            ::poll(&descriptor, 1, 10);
        });
    }

    std::unique_ptr<X11Connection> keyboardConnection;
    std::unique_ptr<X11EventPump> pump;
    std::unique_ptr<X11KeyboardLayout> layout;
    std::unique_ptr<X11HotKeys> hotKeys;
    std::unique_ptr<HotKeyService> hotKeyService;
};

} // namespace Vorazar
