/*
 * Runs the App Exposé companion against a simulated desktop on virtual time. The controller polls
 * for App Exposé, raises a flag on the Dock hit tester, and shows a panel with the windows that
 * App Exposé itself leaves out. A click on a card posts key events, waits for App Exposé to close
 * and then activates the window. The base fixture answers for the window service from its own
 * lists and records the requests, while the live fixture uses the real service to see what happens
 * to the windows. Tests call make() first, then show App Exposé and advance the scheduler.
 */
#include "Features/AppExpose/AppExposeController.h"

#include "Core/Input/PointerEventDelivery.h"
#include "Core/Overlays/OverlayPanel.h"
#include "Core/Previews/WindowListOverlayModel.h"
#include "Core/Windows/ScreenGeometry.h"
#include "Core/Windows/WindowManagerService.h"
#include "Features/DockPreviews/Controller/DockPreviewPresentation.h"
#include "Features/DockPreviews/Controller/DockPreviewThumbnailLoader.h"
#include "Features/DockPreviews/DockHitTestPrefilter.h"
#include "Features/DockPreviews/DockHitTesterInterface.h"
#include "Features/DockPreviews/MissionControlSurface.h"
#include "Platform/ModifierFlags.h"
#include "Platform/Sim/SimAppExpose.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimDisplays.h"
#include "Platform/Sim/SimDockDomains.h"
#include "Platform/Sim/SimOverlayWindows.h"
#include "Platform/Sim/SimPermissions.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/NotificationCenter.h"
#include "Shared/VirtualScheduler.h"

#include <gtest/gtest.h>

namespace Vorazar {
namespace {

// The Dock's answers, as a test sets them.
class AppExposeScriptedDockHitTester final : public DockHitTesterInterface {
public:
    // Ignores the point: whatever item is set is found anywhere, so clickDockItem() sets it for
    // the length of one click.
    std::optional<DockApplicationHit> dockApplication(Point) override { return item; }
    bool isShowingContextMenu() override { return menuOpen; }
    // Mission Control plays no part here, so these two find nothing and press nothing.
    std::optional<WindowDescriptor> missionControlWindowDescriptor(Point) override { return std::nullopt; }
    bool pressMissionControlCloseControl(Point) override { return false; }

    std::optional<DockApplicationHit> item;
    bool menuOpen = false;
};

// The companion over a Sim desktop with the system's App Exposé, on virtual time. It reads the
// Sim's displays and the window lists the test keeps (the Sim's windows as the window service
// would describe them), and what it asks of the window service is recorded. The editor is
// frontmost with one open and one minimized window; the viewer has only a minimized one.
class AppExposeControllerTest : public ::testing::Test {
protected:
    // One recorded request to the window service. The display stays empty when the controller
    // named no screen.
    struct Activation {
        QString title;
        WindowActivationSpace space;
        std::optional<std::uint32_t> displayID;
        bool operator==(const Activation &) const = default;
    };

    AppExposeControllerTest()
    {
        editor = &addApplication("editor");
        open = &addListed(*editor, {.title = "Open", .frame = {100, 100, 700, 500}});
        down = &addListed(*editor, {.title = "Down", .frame = {200, 150, 600, 400}, .minimized = true});
        viewer = &addApplication("viewer");
        viewerDown = &addListed(*viewer, {.title = "Picture", .frame = {300, 200, 500, 400}, .minimized = true});
        // Starts in the middle of the desktop, well away from dockPoint.
        simDisplays().setPointerLocation(Point{700, 450});
    }
    // The controller must go before the members. They are destroyed in reverse order, and the
    // lists that its callbacks write to are declared after it, so they would be gone first.
    ~AppExposeControllerTest() override { controller.reset(); }

    // The desktop hands out the general interface, and the tests also need the Sim's own setters,
    // such as the pointer location.
    SimDisplays &simDisplays() { return static_cast<SimDisplays &>(desktop.displays()); }
    SimApplication &addApplication(const QString &name)
    {
        return desktop.addApplication(QStringLiteral("com.example.") + name);
    }
    // A window of the application that the window service lists.
    SimWindow &addListed(SimApplication &application, SimWindowConfig config)
    {
        // A window added straight to the application, without this helper, exists on the desktop
        // but is unknown to the fixture's window service.
        SimWindow &window = application.addWindow(std::move(config));
        serviceWindows[application.processIdentifier()] << &window;
        return window;
    }

    // make() calls this after construction, so the live fixture's override takes effect. The
    // callbacks capture the fixture, which therefore has to outlive the controller.
    virtual AppExposeController::Environment environment()
    {
        AppExposeController::Environment e;
        e.windowsForProcess = [this](std::int32_t pid) {
            QList<WindowDescriptor> windows;
            // value() returns an empty list for an unknown process and adds no entry for it.
            for (const SimWindow *window : serviceWindows.value(pid)) {
                WindowDescriptor w;
                w.id = WindowDescriptor::identifier(pid, window->windowNumber());
                w.processIdentifier = pid;
                w.title = window->title();
                w.frame = window->frame();
                w.windowID = window->windowNumber();
                w.element = window->handle();
                // Read from the Sim window at each enumeration, so a change of state shows in the
                // next list.
                w.isMinimized = window->isMinimized();
                windows << w;
            }
            return windows;
        };
        // Takes the window out of the fixture's lists, so the next enumeration lacks it. The Sim
        // window itself stays on the desktop.
        e.closeWindow = [this](const WindowDescriptor &window) {
            closed << window.title;
            for (QList<SimWindow *> &windows : serviceWindows)
                windows.removeIf([&](const SimWindow *w) { return w->windowNumber() == window.windowID; });
            return true;
        };
        e.activate = [this](const WindowDescriptor &window, WindowActivationSpace space,
                            std::optional<Platform::Screen> screen) {
            activations << Activation{window.title, space, screen ? screen->displayID : std::nullopt};
            return true;
        };
        // Each capture finishes at once without a picture. Together with the empty cache below, no
        // test here depends on image data.
        e.capture = [](WindowDescriptor) -> QCoro::Task<WindowThumbnailCaptureResult> {
            co_return WindowThumbnailCaptureResult::unavailable();
        };
        e.cachedThumbnails = [](const QList<WindowDescriptor> &) { return QHash<QString, QImage>(); };
        e.screens = [this] { return geometry.screens(); };
        e.screenAt = [this](Point point) { return geometry.screenContainingCocoaPoint(point); };
        e.displayFrames = [this] { return MissionControlSurface::displayFrames(geometry); };
        return e;
    }

    void make(std::optional<int> version = 27)
    {
        // A missing version is stored as 0 in the Sim, and the hook that reports the version is
        // left unset further down, as on a system that has none.
        appExpose.setSystemMajorVersion(version.value_or(0));
        // The controller gets a raw pointer to the prefilter, so the prefilter is built first.
        // Tests that call make() again reset the old controller beforehand, as this line destroys
        // the prefilter it points to.
        prefilter = std::make_unique<DockHitTestPrefilter>(dockDomains, geometry, scheduler);
        AppExposeController::System system{
            desktop.workspace(), desktop.windowServer(), desktop.displays(), permissions, overlays, scheduler};
        system.keyEvents = &appExpose;
        if (version)
            system.systemMajorVersion = [this] { return std::optional(appExpose.systemMajorVersion()); };
        system.dockDomains = &dockDomains;
        system.dockPrefilter = prefilter.get();
        controller = std::make_unique<AppExposeController>(environment(), preferences, dock, system);
        // Set before start(), so that no use of the feature is missed.
        controller->setFeatureUsageHandler([this](ProductFeature feature) { used << feature; });
        controller->start();
    }

    // App Exposé comes up and the companion has polled since.
    void showAppExpose()
    {
        appExpose.show();
        // A full idle interval guarantees that a poll falls after the change, whenever the last
        // one ran.
        scheduler.advance(AppExposeController::idlePollingInterval);
    }

    QStringList listedTitles() const
    {
        QStringList titles;
        for (const WindowDescriptor &window : controller->model().windows.value())
            titles << window.title;
        return titles;
    }
    WindowDescriptor listed(const QString &title) const
    {
        for (const WindowDescriptor &window : controller->model().windows.value())
            if (window.title == title)
                return window;
        // Reports the failure but does not end the test, which carries on with an empty
        // descriptor.
        ADD_FAILURE() << "no card " << title.toStdString();
        return {};
    }

    void press(Point point, Platform::PointerEventType type = Platform::PointerEventType::leftMouseDown,
               std::uint64_t modifiers = 0)
    {
        PointerEvent event;
        event.type = type;
        event.point = point;
        event.modifierFlags = modifiers;
        // The controller installs this hook and takes it away when it is destroyed, so a press is
        // possible only between make() and the reset.
        dock.applicationExposePointerEvent(event);
    }
    void clickDockItem(SimApplication &application)
    {
        dock.item =
            DockApplicationHit{*desktop.workspace().application(application.processIdentifier()), Rect(600, 0, 64, 64)};
        press(dockPoint);
        // Cleared at once, so later presses do not hit the application again.
        dock.item.reset();
    }

    // Members are built in this order, and the later ones take references to the earlier, so the
    // scheduler and the desktop have to stay at the top.
    VirtualScheduler scheduler;
    SimDesktop desktop{&scheduler};
    InMemoryUserDefaults defaults;
    NotificationCenter notifications;
    PreferencesStore preferences{defaults, notifications};
    ScreenGeometry geometry{desktop.displays(), &desktop.windowServer()};
    SimPermissions permissions{desktop};
    SimOverlayWindows overlays{desktop, scheduler};
    SimAppExpose appExpose{desktop};
    SimDockDomains dockDomains{desktop};
    AppExposeScriptedDockHitTester dock;
    std::unique_ptr<DockHitTestPrefilter> prefilter;
    std::unique_ptr<AppExposeController> controller;
    // The windows the window service lists, by process.
    QHash<std::int32_t, QList<SimWindow *>> serviceWindows;
    QStringList closed;
    QList<Activation> activations;
    QList<ProductFeature> used;
    SimApplication *editor = nullptr;
    SimApplication *viewer = nullptr;
    SimWindow *open = nullptr;
    SimWindow *down = nullptr;
    SimWindow *viewerDown = nullptr;
    // Cocoa space: on the bottom Dock's band.
    const Point dockPoint{630, 20};
};

// The same over the window service's live environment: what a restore does to the windows.
class AppExposeControllerLiveTest : public AppExposeControllerTest {
protected:
    // Runs before any test body, so the service is already started when make() asks for the
    // environment.
    AppExposeControllerLiveTest() { windowManager.start(); }
    // The base destructor would be too late: windowManager belongs to this class and is destroyed
    // before the base destructor runs, while the controller still uses it.
    ~AppExposeControllerLiveTest() override { controller.reset(); }

    AppExposeController::Environment environment() override
    {
        return AppExposeController::Environment::live(windowManager);
    }

    WindowManagerService windowManager{preferences,
                                       WindowManagerService::System{desktop.accessibility(), desktop.workspace(),
                                                                    desktop.windowServer(), desktop.displays(),
                                                                    scheduler}};
};

TEST_F(AppExposeControllerTest, OnlyASystemWithAppExposeIsWatched)
{
    struct Case {
        const char *name;
        std::optional<int> version;
        bool watched;
    };
    const Case cases[] = {{"27", 27, true}, {"26", 26, false}, {"no version (X11)", std::nullopt, false}};
    for (const Case &c : cases) {
        make(c.version);
        EXPECT_EQ(controller->isMonitoring(), c.watched) << c.name;
        // App Exposé is shown in the unwatched rows too, so a false there means that nobody
        // reacted to it.
        showAppExpose();
        EXPECT_EQ(dock.isApplicationExposeActive(), c.watched) << c.name;
        EXPECT_EQ(controller->isPanelVisible(), c.watched) << c.name;
        appExpose.end();
        // Lets the controller see the end before it goes, so the next row starts with App Exposé
        // down and the flag cleared.
        scheduler.advance(AppExposeController::idlePollingInterval);
        controller.reset();
    }
}

TEST_F(AppExposeControllerTest, ThePanelListsTheMissingWindowsBesideTheDockAndPollsFasterWhileAppExposeShows)
{
    make();
    EXPECT_EQ(controller->pollingInterval(), AppExposeController::idlePollingInterval);
    showAppExpose();
    EXPECT_TRUE(dock.isApplicationExposeActive());
    EXPECT_EQ(controller->pollingInterval(), AppExposeController::activePollingInterval);
    ASSERT_TRUE(controller->isPanelVisible());
    EXPECT_EQ(listedTitles(), QStringList{"Down"}) << "the open window has its own thumbnail";
    EXPECT_EQ(controller->presentedProcessIdentifier(), editor->processIdentifier());
    const OverlayPanel &panel = controller->presentation().panel();
    EXPECT_EQ(panel.level(), 101);
    EXPECT_EQ(panel.collectionBehavior(), 337u);

    // The Dock hit tester asks the panel first for the window under the pointer.
    const Rect frame = controller->presentation().frame();
    // The controller installs this hook, and it is checked here because the next lines call it.
    ASSERT_TRUE(dock.missionControlOverlayHitTest);
    // The centre of the panel finds a window descriptor, and 5 points beyond its corner nothing
    // does, so the Dock hit tester can go on with its own search.
    EXPECT_TRUE(dock.missionControlOverlayHitTest(frame.center()).has_value());
    EXPECT_FALSE(dock.missionControlOverlayHitTest(Point{frame.maxX() + 5, frame.maxY() + 5}).has_value());

    appExpose.end();
    // The shorter interval is enough here, because the controller polls at that pace while App
    // Exposé shows.
    scheduler.advance(AppExposeController::activePollingInterval);
    EXPECT_FALSE(dock.isApplicationExposeActive());
    EXPECT_FALSE(controller->isPanelVisible());
    EXPECT_EQ(controller->pollingInterval(), AppExposeController::idlePollingInterval);
}

TEST_F(AppExposeControllerTest, WithTheRestoreSettingOffOnlyTheFlagFollowsAppExpose)
{
    // Set before make(), so the controller starts with the panel switched off.
    preferences.appExposeRestoreWindows = false;
    make();
    EXPECT_TRUE(controller->isMonitoring()) << "the Dock preview needs the flag";
    showAppExpose();
    EXPECT_TRUE(dock.isApplicationExposeActive());
    EXPECT_FALSE(controller->isPanelVisible());

    // With nothing left that needs the surface, nothing is watched and the flag clears.
    preferences.dockPreviewEnabled = false;
    EXPECT_TRUE(controller->isMonitoring()) << "the Dock flick still needs it";
    preferences.flickDockEnabled = false;
    // The preferences take effect without the clock moving. App Exposé is still up at this point,
    // so the flag clears because the watching stopped and not because a poll saw the end.
    EXPECT_FALSE(controller->isMonitoring());
    EXPECT_FALSE(dock.isApplicationExposeActive());
}

TEST_F(AppExposeControllerTest, ADockClickChoosesTheApplicationUntilItExpiresOrAnotherClickOrTheEndDropsIt)
{
    struct Case {
        const char *name;
        double wait; // after the Dock click
        bool clickElsewhere;
        bool menuOpen; // the Dock item's menu stays open meanwhile
        bool viewerShown;
    };
    // The choice lasts 1.5 seconds after the click, but an open Dock menu keeps it alive: in the
    // last row 2 seconds pass and the viewer is still chosen. Without a choice the frontmost
    // editor is presented.
    const Case cases[] = {
        {"within 1.5 s", 1.0, false, false, true},
        {"after 1.5 s", 2.0, false, false, false},
        {"a click elsewhere", 0.1, true, false, false},
        {"menu open for 2 s", 2.0, false, true, true},
    };
    for (const Case &c : cases) {
        make();
        clickDockItem(*viewer);
        // Known at once, before App Exposé appears, because the click comes first and opens it.
        EXPECT_EQ(controller->dockSelectionProcessIdentifier(), viewer->processIdentifier()) << c.name;
        if (c.clickElsewhere)
            press(Point{700, 450});
        // Opened after the click, so the wait below runs entirely with the menu showing.
        dock.menuOpen = c.menuOpen;
        scheduler.advance(c.wait);
        // Closed before App Exposé comes up, because an open menu would keep the panel away.
        dock.menuOpen = false;
        showAppExpose();
        EXPECT_EQ(controller->presentedProcessIdentifier(), (c.viewerShown ? viewer : editor)->processIdentifier())
            << c.name;

        appExpose.end();
        scheduler.advance(AppExposeController::activePollingInterval);
        EXPECT_EQ(controller->dockSelectionProcessIdentifier(), std::nullopt) << c.name << ": the end drops it";
        controller.reset();
    }
}

TEST_F(AppExposeControllerTest, AContextMenuClickOnTheDockYieldsThePanel)
{
    struct Case {
        const char *name;
        Platform::PointerEventType type;
        std::uint64_t modifiers;
        bool yields;
    };
    // A control click opens a context menu just as a right click does, so both make room for it.
    // No Dock item is set in this test, so the click need not hit an application.
    const Case cases[] = {
        {"right click", Platform::PointerEventType::rightMouseDown, 0, true},
        {"control click", Platform::PointerEventType::leftMouseDown, ModifierFlag::control, true},
        {"plain click", Platform::PointerEventType::leftMouseDown, 0, false},
    };
    for (const Case &c : cases) {
        make();
        showAppExpose();
        ASSERT_TRUE(controller->isPanelVisible()) << c.name;
        press(dockPoint, c.type, c.modifiers);
        // The panel goes with the click itself, without waiting for a poll.
        EXPECT_EQ(controller->isPanelVisible(), !c.yields) << c.name;
        scheduler.advance(0.3);
        EXPECT_EQ(controller->isPanelVisible(), !c.yields) << c.name << ": at least 0.35 s";
        // Now 0.4 seconds after the click, past the 0.35 for which the panel stays away when no
        // menu is reported.
        scheduler.advance(0.1);
        EXPECT_TRUE(controller->isPanelVisible()) << c.name;
        appExpose.end();
        scheduler.advance(AppExposeController::activePollingInterval);
        controller.reset();
    }

    // While the menu stays open the panel stays away, and comes back 0.15 s after it closed.
    make();
    showAppExpose();
    dock.menuOpen = true;
    // Much longer than the 0.35 seconds, so it is the open menu that holds the panel back.
    scheduler.advance(1.0);
    EXPECT_FALSE(controller->isPanelVisible());
    dock.menuOpen = false;
    scheduler.advance(0.1);
    EXPECT_FALSE(controller->isPanelVisible());
    // Now 0.2 seconds after the menu closed, past the 0.15 that the panel still waits.
    scheduler.advance(0.1);
    EXPECT_TRUE(controller->isPanelVisible());
}

TEST_F(AppExposeControllerTest, AnUnchangedListOnlyRefreshesTheCards)
{
    make();
    showAppExpose();
    ASSERT_TRUE(controller->isPanelVisible());
    // Taken while the panel is settled, to tell a plain refresh from a rebuild afterwards.
    const int enumerations = controller->enumerationCount();
    const QUuid generation = controller->thumbnailLoader().generation();
    const Rect frame = controller->presentation().frame();
    // The extra 0.1 leaves room for the poll that follows the refresh interval, yet is too short
    // for a second enumeration.
    scheduler.advance(AppExposeController::windowRefreshInterval + 0.1);
    EXPECT_EQ(controller->enumerationCount(), enumerations + 1) << "enumerated again after 0.5 s";
    EXPECT_EQ(controller->thumbnailLoader().generation(), generation) << "thumbnails not reloaded";
    EXPECT_EQ(controller->presentation().frame(), frame);

    // A second missing window is a new list: the panel grows and the loader starts again.
    addListed(*editor, {.title = "Later", .frame = {250, 150, 600, 400}, .minimized = true});
    scheduler.advance(AppExposeController::windowRefreshInterval + 0.1);
    EXPECT_EQ(listedTitles().size(), 2);
    EXPECT_NE(controller->thumbnailLoader().generation(), generation);
}

TEST_F(AppExposeControllerTest, ClosingACardReListsTheRestAndTheLastHides)
{
    addListed(*editor, {.title = "Later", .frame = {250, 150, 600, 400}, .minimized = true});
    make();
    showAppExpose();
    ASSERT_EQ(listedTitles().size(), 2);
    // The list is made again within the call: the clock does not move between here and the checks.
    controller->close(listed("Down"));
    EXPECT_EQ(closed, QStringList{"Down"});
    EXPECT_EQ(listedTitles(), QStringList{"Later"});
    EXPECT_TRUE(controller->isPanelVisible());
    // The open window is still there, but it is not one that App Exposé leaves out, so no card
    // remains and the panel goes.
    controller->close(listed("Later"));
    EXPECT_FALSE(controller->isPanelVisible());
}

TEST_F(AppExposeControllerLiveTest, AClickClosesAppExposeAndBringsTheWindowBack)
{
    struct Case {
        const char *name;
        DockPreviewClick click;
        bool toCurrentSpace;
    };
    const Case cases[] = {
        {"primary: into the current Space", DockPreviewClick::primary, true},
        {"secondary: into its own Space", DockPreviewClick::secondary, false},
    };
    // Minimized from a Space that is not shown now.
    const std::int64_t shown = desktop.mainDisplay()->currentSpace();
    // Added but not switched to, so the Space shown stays the current one.
    const std::int64_t other = desktop.mainDisplay()->addSpace();
    down->setSpaces({other});
    for (const Case &c : cases) {
        // The previous row has brought the window back and may have moved it, so the starting
        // state is set again.
        down->setMinimized(true);
        down->setSpaces({other});
        used.clear();
        make();
        // App Exposé does not close at the first look, so the restore has to keep looking before
        // it may touch the window.
        appExpose.setLooksBeforeClosing(3);
        showAppExpose();
        controller->restore(listed("Down"), c.click);
        // The panel disappears at once, while App Exposé is still closing.
        EXPECT_FALSE(controller->isPanelVisible()) << c.name;
        // The same key twice, with the flag true and then false, posted before any time has
        // passed.
        ASSERT_EQ(appExpose.postedEvents().size(), 2) << c.name;
        EXPECT_EQ(appExpose.postedEvents()[0], (Platform::KeyEvent{53, true})) << c.name;
        EXPECT_EQ(appExpose.postedEvents()[1], (Platform::KeyEvent{53, false})) << c.name;
        // Long enough for the looks and for the activation that follows.
        scheduler.advance(0.5);
        EXPECT_FALSE(appExpose.isShowing()) << c.name;
        EXPECT_FALSE(controller->isRestoring()) << c.name;
        EXPECT_FALSE(down->isMinimized()) << c.name;
        // A primary click moves the window to the Space being shown, while a secondary one leaves
        // it in the Space it was minimized from.
        EXPECT_EQ(down->spaces(), QList<std::int64_t>{c.toCurrentSpace ? shown : other}) << c.name;
        EXPECT_EQ(used, QList<ProductFeature>{ProductFeature::missionControl}) << c.name;
        controller.reset();
        // The next row counts two events again, so the ones from this row must go.
        appExpose.clearPostedEvents();
    }
}

TEST_F(AppExposeControllerLiveTest, AHiddenApplicationListsEveryWindowAndAClickShowsAnOpenOneWhereItIs)
{
    // Added without addListed(), because the live environment finds windows through the window
    // service and not in the fixture's lists.
    SimWindow &shown = viewer->addWindow({.title = "Shown", .frame = {300, 200, 500, 400}});
    const QList<std::int64_t> spaces = shown.spaces();
    viewer->setHidden(true);
    make();
    // The editor is frontmost, so the Dock click is what makes App Exposé's companion present the
    // viewer.
    clickDockItem(*viewer);
    showAppExpose();
    ASSERT_EQ(controller->presentedProcessIdentifier(), viewer->processIdentifier());
    EXPECT_EQ(listedTitles().size(), 2) << "the open window of a hidden application too";
    controller->restore(listed("Shown"), DockPreviewClick::primary);
    scheduler.advance(0.5);
    EXPECT_FALSE(viewer->isHidden());
    EXPECT_EQ(desktop.frontmostApplication(), viewer);
    EXPECT_EQ(shown.spaces(), spaces) << "not moved";
    // Showing the application does not bring back its minimized window, which was not the one
    // clicked.
    EXPECT_TRUE(viewerDown->isMinimized());
}

TEST_F(AppExposeControllerTest, KeyEventsThatCannotBeMadeLeaveThePanel)
{
    make();
    showAppExpose();
    appExpose.setKeyEventsAvailable(false);
    // App Exposé is closed with key events, so without them the restore stops before it changes
    // anything. The panel stays usable and no wait is left behind.
    controller->restore(listed("Down"), DockPreviewClick::primary);
    EXPECT_TRUE(controller->isPanelVisible());
    EXPECT_FALSE(controller->isRestoring());
    EXPECT_TRUE(appExpose.postedEvents().isEmpty());
}

TEST_F(AppExposeControllerTest, AppExposeStillUpAfter30LooksActivatesNothingAndKeepsThePanelAway)
{
    make();
    // Far more looks than the controller takes, so for this test App Exposé never closes by
    // itself.
    appExpose.setLooksBeforeClosing(1000);
    showAppExpose();
    controller->restore(listed("Down"), DockPreviewClick::primary);
    // Time for all 30 looks. After that the restore gives up without activating the window or
    // counting a use.
    scheduler.advance(1.6);
    EXPECT_FALSE(controller->isRestoring());
    EXPECT_TRUE(activations.isEmpty());
    EXPECT_TRUE(used.isEmpty());
    // Polls go on and still see App Exposé, but the panel must not return over a session whose
    // restore has failed.
    scheduler.advance(1.0);
    EXPECT_FALSE(controller->isPanelVisible()) << "suppressed while the session lasts";
    EXPECT_TRUE(controller->isSessionSuppressed());

    // The suppression belongs to this one session: its end lifts it, and the next App Exposé gets
    // its panel again.
    appExpose.end();
    scheduler.advance(AppExposeController::activePollingInterval);
    EXPECT_FALSE(controller->isSessionSuppressed());
    showAppExpose();
    EXPECT_TRUE(controller->isPanelVisible());
}

TEST_F(AppExposeControllerTest, AResetOutdatesTheWaitingRestoreAndOnlyTheNewestActivates)
{
    addListed(*editor, {.title = "Later", .frame = {250, 150, 600, 400}, .minimized = true});
    make();
    // Keeps the first restore waiting, so that it can be interrupted.
    appExpose.setLooksBeforeClosing(1000);
    showAppExpose();
    controller->restore(listed("Down"), DockPreviewClick::secondary);
    scheduler.advance(0.2);
    ASSERT_TRUE(controller->isRestoring());

    // A shortcut recording holds everything: the waiting restore is dropped.
    controller->setShortcutCaptureActive(true);
    EXPECT_FALSE(controller->isRestoring());
    controller->setShortcutCaptureActive(false);
    // From here App Exposé closes without delay, so a leftover wait of the first restore would get
    // its chance too.
    appExpose.setLooksBeforeClosing(0);
    appExpose.show();
    scheduler.advance(AppExposeController::idlePollingInterval);
    ASSERT_TRUE(controller->isPanelVisible());
    // Both cards are back, as the dropped restore did not touch its window.
    EXPECT_EQ(listedTitles().size(), 2);
    controller->restore(listed("Later"), DockPreviewClick::secondary);
    scheduler.advance(0.5);
    ASSERT_EQ(activations.size(), 1) << "the older one never activates";
    EXPECT_EQ(activations[0].title, QStringLiteral("Later")) << "the newer restore";
    EXPECT_EQ(used.size(), 1);
}

TEST_F(AppExposeControllerTest, ARestoreWaitingWhenTheControllerGoesDoesNothing)
{
    make();
    appExpose.setLooksBeforeClosing(1000);
    showAppExpose();
    controller->restore(listed("Down"), DockPreviewClick::primary);
    scheduler.advance(0.1);
    ASSERT_TRUE(controller->isRestoring());
    controller.reset();
    EXPECT_FALSE(dock.applicationExposePointerEvent) << "its hooks go with it";
    // Ends App Exposé, which is what the waiting restore was looking for. Had the wait outlived
    // the controller, it would now go on to activate the window.
    appExpose.end();
    scheduler.advance(2);
    EXPECT_TRUE(activations.isEmpty());
}

TEST_F(AppExposeControllerTest, ThePanelStaysOnTheScreenOfItsSession)
{
    desktop.addDisplay({.frame = {0, 0, 1440, 900}});
    // Lies to the right of the first display, from x 1440 to 2720.
    SimDisplay &second = desktop.addDisplay({.frame = {1440, 0, 1280, 800}});
    addListed(*editor, {.title = "Later", .frame = {250, 150, 600, 400}, .minimized = true});
    make();
    showAppExpose();
    const std::optional<std::uint32_t> first = controller->sessionDisplayID();
    ASSERT_TRUE(first.has_value());
    EXPECT_NE(*first, second.id());
    // Onto the second display, which a newly chosen screen would follow.
    simDisplays().setPointerLocation(Point{2000, 400});
    // Closing a card lists and places the panel again, which is the moment when it could jump to
    // the pointer's display.
    controller->close(listed("Down"));
    ASSERT_TRUE(controller->isPanelVisible());
    EXPECT_EQ(controller->sessionDisplayID(), first);
    EXPECT_LT(controller->presentation().frame().maxX(), 1440);
}

TEST_F(AppExposeControllerTest, WithoutScreenCaptureNoCardShowsALoadingState)
{
    permissions.setScreenCaptureAllowed(false);
    make();
    showAppExpose();
    // The panel itself needs no capture permission: cards are still listed, just without pictures.
    ASSERT_TRUE(controller->isPanelVisible());
    // A loading mark would never go away, since no capture is started that could end it.
    EXPECT_TRUE(controller->model().thumbnailLoadingIDs.value().isEmpty());
    EXPECT_EQ(controller->thumbnailLoader().inFlightCount(), 0);
}

TEST_F(AppExposeControllerTest, WithoutAccessibilityOnlyTheFlagIsKept)
{
    // The flag comes from polling for App Exposé and still works, while the panel is not offered.
    desktop.setAccessibilityTrusted(false);
    make();
    showAppExpose();
    EXPECT_TRUE(dock.isApplicationExposeActive());
    EXPECT_FALSE(controller->isPanelVisible());
}

} // namespace
} // namespace Vorazar
