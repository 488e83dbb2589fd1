#include "App/AppController.h"
#include "App/AppDelegate.h"
#include "Shared/ApplicationNotifications.h"
#include "App/ApplicationPlatform.h"
#include "App/QtApplicationShell.h"
#include "Core/Accessibility/WindowAccessibilityExecutor.h"
#include "Core/Windows/ScreenGeometry.h"
#include "Core/Windows/WindowManagerService.h"
#include "Features/Layouts/WindowLayoutDestination.h"
#include "Features/Shortcuts/RivalShortcutDetector.h"
#include "Features/Shortcuts/HotKeyService.h"
#include "Platform/X11/X11Elements.h"
#include "Platform/X11/X11KeyboardLayout.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/AppIdentity.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/NotificationCenter.h"
#include "Shared/QtScheduler.h"
#include "support/AwaitTask.h"
#include "support/WaitUntil.h"
#include "x11/X11BackendFixture.h"
#include "support/TestPatience.h"

#include <gtest/gtest.h>

#include <xcb/xtest.h>

#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>

using namespace Vorazar;

namespace {

constexpr std::uint16_t leftArrow = 123;
constexpr std::uint16_t leftControl = 59;
constexpr std::uint16_t leftOption = 58;

// The application as the entry point assembles it, on a real X server: the X11 platform with
// its hot keys, the controller with its own services, the Qt application object and the
// delegate. Only the scenes (widgets) are left out.
class X11ApplicationTest : public X11BackendFixture {
protected:
    void SetUp() override
    {
        X11BackendFixture::SetUp();
        if (HasFatalFailure())
            return;
        // The login item is looked up under the XDG config folder: keep it away from the user's.
        ASSERT_TRUE(configFolder.isValid());
        savedConfigHome = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", configFolder.path().toUtf8());

        auto connected = ApplicationPlatform::connectX11(desktop.displayName(), QStringLiteral("/usr/bin/vorazar"));
        ASSERT_TRUE(connected) << connected.error().toStdString();
        platform = std::move(*connected);
        ASSERT_TRUE(platform->start());

        {
            PreferencesStore earlier{defaults, notifications};
            earlier.masterEnabled = true;
            earlier.hasCompletedOnboarding = true;
            earlier.cycleSplitWidthsWithArrowShortcuts = false;
        }
        AppDelegate::TerminationSteps steps;
        steps.restoreSuspendedApplications = [this]() -> QCoro::Task<> {
            return controller->windowManager().frameTransactions().shutdownFrameWriteSessions();
        };
        delegate = std::make_unique<AppDelegate>(scheduler, std::move(steps), AppDelegate::TerminationBounds{});
        shell = std::make_unique<QtApplicationShell>(notifications, delegate.get());
        shell->start();
        delegate->applicationWillFinishLaunching(*shell);
        AppControllerEnvironment environment{
            platform->controllerPlatform(), scheduler, notifications, defaults, *shell, false, {}, [](const QString &) {
                return std::optional<QString>();
            }};
        ASSERT_TRUE(journalFolder.isValid());
        environment.placementJournalDirectory = journalFolder.path();
        controller = std::make_unique<AppController>(std::move(environment));
        controller->windowManager().start();
    }

    void TearDown() override
    {
        if (controller) {
            controller->stop();
            controller->windowManager().stop();
        }
        controller.reset();
        shell.reset();
        delegate.reset();
        platform.reset();
        if (savedConfigHome.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", savedConfigHome);
    }

    // Runs the application's event loop until `condition` holds; bounded.
    bool runUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        return waitUntil(condition, patient(timeout), [](std::chrono::milliseconds) {
            QEventLoop loop;
            QTimer::singleShot(5, &loop, &QEventLoop::quit);
            loop.exec();
        });
    }

    X11KeyboardLayout &keyboard() { return dynamic_cast<X11KeyboardLayout &>(platform->keyboardLayout()); }

    // Whether another client can take Control+Alt+Left: not while our grab holds it.
    bool leftHalfKeyIsFree()
    {
        xcb_connection_t *c = connection().xcb();
        const auto keycode = keyboard().keycode(leftArrow).value_or(0);
        const std::uint16_t modifiers = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
        auto grabbed = connection().check(xcb_grab_key_checked(c, 1, connection().root(), modifiers, keycode,
                                                               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        if (!grabbed)
            return false;
        xcb_ungrab_key(c, keycode, connection().root(), modifiers);
        connection().flush();
        return true;
    }

    void pressControlOptionLeft()
    {
        xcb_connection_t *c = connection().xcb();
        const std::uint16_t keys[] = {leftControl, leftOption, leftArrow};
        for (const std::uint16_t key : keys)
            xcb_test_fake_input(c, XCB_KEY_PRESS, keyboard().keycode(key).value_or(0), XCB_CURRENT_TIME,
                                XCB_WINDOW_NONE, 0, 0, 0);
        for (auto it = std::rbegin(keys); it != std::rend(keys); ++it)
            xcb_test_fake_input(c, XCB_KEY_RELEASE, keyboard().keycode(*it).value_or(0), XCB_CURRENT_TIME,
                                XCB_WINDOW_NONE, 0, 0, 0);
        connection().flush();
    }

    Rect visibleFrame()
    {
        const ScreenGeometry geometry(platform->controllerPlatform().displays);
        return geometry.accessibilityRect(geometry.placementFrame(geometry.screens().value(0)));
    }

    // The placement journal's records without their timestamps (a date and a time).
    QStringList journalRecords() const
    {
        QFile file(journalFolder.filePath(QStringLiteral("placement.log")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList records;
        for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            records << line.section(QLatin1Char(' '), 2);
        return records;
    }
    // Runs until the journal holds a record with the event and every one of the parts.
    bool runUntilJournalRecord(const QString &event, const QStringList &parts)
    {
        return runUntil([&] {
            for (const QString &record : journalRecords()) {
                if (!record.startsWith(event + QLatin1Char(' ')))
                    continue;
                if (std::ranges::all_of(parts, [&](const QString &part) { return record.contains(part); }))
                    return true;
            }
            return false;
        });
    }

    QTemporaryDir configFolder;
    QTemporaryDir journalFolder;
    QByteArray savedConfigHome;
    QtScheduler scheduler;
    NotificationCenter notifications;
    InMemoryUserDefaults defaults;
    std::unique_ptr<ApplicationPlatform> platform;
    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<QtApplicationShell> shell;
    std::unique_ptr<AppController> controller;
};

TEST_F(X11ApplicationTest, StartsTakesItsShortcutsPlacesTheFocusedXtermAndQuitsWithinTheBound)
{
    ASSERT_TRUE(leftHalfKeyIsFree()) << "nothing holds the shortcut before the application starts";
    notifications.post(ApplicationNotifications::didFinishLaunching, this);
    ASSERT_TRUE(runUntil([&] { return controller->hasStarted(); })) << "the launch hand-off starts the services";
    EXPECT_EQ(delegate->appController(), controller.get());
    ASSERT_TRUE(controller->hotKeyService()->isStarted());
    EXPECT_FALSE(leftHalfKeyIsFree()) << "the application holds Control+Option+Left on the server";

    auto term = desktop.startXterm({QStringLiteral("-geometry"), QStringLiteral("60x15+500+300")});
    ASSERT_TRUE(term) << term.error().toStdString();
    ASSERT_TRUE(runUntil([&] { return activeWindow() == term->window; })) << desktop.describeWindows().toStdString();
    const Rect half = *WindowLayoutDestination::frame(WindowAction::leftHalf, serverOuterFrame(term->window),
                                                      visibleFrame(), controller->preferences().snapGap.value());

    pressControlOptionLeft();
    // The xterm keeps whole character cells, so its frame starts where the half starts and ends
    // within it.
    ASSERT_TRUE(runUntil([&] { return serverOuterFrame(term->window).origin == half.origin; }))
        << "outer frame " << toString(serverOuterFrame(term->window)).toStdString() << ", half "
        << toString(half).toStdString() << "\n"
        << desktop.describeWindows().toStdString();
    EXPECT_LE(serverOuterFrame(term->window).maxX(), half.maxX() + 1);
    ASSERT_TRUE(runUntil([&] { return !controller->windowManager().isFrameAnimationActive(); }));

    bool quit = false;
    shell->quitApplication = [&](int) { quit = true; };
    const auto asked = std::chrono::steady_clock::now();
    shell->terminate();
    ASSERT_TRUE(runUntil([&] { return quit; }, std::chrono::seconds(8))) << "the delegate never replied";
    const auto took = std::chrono::steady_clock::now() - asked;
    EXPECT_LT(took, std::chrono::duration<double>(delegate->terminationBounds().preparationSeconds));
    EXPECT_TRUE(controller->isTerminating.value());
    EXPECT_FALSE(controller->hasStarted());
    EXPECT_FALSE(controller->hotKeyService()->isStarted());
    EXPECT_TRUE(runUntil([&] { return leftHalfKeyIsFree(); })) << "stopping released the grab";
}

// A move's write waits for the window manager to carry it out. With the window manager stopped,
// the application's frame writes wait off the main thread: the call hands the event loop back at
// once (keys, notes and the window manager's answer go on being heard), its answer comes on a
// later turn, and the request lands once the window manager goes on.
TEST_F(X11ApplicationTest, AWriteWaitingOnAStoppedWindowManagerHandsTheEventLoopBack)
{
    auto term = desktop.startXterm({QStringLiteral("-geometry"), QStringLiteral("60x15+500+300")});
    ASSERT_TRUE(term) << term.error().toStdString();
    ASSERT_TRUE(runUntil([&] { return activeWindow() == term->window; })) << desktop.describeWindows().toStdString();
    const Rect before = serverOuterFrame(term->window);
    WindowAccessibilityExecutor &executor = controller->windowManager().compositorAccessibility();
    const WindowAccessibilityTarget target = executor.target(X11Elements::window(term->window));

    desktop.pauseWindowManager(true);
    const auto goOn = qScopeGuard([&] { desktop.pauseWindowManager(false); });
    std::optional<Platform::AXError> answer;
    TestSupport::start(executor.write(WindowAccessibilityAttribute::makePosition(visibleFrame().origin), target),
                       &answer);
    EXPECT_FALSE(answer) << "the write waited on the main thread";
    ASSERT_TRUE(runUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(serverOuterFrame(term->window), before) << "a stopped window manager moves nothing";

    desktop.pauseWindowManager(false);
    EXPECT_TRUE(runUntil([&] { return serverOuterFrame(term->window).origin != before.origin; }))
        << "the request waited at the window manager";
}

// Other window managers are applications of another system: none is installed here, no client's
// key grabs can be listed, and so nothing conflicts with our shortcuts.
TEST_F(X11ApplicationTest, FindsNoOtherWindowManagerAndNoConflict)
{
    auto term = desktop.startXterm({});
    ASSERT_TRUE(term) << term.error().toStdString();
    const QList<RivalAppSnapshot> snapshots =
        RivalAppInventory::snapshots(platform->rivalApps(), AppIdentity::bundleIdentifierString());
    ASSERT_EQ(snapshots.size(), 12);
    for (const RivalAppSnapshot &snapshot : snapshots) {
        SCOPED_TRACE(snapshot.app.name.toStdString());
        EXPECT_FALSE(snapshot.isInstalled);
        EXPECT_FALSE(snapshot.interceptsKeyboard);
        EXPECT_TRUE(snapshot.bindings.isEmpty());
    }
    EXPECT_FALSE(controller->preferences().shortcuts.value().empty());
    EXPECT_TRUE(RivalShortcutDetector::conflicts(controller->preferences().shortcuts.value(), snapshots).isEmpty());
}

// The placement journal follows the real desktop: activations by the window's class, each
// placement's outcome, a desktop switch and a new monitor layout.
TEST_F(X11ApplicationTest, ThePlacementJournalFollowsTheDesktop)
{
    auto journal = [&] { return journalRecords().join(u'\n').toStdString(); };
    controller->start(false);
    ASSERT_TRUE(runUntilJournalRecord(QStringLiteral("monitor_started"), {QStringLiteral("displays_changed=true")}))
        << journal();

    // Asking for input in its hints, xclock can be the active window.
    auto clock = desktop.startClient(QStringLiteral("xclock"),
                                     {QStringLiteral("-geometry"), QStringLiteral("150x150+100+100"),
                                      QStringLiteral("-xrm"), QStringLiteral("XClock.input: true")});
    ASSERT_TRUE(clock) << clock.error().toStdString();
    ASSERT_TRUE(platform->controllerPlatform().workspace.activate(std::int32_t(clock->pid)));
    ASSERT_TRUE(runUntil([&] { return activeWindow() == clock->window; })) << desktop.describeWindows().toStdString();
    EXPECT_TRUE(runUntilJournalRecord(QStringLiteral("app_activated"), {QStringLiteral("bundle_id=xclock")}))
        << journal();
    controller->windowManager().perform(WindowAction::leftHalf, WindowTransitionFallbackMode::immediateAX);
    EXPECT_TRUE(
        runUntilJournalRecord(QStringLiteral("transition"),
                              {QStringLiteral("placement=placed"), QStringLiteral("frontmost_bundle_id=xclock")}))
        << journal();

    // The xterm keeps whole character cells: it stops short of the half and the window service
    // adopts its size, so the shortfall is in the adoption's record (no panel hides here), and the
    // transition ends placed at the adopted frame.
    auto term = desktop.startXterm({QStringLiteral("-geometry"), QStringLiteral("60x15+500+300")});
    ASSERT_TRUE(term) << term.error().toStdString();
    ASSERT_TRUE(runUntil([&] { return activeWindow() == term->window; })) << desktop.describeWindows().toStdString();
    controller->windowManager().perform(WindowAction::leftHalf, WindowTransitionFallbackMode::immediateAX);
    EXPECT_TRUE(
        runUntilJournalRecord(QStringLiteral("application_size_adopted"),
                              {QStringLiteral("bundle_id=xterm"), QStringLiteral("dock_sized=false"),
                               QStringLiteral("dock_autohide=false"), QStringLiteral("shortfall=left=0.0,top=0.0,")}))
        << journal();
    EXPECT_TRUE(
        runUntilJournalRecord(QStringLiteral("transition"),
                              {QStringLiteral("frontmost_bundle_id=xterm"), QStringLiteral("placement=placed")}))
        << journal();

    X11Connection &c = connection();
    xcb_ewmh_request_change_current_desktop(c.ewmh(), c.screenNumber(), 1, XCB_CURRENT_TIME);
    c.flush();
    EXPECT_TRUE(
        runUntilJournalRecord(QStringLiteral("active_space_changed"), {QStringLiteral("displays_changed=false")}))
        << journal();

    ASSERT_TRUE(desktop.splitIntoTwoMonitors());
    EXPECT_TRUE(runUntilJournalRecord(
        QStringLiteral("screen_parameters_changed"),
        {QStringLiteral("displays_changed=true"), QStringLiteral(" displays="), QStringLiteral(");")})) // two displays
        << journal();
    controller->stop();
}

} // namespace
