// The menu-target protocol: sessions, the one coalesced scan task, stale results, optimistic
// active actions, the failed-action refresh, and the status rules the menus read.

#include "App/AppControllerFixture.h"

using namespace Vorazar;
using namespace Vorazar::Testing;

namespace {

// Gives the value a test resolves a pending scan with. Left alone, the defaults yield the title
// "notes" and a count of 3, which the later expectations of editorTarget("notes", ...) and
// tileableWindowCount rely on. Passing std::nullopt stands for a scan that detected no action.
MenuTargetScanResult scanned(std::optional<WindowAction> action, const QString &title = QStringLiteral("notes"),
                             int tileable = 3)
{
    return MenuTargetScanResult{action, title, tileable};
}

class AppControllerMenuTargetTest : public AppControllerFixture {
protected:
    // The preferences are stored and the editor is activated before a test first asks for the
    // controller, so the controller finds onboarding done, the master switch on and the editor in
    // front.
    AppControllerMenuTargetTest()
    {
        store([](PreferencesStore &preferences) {
            preferences.hasCompletedOnboarding = true;
            preferences.masterEnabled = true;
        });
        desktop.activate(editor);
    }

    // Opens the menu and lets its first scan start.
    AppController &opened()
    {
        // prepareMenuTarget only queues the scan task, so the scheduler has to run before scans[0]
        // exists. The scan is still unresolved on return: each test decides when and with what it
        // ends.
        auto &app = controller();
        app.prepareMenuTarget();
        scheduler.runUntilIdle();
        return app;
    }

    // With two empty arguments this is the placeholder shown before a scan has answered; with a
    // title and an action it is the target after one. The fourth field stays empty in both.
    MenuTarget editorTarget(std::optional<QString> title, std::optional<WindowAction> action) const
    {
        return MenuTarget{editor.processIdentifier(), "Editor", std::move(title), std::nullopt, action};
    }

    // Default member initialisers run before the constructor body, which is why the body can
    // already activate this application.
    SimApplication &editor = addApplication("com.example.editor");
};

TEST_F(AppControllerMenuTargetTest, OpeningShowsAPlaceholderThenTheScanResult)
{
    auto &app = controller();
    app.prepareMenuTarget();
    // These four checks run before any scheduler turn, so the exclusion, the preferred process and
    // the placeholder must all be set inside prepareMenuTarget itself.
    EXPECT_TRUE(app.windowManager().excludesOwnProcess());
    EXPECT_EQ(app.windowManager().preferredTargetProcessIdentifier(), editor.processIdentifier());
    EXPECT_EQ(app.menuTarget.value(), editorTarget(std::nullopt, std::nullopt));
    EXPECT_TRUE(scans.empty()); // the scan task begins on a later turn

    scheduler.runUntilIdle();
    ASSERT_EQ(scans.size(), 1u);
    EXPECT_EQ(scans[0]->processIdentifier, editor.processIdentifier());
    EXPECT_EQ(scans[0]->snapGap, app.preferences().snapGap.value());
    // Resolving resumes the waiting scan task within this call. The new target, the count and the
    // idle state can therefore be checked without running the scheduler.
    scans[0]->result.resolve(scanned(WindowAction::leftHalf));
    EXPECT_EQ(app.menuTarget.value(), editorTarget("notes", WindowAction::leftHalf));
    EXPECT_EQ(app.tileableWindowCount.value(), 3);
    EXPECT_FALSE(app.isMenuScanRunning());

    // Releasing undoes at once everything the opening set: the target, the count, the exclusion
    // and the preferred process.
    app.releaseMenuTarget();
    EXPECT_EQ(app.menuTarget.value(), std::nullopt);
    EXPECT_EQ(app.tileableWindowCount.value(), 0);
    EXPECT_FALSE(app.windowManager().excludesOwnProcess());
    EXPECT_EQ(app.windowManager().preferredTargetProcessIdentifier(), std::nullopt);
    // The remembered application survives to the next opening.
    EXPECT_NE(app.lastForegroundApplication(), nullptr);
}

TEST_F(AppControllerMenuTargetTest, RequestsDuringAScanCollapseIntoOneRerun)
{
    auto &app = opened();
    ASSERT_EQ(scans.size(), 1u);
    // Three requests arrive while scans[0] is pending. They are remembered as one wish to scan
    // again, so the total is 1 + 1 = 2 scans and not 1 + 3 = 4.
    for (int request = 0; request < 3; ++request)
        app.requestMenuTargetRefresh();
    scheduler.runUntilIdle();
    EXPECT_EQ(scans.size(), 1u);

    scans[0]->result.resolve(scanned(std::nullopt));
    // The rerun starts while scans[0] is being resolved, and the scan counts as running without a
    // gap between the two passes.
    ASSERT_EQ(scans.size(), 2u);
    EXPECT_TRUE(app.isMenuScanRunning());
    scans[1]->result.resolve(scanned(WindowAction::rightHalf));
    // Turns the scheduler to show that no further pass was left queued by the other two requests.
    scheduler.runUntilIdle();
    EXPECT_EQ(scans.size(), 2u);
    EXPECT_FALSE(app.isMenuScanRunning());
    EXPECT_EQ(app.menuTarget.value(), editorTarget("notes", WindowAction::rightHalf));
}

TEST_F(AppControllerMenuTargetTest, RefreshAsyncWaitsForTheRunningScanAndItsRerun)
{
    auto &app = opened();
    bool finished = false;
    // A coroutine lambda reaches its captures through the closure object. The closure is kept in a
    // named variable so that it outlives the suspended body, which still writes finished after the
    // last scan.
    const auto wait = [&]() -> QCoro::Task<> {
        auto refresh = app.refreshMenuTargetAsync();
        co_await refresh;
        finished = true;
    };
    // A QCoro task starts running when it is called, and dropping the returned task does not stop
    // it. The body is now suspended in the refresh.
    wait();
    EXPECT_FALSE(finished);
    scans[0]->result.resolve(scanned(std::nullopt));
    ASSERT_EQ(scans.size(), 2u); // the waiter asked for one more pass
    EXPECT_FALSE(finished);
    scans[1]->result.resolve(scanned(std::nullopt));
    EXPECT_TRUE(finished);

    // With the menu closed it returns at once and scans nothing.
    app.releaseMenuTarget();
    finished = false;
    // No scheduler turn follows, so finished can only be true if the refresh completed within the
    // call.
    wait();
    EXPECT_TRUE(finished);
    EXPECT_EQ(scans.size(), 2u);
}

TEST_F(AppControllerMenuTargetTest, ClosingDuringAScanDropsItsResultAndKeepsTheNewerTask)
{
    auto &app = opened();
    // Closing and reopening while scans[0] is unresolved leaves two scans pending, one for each
    // session. They are then resolved oldest first to show that the old one cannot touch the new
    // session.
    app.releaseMenuTarget();
    app.prepareMenuTarget();
    scheduler.runUntilIdle();
    ASSERT_EQ(scans.size(), 2u);

    // If this result were accepted, the target would show "stale" and maximize. The placeholder of
    // the second opening has to remain instead.
    scans[0]->result.resolve(scanned(WindowAction::maximize, "stale"));
    EXPECT_EQ(app.menuTarget.value(), editorTarget(std::nullopt, std::nullopt));
    EXPECT_TRUE(app.isMenuScanRunning()); // the cancelled task left the newer handle alone

    scans[1]->result.resolve(scanned(WindowAction::leftHalf));
    EXPECT_EQ(app.menuTarget.value(), editorTarget("notes", WindowAction::leftHalf));
    EXPECT_FALSE(app.isMenuScanRunning());
}

TEST_F(AppControllerMenuTargetTest, AScanThatStopsWithItsTaskEndsSafelyOnCloseAndOnDestruction)
{
    // Has to be set before opened() starts the first scan. The test resolves neither scan: the
    // first is ended by closing the menu, the second by destroying the controller.
    scansStopWithToken = true;
    auto &app = opened();
    ASSERT_EQ(scans.size(), 1u);
    app.releaseMenuTarget();
    EXPECT_FALSE(app.isMenuScanRunning());
    EXPECT_EQ(app.menuTarget.value(), std::nullopt);

    app.prepareMenuTarget();
    scheduler.runUntilIdle();
    ASSERT_EQ(scans.size(), 2u);
    // The reference app dangles from here on and must not be used. The scheduler runs once more so
    // that work still queued by the cancelled scan gets its chance to run after the controller is
    // gone.
    destroyController();
    scheduler.runUntilIdle();
}

TEST_F(AppControllerMenuTargetTest, AMenuActionDuringAScanKeepsItsActionUntilNothingIsPending)
{
    auto &app = opened();
    scans[0]->result.resolve(scanned(WindowAction::rightHalf));
    // A second scan is put in flight first, so that the action below is performed while a scan is
    // pending.
    app.requestMenuTargetRefresh();
    scheduler.runUntilIdle();
    ASSERT_EQ(scans.size(), 2u);

    app.perform(WindowAction::leftHalf);
    EXPECT_EQ(app.menuTarget.value()->activeAction, WindowAction::leftHalf); // at once
    // The scan reports rightHalf, but the action requested at the menu has not finished yet, so
    // leftHalf stays. Only the scheduler turn below lets that action end.
    scans[1]->result.resolve(scanned(WindowAction::rightHalf));
    EXPECT_EQ(app.menuTarget.value()->activeAction, WindowAction::leftHalf);

    // The action failed (no window to place), so the target is scanned again; with nothing
    // pending the detected action replaces the optimistic one.
    scheduler.runUntilIdle();
    ASSERT_EQ(scans.size(), 3u);
    scans[2]->result.resolve(scanned(WindowAction::rightHalf));
    scheduler.runUntilIdle();
    EXPECT_EQ(app.menuTarget.value()->activeAction, WindowAction::rightHalf);
    // Replacing the optimistic action asks for no further scan; otherwise a failed action would
    // keep the menu rescanning.
    EXPECT_EQ(scans.size(), 3u);
}

TEST_F(AppControllerMenuTargetTest, AFailedActionRefreshesOnlyWhileTheMenuIsOpen)
{
    auto &app = opened();
    scans[0]->result.resolve(scanned(std::nullopt));
    // The editor has no window here, so the layout fails. With the menu open that brings the count
    // from 1 to 2 scans; the same failure after closing leaves it at 2.
    app.perform(WindowAction::leftHalf);
    scheduler.runUntilIdle();
    EXPECT_EQ(scans.size(), 2u);
    scans[1]->result.resolve(scanned(std::nullopt));

    app.releaseMenuTarget();
    app.perform(WindowAction::leftHalf);
    scheduler.runUntilIdle();
    EXPECT_EQ(scans.size(), 2u);
}

TEST_F(AppControllerMenuTargetTest, PerformIsRefusedWhileTerminatingPausedOrSwitchedOff)
{
    FakeFlagService flags;
    analytics->flags = &flags;
    store([](PreferencesStore &preferences) { preferences.analyticsEnabled = true; });
    auto &app = controller();
    // Published after the controller exists, so it has to react to a flag that changes while it
    // runs.
    flags.publish({{flagKey(ProductFeature::tiling), false}});

    // Accessibility is not asked: the window service answers for it.
    desktop.setAccessibilityTrusted(false);
    app.permissions().refresh();
    app.perform(WindowAction::leftHalf);
    app.perform(WindowAction::tileColumns);
    // leftHalf is a layout and passes although Accessibility is not trusted; tileColumns depends
    // on the tiling flag and leaves no event.
    EXPECT_EQ(analytics->events, QStringList({"window_action_requested.leftHalf"}));

    app.preferences().masterEnabled = false;
    app.perform(WindowAction::leftHalf);
    // Switched back on so that the next refusal can come only from isTerminating.
    app.preferences().masterEnabled = true;
    app.isTerminating = true;
    app.perform(WindowAction::leftHalf);
    EXPECT_EQ(analytics->events.size(), 1);
}

TEST_F(AppControllerMenuTargetTest, TheRememberedApplicationQuittingHandsTheTargetOn)
{
    // An accessory application is not remembered when activated, so the editor stays the target
    // until it quits.
    auto &helper = addApplication("com.example.helper", Platform::ActivationPolicy::accessory);
    auto &app = opened();
    scans[0]->result.resolve(scanned(std::nullopt));

    // The frontmost application turns regular only after it was activated, so it was never
    // remembered; it takes over when the remembered one quits.
    desktop.activate(helper);
    scheduler.runUntilIdle();
    // Changes the policy without a new activation, so the controller can learn of it only by
    // looking at the frontmost application when the editor terminates.
    helper.state().activationPolicy = Platform::ActivationPolicy::regular;
    editor.terminate();
    scheduler.runUntilIdle();
    ASSERT_NE(app.lastForegroundApplication(), nullptr);
    EXPECT_EQ(app.lastForegroundApplication()->processIdentifier(), helper.processIdentifier());
    EXPECT_EQ(app.menuTarget.value()->processIdentifier, helper.processIdentifier());
    ASSERT_EQ(scans.size(), 2u);
    EXPECT_EQ(scans[1]->processIdentifier, helper.processIdentifier());
    scans[1]->result.resolve(scanned(std::nullopt));

    // With no other regular application the target is cleared.
    helper.terminate();
    scheduler.runUntilIdle();
    EXPECT_EQ(app.lastForegroundApplication(), nullptr);
    EXPECT_EQ(app.menuTarget.value(), std::nullopt);
    EXPECT_EQ(app.windowManager().preferredTargetProcessIdentifier(), std::nullopt);
}

TEST_F(AppControllerMenuTargetTest, ActivationsWhileOpenPublishAPlaceholderOnlyForAnotherApplication)
{
    auto &browser = addApplication("com.example.browser");
    // An empty name must not keep the placeholder from being published; the target is checked
    // below by process identifier.
    browser.state().name = QString();
    auto &app = opened();
    scans[0]->result.resolve(scanned(WindowAction::leftHalf));

    // Activating the application that is already the target rescans it but keeps the title and
    // action on show, so the menu does not fall back to a placeholder.
    desktop.activate(editor);
    scheduler.runUntilIdle();
    EXPECT_EQ(app.menuTarget.value(), editorTarget("notes", WindowAction::leftHalf));
    ASSERT_EQ(scans.size(), 2u);
    scans[1]->result.resolve(scanned(WindowAction::leftHalf));

    desktop.activate(browser);
    scheduler.runUntilIdle();
    // scans[2] is still unresolved, so the zero comes from the switch to another application and
    // not from a scan result.
    EXPECT_EQ(app.tileableWindowCount.value(), 0);
    ASSERT_TRUE(app.menuTarget.value());
    EXPECT_EQ(app.menuTarget.value()->processIdentifier, browser.processIdentifier());
    EXPECT_EQ(scans.size(), 3u);
}

TEST_F(AppControllerMenuTargetTest, TheSnapGapRescansOnlyWhileTheMenuIsOpen)
{
    auto &app = controller();
    // The menu is closed, so the new gap is stored without a scan; the next opening scans anyway.
    app.preferences().snapGap = 12;
    scheduler.runUntilIdle();
    EXPECT_TRUE(scans.empty());

    app.prepareMenuTarget();
    scheduler.runUntilIdle();
    scans[0]->result.resolve(scanned(std::nullopt));
    app.preferences().snapGap = 4;
    scheduler.runUntilIdle();
    ASSERT_EQ(scans.size(), 2u);
    EXPECT_EQ(scans[1]->snapGap, 4);
}

TEST_F(AppControllerMenuTargetTest, AnAppliedLayoutMarksTheTargetAndItsFinishedTransitionRescans)
{
    // Unlike the tests of failing actions, this one needs a focused window, so that the layout is
    // really placed.
    SimWindow &window = editor.addWindow({.title = "Doc", .frame = Rect{100, 100, 800, 600}});
    editor.setFocusedWindow(&window);
    auto &app = controller();
    app.windowManager().start();
    app.prepareMenuTarget();
    scheduler.runUntilIdle();
    scans[0]->result.resolve(scanned(std::nullopt, "Doc"));

    // A layout placed by a hot key (not through the controller) while the menu is open.
    app.windowManager().perform(WindowAction::rightHalf, WindowTransitionFallbackMode::immediateAX);
    scheduler.runUntilIdle();
    // The first scan detected nothing and the second is unresolved, so rightHalf can only come
    // from the window manager reporting the placed layout.
    EXPECT_EQ(app.menuTarget.value()->activeAction, WindowAction::rightHalf);
    ASSERT_EQ(scans.size(), 2u);
    scans[1]->result.resolve(scanned(WindowAction::rightHalf, "Doc"));
    app.windowManager().stop();
}

TEST_F(AppControllerMenuTargetTest, StatusAndPresentationFollowSwitchPermissionRecorderAndTermination)
{
    auto &app = controller();
    struct Case {
        bool master;
        bool trusted;
        bool recording;
        SettingsOperationalStatus status;
        MenuBarPresentation presentation;
        bool canPerform;
    };
    // The rows fix which state wins. In the first, paused hides the missing permission. In the
    // last, recording takes over the menu bar while the operational status remains paused, so the
    // two answers differ on purpose.
    const Case cases[] = {
        {false, false, false, SettingsOperationalStatus::paused, MenuBarPresentation::paused, false},
        {true, false, false, SettingsOperationalStatus::setupRequired, MenuBarPresentation::needsAccessibility, false},
        {true, true, false, SettingsOperationalStatus::running, MenuBarPresentation::ready, true},
        {false, true, true, SettingsOperationalStatus::paused, MenuBarPresentation::recording, false},
    };
    for (const Case &c : cases) {
        app.preferences().masterEnabled = c.master;
        desktop.setAccessibilityTrusted(c.trusted);
        // The simulated trust changes outside the controller; the refresh makes the permission
        // service read it before the checks.
        app.permissions().refresh();
        recorder->recording = c.recording;
        EXPECT_EQ(app.operationalStatus(), c.status);
        EXPECT_EQ(app.menuBarPresentation(), c.presentation);
        EXPECT_EQ(app.canPerformActions(), c.canPerform);
    }

    // Running: a tiling action is refused once tiling is switched off, a layout is not.
    app.preferences().masterEnabled = true;
    // The set names the features that are switched off. The last row of the table left the
    // recorder recording, so the accepted leftHalf also shows that canPerform does not depend on
    // it.
    app.featureAvailability = ProductFeatureAvailability{{ProductFeature::tiling}};
    EXPECT_TRUE(app.canPerform(WindowAction::leftHalf));
    EXPECT_FALSE(app.canPerform(WindowAction::tileGrid));
    app.isTerminating = true;
    EXPECT_FALSE(app.canPerform(WindowAction::leftHalf));
}

} // namespace
