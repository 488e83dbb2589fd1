/*
 * Activates real xterms through the window service and follows each attempt in two ways: by the
 * diagnostic events it emits and by the focus, stacking and desktop the server reports. A call to
 * activate() makes the first attempt and may leave a retry task behind; runRetries() then drives
 * that task on virtual time. The tests differ in where the window is, on the desktop shown or on
 * another, and in when it is closed, before the activation or in the middle of it. Descriptors are
 * taken from the service's inventory first, so they can be out of date by the time they are used.
 */
#include "Core/Windows/Activation/WindowActivationCoordinator.h"
#include "Core/Windows/Activation/WindowActivationRetryController.h"
#include "Core/Windows/WindowManagerService.h"
#include "Platform/WindowServer.h"
#include "Platform/X11/X11Backend.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/InMemoryLogSink.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/NotificationCenter.h"
#include "Shared/VirtualScheduler.h"
#include "x11/X11BackendFixture.h"
#include "x11/X11Shown.h"

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

// Window activation over the X11 backend: _NET_ACTIVE_WINDOW for the window, _NET_CURRENT_DESKTOP
// for a window on another desktop (X11 clients have no menus to carry the switch).
class X11WindowActivationTest : public X11BackendFixture {
protected:
    void SetUp() override
    {
        X11BackendFixture::SetUp();
        if (HasFatalFailure())
            return;
        auto created = X11Backend::create(desktop.displayName());
        ASSERT_TRUE(created) << description(created.error()).toStdString();
        backend = std::move(*created);
        WindowManagerService::Collaborators collaborators;
        collaborators.log = &log;
        service = std::make_unique<WindowManagerService>(
            preferences,
            WindowManagerService::System{backend->accessibility(), backend->workspace(), backend->windowServer(),
                                         backend->displays(), scheduler},
            std::move(collaborators));
        service->start();
        // Set before the xterms start, and the events are never cleared, so a test sees all that
        // its service emitted from here on.
        service->setDiagnosticEventHandler([this](const IssueDemoEvent &event) { events << event; });

        auto startedHere = desktop.startXterm({QStringLiteral("-geometry"), QStringLiteral("60x15+100+100")});
        ASSERT_TRUE(startedHere) << startedHere.error().toStdString();
        here = *startedHere;
        // Started second, so it is the one expected to have the focus when a test begins.
        auto startedAway = desktop.startXterm({QStringLiteral("-geometry"), QStringLiteral("60x15+500+300")});
        ASSERT_TRUE(startedAway) << startedAway.error().toStdString();
        away = *startedAway;
    }

    void TearDown() override
    {
        // Null if SetUp failed before the service was made.
        if (service)
            service->stop();
        service.reset();
    }

    std::uint32_t currentDesktop()
    {
        const auto current = rootProperty(connection().ewmh()->_NET_CURRENT_DESKTOP, XCB_ATOM_CARDINAL);
        // The root property counts desktops from 0. When it is missing or malformed, the result is
        // a number that matches no desktop expected here.
        return current.size() == 1 ? current.front() : 0xffffffffu;
    }

    // Puts the window on the second desktop, which is not shown: openbox writes the desktop
    // before it hides the frame, so both are awaited.
    void sendToSecondDesktop(xcb_window_t window)
    {
        // The window server's spaces count from 1, so space 2 is the desktop that currentDesktop()
        // calls 1.
        ASSERT_EQ(backend->windowServer().moveWindowToSpace(window, 2), true);
        ASSERT_TRUE(desktop.waitUntil([&] {
            return backend->windowServer().spacesForWindow(window) == QList<std::int64_t>{2}
            && !x11WindowShows(connection(), window);
        }));
        // Moving the window must not have switched the desktop, or there would be no switch left
        // to test.
        ASSERT_EQ(currentDesktop(), 0u);
    }

    // The inventory's descriptor, with fresh caches.
    WindowDescriptor descriptorOf(const X11TestClient &client)
    {
        scheduler.advance(1.5);
        for (const WindowDescriptor &window : service->windows(client.pid, true, true))
            if (window.windowID == client.window)
                return window;
        // Marks the test as failed but does not end it; the caller goes on with an empty
        // descriptor.
        ADD_FAILURE() << "no descriptor for window " << client.window << "\n"
                      << desktop.describeWindows().toStdString();
        return {};
    }

    // Runs the retries one after the other; each attempt talks to the server synchronously.
    void runRetries()
    {
        // Ends when no retry task is left. The limit of 10 keeps a retry that renews itself from
        // looping for good, so tests also check that the task is null.
        for (int i = 0; i < 10 && service->activation().activationRetry().task(); ++i)
            scheduler.advanceToNextEvent();
    }

    // One value for each event, with a dash where the key is absent, so the length of the list is
    // the number of events.
    QStringList detail(const QString &key) const
    {
        QStringList values;
        for (const IssueDemoEvent &event : events)
            values << event.details.value(key, QStringLiteral("-"));
        return values;
    }

    // The "Windowing" lines.
    QStringList windowingLines() const
    {
        QStringList lines;
        for (const LogRecord &record : log.records())
            if (record.category == QStringLiteral("Windowing"))
                lines << record.message;
        return lines;
    }

    VirtualScheduler scheduler;
    InMemoryLogSink log;
    InMemoryUserDefaults defaults;
    NotificationCenter notifications;
    // Declared after the defaults and notifications it is built from, as members are initialized
    // in this order.
    PreferencesStore preferences{defaults, notifications};
    std::unique_ptr<X11Backend> backend;
    std::unique_ptr<WindowManagerService> service;
    X11TestClient here;
    X11TestClient away;
    QList<IssueDemoEvent> events;
};

TEST_F(X11WindowActivationTest, AWindowOnTheDesktopShownIsRaisedAndFocused)
{
    // The other window has the focus first, so the focus found later on is the work of the
    // activation.
    ASSERT_TRUE(desktop.waitUntil([&] { return activeWindow() == away.window; }));
    EXPECT_TRUE(service->activation().activate(descriptorOf(here), WindowActivationSpace::original));
    runRetries();
    // Focus and stacking are separate on X11, so both are awaited.
    EXPECT_TRUE(desktop.waitUntil([&] { return activeWindow() == here.window && topWindow() == here.window; }))
        << desktop.describeWindows().toStdString();
    ASSERT_FALSE(events.isEmpty());
    EXPECT_EQ(events.last().details.value("target_focused"), QStringLiteral("true"));
    EXPECT_EQ(events.last().details.value("frontmost"), QStringLiteral("true"));
    EXPECT_EQ(events.last().details.value("app"), QStringLiteral("xterm"));
}

TEST_F(X11WindowActivationTest, AWindowOnAnotherDesktopIsShownThereAndFocused)
{
    sendToSecondDesktop(away.window);
    const WindowDescriptor window = descriptorOf(away);
    ASSERT_TRUE(window.isOnOtherSpace);
    // There is no element to act on while the window is on another desktop, so the desktop has to
    // be shown first.
    ASSERT_FALSE(window.element);

    EXPECT_TRUE(service->activation().activate(window, WindowActivationSpace::original));
    // No menu to press: the desktop is switched directly.
    EXPECT_EQ(currentDesktop(), 1u);
    // Looked at before the retries run: at this point the switch is made and the focus is still to
    // come.
    ASSERT_FALSE(events.isEmpty());
    EXPECT_EQ(events.front().details.value("result"), QStringLiteral("awaiting_space_switch"));
    // No menu was pressed; the switch that stood in for it is logged, not made a detail.
    EXPECT_EQ(events.front().details.value("menu_action"), QStringLiteral("failed"));
    EXPECT_FALSE(events.front().details.contains("desktop"));
    EXPECT_TRUE(windowingLines().contains(QStringLiteral("showed desktop 2 to activate window %1").arg(away.window)))
        << windowingLines().join('\n').toStdString();

    runRetries();
    EXPECT_TRUE(desktop.waitUntil([&] { return activeWindow() == away.window; }))
        << desktop.describeWindows().toStdString();
    EXPECT_EQ(currentDesktop(), 1u);
    EXPECT_EQ(service->activation().activationRetry().task(), nullptr);
    EXPECT_EQ(events.last().details.value("target_focused"), QStringLiteral("true"));
    // The desktop was changed to reach the window; the window itself was not moved to the desktop
    // shown before.
    EXPECT_EQ(backend->windowServer().spacesForWindow(away.window), QList<std::int64_t>{2});
}

TEST_F(X11WindowActivationTest, AWindowThatClosedIsUnavailable)
{
    // Taken while the window lives, so the descriptor still carries an element after the client is
    // killed.
    const WindowDescriptor window = descriptorOf(here);
    ASSERT_TRUE(window.element);
    ASSERT_TRUE(desktop.killClient(here));
    scheduler.advance(1.5);
    EXPECT_FALSE(service->activation().activate(window, WindowActivationSpace::original));
    // A single event: the loss is noticed in the first attempt, and no retry is set up.
    EXPECT_EQ(detail("result"), QStringList{"window_unavailable"});
    EXPECT_EQ(service->activation().activationRetry().task(), nullptr);
    EXPECT_EQ(service->activation().activatingWindow(), std::nullopt);
}

TEST_F(X11WindowActivationTest, AWindowThatClosesWhileTheDesktopSwitchesIsReportedGone)
{
    sendToSecondDesktop(away.window);
    const WindowDescriptor window = descriptorOf(away);
    EXPECT_TRUE(service->activation().activate(window, WindowActivationSpace::original));
    // Falls between the first attempt, which has already returned true, and the retries.
    ASSERT_TRUE(desktop.killClient(away));
    runRetries();
    // The first entry comes from activate() itself and the other five appear while the retries
    // run. That is below the limit of runRetries(), so the retries ended by themselves.
    EXPECT_EQ(detail("result"),
              (QStringList{"awaiting_space_switch", "window_unavailable", "window_unavailable", "window_unavailable",
                           "window_unavailable", "window_unavailable"}));
    EXPECT_EQ(service->activation().activationRetry().task(), nullptr);
    EXPECT_EQ(service->activation().activatingWindow(), std::nullopt);
}

} // namespace
