#include "Core/Windows/Activation/WindowActivationCoordinator.h"
#include "Core/Windows/Proxy/WindowProxyTransitionFixture.h"

#include "Core/Windows/Proxy/WindowProxyTransitionCoordinator.h"
#include "Features/Animations/Proxy/ProxyControllerFixture.h"
#include "Shared/Completion.h"

using namespace Vorazar;
using Animation = WindowTransitionAnimationOutcome;
using Candidate = WindowTransitionCandidate;
using ProxyOutcome = WindowProxyAnimationOutcome;
using Reason = WindowAnimationFailureReason;

namespace {

class WindowProxyFallbackTest : public Testing::WindowProxyTransitionFixture {
protected:
    // The window's transition made the current run, as the proxy transition holds it.
    QUuid currentRun(SimWindow &window)
    {
        WindowManagerService &s = service();
        const WindowTransitionIdentifier transition = s.beginTransition(std::nullopt);
        s.becomeCurrentFrameAnimation(transition, window.handle(), window.windowNumber(), std::nullopt, target);
        return transition.id;
    }

    qsizetype writesTo(const SimWindow &window) const
    {
        qsizetype count = 0;
        for (const SimCallRecord &call : desktop.accessibilityLog())
            count += call.call == SimCall::write && call.element == window.handle();
        return count;
    }

    const Rect start{100, 100, 800, 600};
    const Rect target{400, 150, 700, 500};
    const Candidate sampled = Candidate::sampledAX(0.18, 30);
};

TEST_F(WindowProxyFallbackTest, TheFallbackRunsItsCandidate)
{
    struct Case {
        const char *name;
        bool capture; // the capture fallback, else the commit fallback
        Candidate candidate;
        std::optional<NativeWindowTilingPlacement> native;
        Candidate afterNative;
        bool unreadable = false;
        bool succeeded;
        Candidate::Kind ran;
        bool unverified;
        bool moved;
    };
    const QList<Case> cases = {
        {"native performs", true, Candidate::native(), NativeWindowTilingPlacement::performed, sampled, false, true,
         Candidate::Kind::native, false, false},
        {"native indeterminate", true, Candidate::native(), NativeWindowTilingPlacement::indeterminate, sampled, false,
         true, Candidate::Kind::native, true, false},
        {"native declines", true, Candidate::native(), NativeWindowTilingPlacement::declined, sampled, false, true,
         Candidate::Kind::sampledAX, false, true},
        {"commit never native", false, Candidate::native(), std::nullopt, Candidate::native(), false, false,
         Candidate::Kind::native, false, false},
        {"immediate", false, Candidate::immediateAX(), std::nullopt, Candidate::immediateAX(), false, true,
         Candidate::Kind::immediateAX, false, true},
        {"sampled", false, sampled, std::nullopt, sampled, false, true, Candidate::Kind::sampledAX, false, true},
        {"unreadable start", true, sampled, std::nullopt, sampled, true, false, Candidate::Kind::sampledAX, false,
         false},
        {"blocked", true, Candidate::blocked(), std::nullopt, sampled, false, false, Candidate::Kind::blocked, false,
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SimWindow &window =
            addApplication(QString::fromLatin1(c.name).replace(' ', '-')).addWindow({.title = "Doc", .frame = start});
        WindowManagerService &s = proxyService();
        if (c.unreadable)
            window.failAttribute(QStringLiteral("AXPosition"), Platform::AXError::cannotComplete);
        const QUuid run = currentRun(window);
        int nativeCalls = 0;
        std::function<NativeWindowTilingPlacement()> native;
        if (c.native)
            native = [&] {
                ++nativeCalls;
                return *c.native;
            };
        std::optional<WindowProxyTransitionCoordinator::WindowProxyFallbackResult> result;
        if (c.capture)
            into(s.proxyTransition().runWindowProxyCaptureFallback(window.handle(), target, run, 1, c.candidate, native,
                                                                   c.afterNative),
                 &result);
        else
            into(s.proxyTransition().runWindowProxyCommitFallback(window.handle(), target, run, 1, c.candidate),
                 &result);
        scheduler.runUntilIdle();

        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->succeeded, c.succeeded);
        EXPECT_EQ(result->candidate.kind, c.ran);
        EXPECT_EQ(result->unverified, c.unverified);
        EXPECT_EQ(nativeCalls, c.native ? 1 : 0);
        EXPECT_EQ(window.frame() == target, c.moved);
        if (!c.moved) {
            EXPECT_EQ(writesTo(window), 0);
        }
        s.finishFrameAnimation(run);
    }
}

// A capture failure whose fallback is the sampled animation reports it as a sampled recovery
// with the controller's reason.
TEST_F(WindowProxyFallbackTest, ACaptureFailureRecoversSampled)
{
    SimWindow &window = addApplication("editor").addWindow({.title = "Doc", .frame = start});
    WindowManagerService &s = proxyService();
    driver->script = answering(ProxyOutcome::captureFailed(Reason::screenshotTimeout));
    s.transitionFrame(request(window, target));
    scheduler.runUntilIdle();

    EXPECT_EQ(window.frame(), target);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].placement, WindowPlacementOutcome::placed);
    EXPECT_EQ(reports[0].animation, Animation::sampledRecovery(Reason::screenshotTimeout));
    EXPECT_TRUE(reports[0].timings.recovery.has_value());
    const auto completed = eventsNamed(QStringLiteral("transition_completed"));
    ASSERT_EQ(completed.size(), 1);
    EXPECT_EQ(completed[0].details.value(QStringLiteral("transition")), QStringLiteral("sampled_recovery"));
    EXPECT_EQ(completed[0].details.value(QStringLiteral("initial_outcome")),
              toString(ProxyOutcome::captureFailed(Reason::screenshotTimeout)));
    EXPECT_FALSE(s.isFrameAnimationActive());
}

// A glide that ends cancelled while nothing superseded or stopped its run and the compositing
// manager is gone lost its stage with it, before or after its commit: the run places the window
// without the glide and reports it placed, never cancelled.
TEST_F(WindowProxyFallbackTest, AGlideWhoseStageWentAwayStillPlacesTheWindow)
{
    const auto cancelledWithoutCompositor = [this](WindowProxyAnimationRequest, WindowProxyAnimationCallbacks callbacks,
                                                   std::stop_token) -> QCoro::Task<ProxyOutcome> {
        auto presenting = callbacks.prepareToPresent();
        co_await presenting;
        captureAvailable = false;
        co_return ProxyOutcome::cancelled();
    };
    const auto committingThenCancelled = [this](WindowProxyAnimationRequest request,
                                                WindowProxyAnimationCallbacks callbacks,
                                                std::stop_token) -> QCoro::Task<ProxyOutcome> {
        auto presenting = callbacks.prepareToPresent();
        co_await presenting;
        auto committing = callbacks.commitTarget(request.startFrameAccessibility, request.targetFrameAccessibility);
        co_await committing;
        captureAvailable = false;
        co_return ProxyOutcome::cancelled();
    };
    struct Case {
        const char *name;
        Testing::ScriptedProxyDriver::Script script;
    };
    const Case cases[] = {
        {"before the commit", cancelledWithoutCompositor},
        {"after the commit", committingThenCancelled},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        reports.clear();
        captureAvailable = true;
        SimWindow &window =
            addApplication(QString::fromLatin1(c.name).replace(' ', '-')).addWindow({.title = "Doc", .frame = start});
        WindowManagerService &s = proxyService();
        driver->script = c.script;
        s.transitionFrame(request(window, target));
        scheduler.runUntilIdle();

        EXPECT_EQ(window.frame(), target);
        ASSERT_EQ(reports.size(), 1);
        EXPECT_EQ(reports[0].placement, WindowPlacementOutcome::placed);
        EXPECT_EQ(reports[0].animation, Animation::sampledRecovery(Reason::stageUnavailable));
        EXPECT_FALSE(s.isFrameAnimationActive());
    }
}

// The desktop changes while a glide to the second display prepares, with the real controller,
// which cancels the glide on a Space change and on a change of a display it moves on: a work
// area moved (the compositing manager's end makes its panel anew) or a display added leaves
// the glide to land; a display it moves on changed or removed ends it where the window is. The
// window lies on a display in every row.
TEST_F(WindowProxyFallbackTest, ADesktopChangeDuringAGlideEndsItOnlyWhereItMoves)
{
    const Rect rightFrame{1440, 0, 1440, 900};
    desktop.addDisplay({.frame = {0, 0, 1440, 900}});
    const std::uint32_t right = desktop.addDisplay({.frame = rightFrame}).id();
    std::optional<std::uint32_t> extra;
    desktop.setDockAutomaticallyHides(true);
    SimWindow &window = addApplication("editor").addWindow({.title = "Doc", .frame = start});
    struct Case {
        const char *name;
        std::function<void()> change;
        bool placed;
        bool afterTheCommit = false;
        std::optional<Rect> right; // the right display's frame when not the usual one
    };
    const Case cases[] = {
        {"the compositor gone",
         [this] {
             captureAvailable = false;
             desktop.setDockAutomaticallyHides(false);
             desktop.noteScreensChanged();
         },
         true},
        {"a work area moved",
         [this] {
             desktop.setDockAutomaticallyHides(false);
             desktop.noteScreensChanged();
         },
         true},
        {"a display added",
         [this, &extra] {
             extra = desktop.addDisplay({.frame = {2880, 0, 1440, 900}}).id();
             desktop.noteScreensChanged();
         },
         true},
        {"a display's frame changed",
         [this, right] {
             desktop.display(right)->config().frame = {1440, 0, 1280, 800};
             desktop.noteScreensChanged();
         },
         false},
        {"the display removed", [this, right] { desktop.removeDisplay(right); }, false},
        // The window written onto the display goes back to where it started.
        {"the display removed after the commit", [this, right] { desktop.removeDisplay(right); }, false, true},
        // The commit's position landed on the display (smaller than the window, so a size write
        // follows) when it goes away: the commit writes nothing more, and the next write fails (the
        // first write back): the window goes back as well.
        {.name = "the display removed under a commit, the next write failing",
         .change =
             [this, right, &window] {
                 desktop.removeDisplay(right);
                 window.failNext(SimCall::write, Platform::AXError::failure);
             },
         .placed = false,
         .afterTheCommit = true,
         .right = Rect{1440, 0, 720, 450}},
        {"a Space switch", [this] { emit desktop.simWorkspace().activeSpaceChanged(); }, false},
    };
    WindowManagerService &s = proxyService(false);
    scheduler.runUntilIdle();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.right) {
            desktop.display(right)->config().frame = *c.right;
            desktop.noteScreensChanged();
        }
        window.setFrame(start);
        events.clear();
        reports.clear();
        scheduler.runUntilIdle();
        ASSERT_TRUE(s.perform(WindowAction::nextDisplay, WindowTransitionFallbackMode::sampledAX));
        for (int step = 0; step < 5000 && eventsNamed(QStringLiteral("proxy_preparation_ready")).isEmpty(); ++step)
            scheduler.advance(0.001);
        ASSERT_EQ(window.frame(), start) << "committed before the change";
        for (int step = 0; c.afterTheCommit && step < 5000 && window.frame() == start; ++step)
            scheduler.advance(0.001);
        ASSERT_EQ(window.frame() != start, c.afterTheCommit);
        c.change();
        scheduler.runUntilIdle();

        ASSERT_EQ(reports.size(), 1);
        EXPECT_TRUE(eventsNamed(QStringLiteral("proxy_commit_failed")).isEmpty()) << "nothing more was written";
        EXPECT_EQ(reports[0].placement, c.placed ? WindowPlacementOutcome::placed : WindowPlacementOutcome::cancelled);
        if (c.placed) {
            ASSERT_TRUE(reports[0].targetFrame.has_value());
            EXPECT_EQ(window.frame(), *reports[0].targetFrame);
            EXPECT_GE(window.frame().minX(), 1440);
        } else {
            EXPECT_EQ(window.frame(), start);
        }
        EXPECT_TRUE(ScreenGeometry(desktop.displays()).liesOnADisplay(window.frame()))
            << toString(window.frame()).toStdString();

        // The desktop as it was.
        captureAvailable = true;
        desktop.setDockAutomaticallyHides(true);
        if (extra)
            desktop.removeDisplay(*std::exchange(extra, std::nullopt));
        if (!desktop.display(right)) {
            ASSERT_EQ(desktop.addDisplay({.frame = rightFrame, .id = right}).id(), right);
        }
        desktop.display(right)->config().frame = rightFrame;
        desktop.noteScreensChanged();
    }
}

// A display removed under a sampled move (the recovery after a failed capture, or the move on a
// desktop without a compositing manager) ends the move as it ends a glide: after the change the
// window is only written back onto a live display, and it ends on one.
TEST_F(WindowProxyFallbackTest, ADisplayRemovedUnderASampledMoveEndsIt)
{
    const Rect rightFrame{1440, 0, 1440, 900};
    desktop.addDisplay({.frame = {0, 0, 1440, 900}});
    const std::uint32_t right = desktop.addDisplay({.frame = rightFrame}).id();
    const Rect onTheRight{1700, 150, 700, 500};
    struct Case {
        const char *name;
        bool compositor;
        double removedAfter; // seconds into the sampled frames
    };
    const Case cases[] = {
        {"the recovery after a failed capture, early", true, 0.02},
        {"the recovery after a failed capture, late", true, 0.15},
        {"the move without a compositor, early", false, 0.02},
        {"the move without a compositor, late", false, 0.15},
    };
    WindowManagerService &s = proxyService();
    driver->script = answering(ProxyOutcome::captureFailed(Reason::screenshotTimeout));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        reports.clear();
        events.clear();
        captureAvailable = c.compositor;
        SimWindow &window =
            addApplication(QString::fromLatin1(c.name).replace(' ', '-')).addWindow({.title = "Doc", .frame = start});
        s.transitionFrame(request(window, onTheRight));
        while (eventsNamed(QStringLiteral("sampled_timeline_started")).isEmpty() && scheduler.advanceToNextEvent()) {}
        ASSERT_EQ(eventsNamed(QStringLiteral("sampled_timeline_started")).size(), 1);
        scheduler.advance(c.removedAfter);
        desktop.removeDisplay(right);
        QList<Rect> shown{window.frame()};
        for (int step = 0; step < 5000 && s.isFrameAnimationActive(); ++step) {
            scheduler.advance(0.001);
            if (window.frame() != shown.last())
                shown << window.frame();
        }
        scheduler.runUntilIdle();

        // After the frame at the change, only the way back: the start's origin, then its size.
        QStringList shownText;
        for (const Rect &frame : std::as_const(shown))
            shownText << toString(frame);
        for (qsizetype i = 1; i < shown.size(); ++i)
            EXPECT_EQ(shown[i].origin, start.origin) << shownText.join(' ').toStdString();
        if (shown.size() > 1) {
            EXPECT_EQ(shown.last(), start);
        }
        EXPECT_TRUE(ScreenGeometry(desktop.displays()).liesOnADisplay(window.frame()))
            << toString(window.frame()).toStdString();
        ASSERT_EQ(reports.size(), 1);
        EXPECT_EQ(reports[0].placement, WindowPlacementOutcome::cancelled);
        EXPECT_FALSE(s.isFrameAnimationActive());

        window.close();
        ASSERT_EQ(desktop.addDisplay({.frame = rightFrame, .id = right}).id(), right);
        scheduler.runUntilIdle();
    }
}

// A move within the right display while the desktop changes. The display going away leaves no
// live frame to go back to: the window is moved into the work area of the display left. The
// primary display (the left) changing only its height moves no other display: the move lands.
TEST_F(WindowProxyFallbackTest, AMoveWithinADisplayEndsOnlyWhereThatDisplayChanges)
{
    const Rect left{0, 0, 1440, 900};
    const std::uint32_t primary = desktop.addDisplay({.frame = left}).id();
    const Rect rightFrame{1440, 0, 1440, 900};
    const std::uint32_t right = desktop.addDisplay({.frame = rightFrame}).id();
    const Rect target{2100, 300, 700, 500};
    struct Case {
        const char *name;
        std::function<void()> change;
        WindowPlacementOutcome placement;
        Rect within; // where the window ends
    };
    const Case cases[] = {
        {"its display removed", [this, right] { desktop.removeDisplay(right); }, WindowPlacementOutcome::cancelled,
         left},
        {"the primary display's height changed",
         [this, primary] {
             desktop.display(primary)->config().frame = {0, 0, 1440, 800};
             desktop.noteScreensChanged();
         },
         WindowPlacementOutcome::placed, target},
    };
    WindowManagerService &s = proxyService();
    driver->script = answering(ProxyOutcome::captureFailed(Reason::screenshotTimeout));
    captureAvailable = false;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        reports.clear();
        events.clear();
        SimWindow &window = addApplication(QString::fromLatin1(c.name).replace(' ', '-'))
                                .addWindow({.title = "Doc", .frame = {1600, 100, 600, 400}});
        s.transitionFrame(request(window, target));
        while (eventsNamed(QStringLiteral("sampled_timeline_started")).isEmpty() && scheduler.advanceToNextEvent()) {}
        ASSERT_EQ(eventsNamed(QStringLiteral("sampled_timeline_started")).size(), 1);
        scheduler.advance(0.05);
        c.change();
        scheduler.runUntilIdle();

        EXPECT_TRUE(c.within.contains(window.frame())) << toString(window.frame()).toStdString();
        ASSERT_EQ(reports.size(), 1);
        EXPECT_EQ(reports[0].placement, c.placement);
        EXPECT_FALSE(s.isFrameAnimationActive());

        window.close();
        desktop.display(primary)->config().frame = left;
        if (!desktop.display(right)) {
            ASSERT_EQ(desktop.addDisplay({.frame = rightFrame, .id = right}).id(), right);
        }
        desktop.noteScreensChanged();
        scheduler.runUntilIdle();
    }
}

// The master switch turned off during a fallback ends the run cancelled, with the recovery as
// its animation.
TEST_F(WindowProxyFallbackTest, TheSwitchTurnedOffDuringAFallbackEndsTheRun)
{
    SimWindow &window = addApplication("editor").addWindow({.title = "Doc", .frame = start});
    WindowManagerService &s = proxyService();
    driver->script = answering(ProxyOutcome::unavailable(Reason::stageUnavailable));
    s.transitionFrame(request(window, target));
    while (eventsNamed(QStringLiteral("sampled_timeline_started")).isEmpty() && scheduler.advanceToNextEvent()) {}
    scheduler.advance(0.05);
    preferences.masterEnabled = false;
    scheduler.runUntilIdle();

    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].placement, WindowPlacementOutcome::cancelled);
    EXPECT_EQ(reports[0].animation, Animation::sampledRecovery(Reason::stageUnavailable));
    EXPECT_TRUE(eventsNamed(QStringLiteral("transition_completed")).isEmpty());
    EXPECT_FALSE(s.isFrameAnimationActive());
}

// A second shortcut for the window while its proxy prepares only redirects the preparation: one
// run, which ends at the second target.
TEST_F(WindowProxyFallbackTest, ASecondShortcutWhilePreparingOnlyRetargets)
{
    SimWindow &window = addApplication("editor").addWindow({.title = "Doc", .frame = start});
    WindowManagerService &s = proxyService();
    Completion<> prepared;
    driver->script = commitOnceAfter(prepared);
    EXPECT_TRUE(s.perform(WindowAction::leftHalf, WindowTransitionFallbackMode::sampledAX));
    scheduler.runUntilIdle();
    ASSERT_EQ(driver->requests.size(), 1);
    EXPECT_EQ(s.activePlacementTarget(), window.handle());

    EXPECT_TRUE(s.perform(WindowAction::rightHalf, WindowTransitionFallbackMode::sampledAX));
    prepared.resolve();
    scheduler.runUntilIdle();

    const Rect rightHalf = layoutFrame(WindowAction::rightHalf, start);
    EXPECT_EQ(driver->requests.size(), 1);
    EXPECT_EQ(eventsNamed(QStringLiteral("preparation_retargeted")).size(), 1);
    EXPECT_EQ(window.frame(), rightHalf);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].animation, Animation::compositor());
    EXPECT_EQ(reports[0].targetFrame, rightHalf);
}

// Another window's request cancels the running proxy and the controller's operation; the
// interrupted run reports itself cancelled.
TEST_F(WindowProxyFallbackTest, AnotherWindowsRequestCancelsTheProxy)
{
    SimApplication &editor = addApplication("editor");
    SimWindow &first = editor.addWindow({.title = "One", .frame = start});
    SimApplication &viewer = addApplication("viewer");
    SimWindow &second = viewer.addWindow({.title = "Two", .frame = {200, 200, 600, 400}});
    desktop.activate(editor);
    first.raise();
    WindowManagerService &s = proxyService();
    Completion<> never;
    driver->script = [&](WindowProxyAnimationRequest, WindowProxyAnimationCallbacks,
                         std::stop_token token) -> QCoro::Task<ProxyOutcome> {
        auto waiting = never.wait(token);
        co_await waiting;
        co_return ProxyOutcome::cancelled();
    };
    EXPECT_TRUE(s.perform(WindowAction::leftHalf, WindowTransitionFallbackMode::sampledAX));
    scheduler.runUntilIdle();
    ASSERT_TRUE(s.isFrameAnimationActive());
    const std::uint64_t generation = controller().generation();

    desktop.activate(viewer);
    second.raise();
    driver->script = answering(ProxyOutcome::completed());
    EXPECT_TRUE(s.perform(WindowAction::rightHalf, WindowTransitionFallbackMode::sampledAX));
    scheduler.runUntilIdle();

    EXPECT_GT(controller().generation(), generation);
    EXPECT_FALSE(controller().isActive());
    ASSERT_GE(reports.size(), 1);
    EXPECT_EQ(reports[0].placement, WindowPlacementOutcome::cancelled);
    EXPECT_EQ(first.frame(), start);
}

// The controller the service builds: warmed up from the start only without an injected driver
// and with both settings on; the animation switch, an activation and a title-bar press warm it
// up; a native placement refreshes its catalog 350 ms later.
TEST_F(WindowProxyFallbackTest, TheControllerIsWiredToTheService)
{
    SimApplication &editor = addApplication("editor");
    SimWindow &window = editor.addWindow({.title = "Doc", .frame = start});
    desktop.activate(editor);
    window.raise();
    WindowManagerService &s = proxyService(false);
    EXPECT_EQ(automaticallyPrewarmed, true);
    WindowProxyAnimationController &proxy = controller();

    s.setAnimationPreparationEnabled(false);
    EXPECT_FALSE(proxy.warmup().automaticWarmupEnabled());
    s.setAnimationPreparationEnabled(true);
    EXPECT_TRUE(proxy.warmup().automaticWarmupEnabled());
    scheduler.runUntilIdle();

    // The editor's window was warmed up on its own; another application's comes forward.
    SimApplication &viewer = addApplication("viewer");
    SimWindow &back = viewer.addWindow({.title = "Back", .frame = {300, 200, 500, 400}});
    SimWindow &front = viewer.addWindow({.title = "Front", .frame = {200, 150, 500, 400}});
    front.raise();
    s.activation().noteApplicationActivation(viewer.processIdentifier());
    EXPECT_EQ(proxy.warmup().warmupWindowID(), front.windowNumber());
    scheduler.runUntilIdle();
    EXPECT_TRUE(proxy.warmup().isWarmed(front.windowNumber()));

    EXPECT_EQ(s.prepareForInteractiveTransition(back.handle(), back.frame()), back.windowNumber());
    EXPECT_EQ(proxy.warmup().warmupWindowID(), back.windowNumber());
    scheduler.runUntilIdle();

    const auto listings = [&] {
        int count = 0;
        for (const auto &call : capture.calls())
            count += call.kind == SimCaptureCall::Kind::listing;
        return count;
    };
    const int before = listings();
    s.finishNativePlacement(s.beginTransition(std::nullopt));
    scheduler.advance(0.349);
    EXPECT_EQ(listings(), before);
    scheduler.advance(0.002);
    EXPECT_EQ(listings(), before + 1);

    // Cancelling every animation ends the controller's operation too.
    const std::uint64_t generation = proxy.generation();
    s.cancelAnimations();
    EXPECT_GT(proxy.generation(), generation);

    // The controller records adopted sizes in the service's placement journal.
    ASSERT_TRUE(recordAdoptedApplicationSize);
    const QUuid adoptedIn = QUuid::createUuid();
    recordAdoptedApplicationSize(adoptedIn, QStringLiteral("com.example.editor"), target, start, start);
    ASSERT_EQ(adoptedSizes.size(), 1);
    EXPECT_EQ(adoptedSizes[0].transitionID, adoptedIn);
    EXPECT_EQ(adoptedSizes[0].adopted, start);

    // The diagnostic handler reaches the controller too.
    QList<IssueDemoEvent> seen;
    s.setDiagnosticEventHandler([&](const IssueDemoEvent &event) { seen << event; });
    WindowProxyAnimationRequest request =
        WindowProxyAnimationRequest::make(window.windowNumber(), 1, start, target, desktop.primaryHeight(), 0.25,
                                          std::nullopt, 64, {}, s.beginTransition(std::nullopt));
    Testing::WindowProxyAnimationControllerProbe::reportEvent(proxy, QStringLiteral("proxy_probe"), request,
                                                              proxy.generation(), std::nullopt, {});
    EXPECT_EQ(seen.size(), 1);
}

TEST_F(WindowProxyFallbackTest, AnInjectedDriverKeepsTheControllerCold)
{
    proxyService(true);
    EXPECT_EQ(automaticallyPrewarmed, false);
    EXPECT_TRUE(service().isScreenCaptureAvailable());
    captureAvailable = false;
    EXPECT_FALSE(service().isScreenCaptureAvailable());
}

// A second shortcut after the first run committed, before the commit was verified: the first run
// is superseded, and the frames it wrote travel with the next proxy request of the window, whose
// warm capture lets it start a fresh proxy at once.
TEST_F(WindowProxyFallbackTest, UnverifiedCommitFramesTravelToTheNextRun)
{
    SimApplication &editor = addApplication("editor");
    SimWindow &window = editor.addWindow({.title = "Doc", .frame = start});
    desktop.activate(editor);
    window.raise();
    WindowManagerService &s = proxyService();
    s.setAnimationPreparationEnabled(true);
    s.activation().noteApplicationActivation(editor.processIdentifier());
    scheduler.runUntilIdle();
    ASSERT_TRUE(controller().canStartWarmCompositor(window.windowNumber()));

    Completion<> never;
    driver->script = [&](WindowProxyAnimationRequest request, WindowProxyAnimationCallbacks callbacks,
                         std::stop_token token) -> QCoro::Task<ProxyOutcome> {
        auto presenting = callbacks.prepareToPresent();
        co_await presenting;
        const Rect to = callbacks.resolvePreparedTarget()->frame;
        auto committing = callbacks.commitTarget(request.startFrameAccessibility, to);
        co_await committing;
        auto waiting = never.wait(token);
        co_await waiting;
        co_return ProxyOutcome::cancelled();
    };
    EXPECT_TRUE(s.perform(WindowAction::leftHalf, WindowTransitionFallbackMode::sampledAX));
    scheduler.runUntilIdle();
    const Rect leftHalf = layoutFrame(WindowAction::leftHalf, start);
    ASSERT_EQ(window.frame(), leftHalf);

    driver->script = [](WindowProxyAnimationRequest request, WindowProxyAnimationCallbacks callbacks,
                        std::stop_token) -> QCoro::Task<ProxyOutcome> {
        auto running = commitOnce(request, callbacks);
        co_return co_await running;
    };
    EXPECT_TRUE(s.perform(WindowAction::rightHalf, WindowTransitionFallbackMode::sampledAX));
    scheduler.runUntilIdle();

    ASSERT_EQ(driver->requests.size(), 2);
    EXPECT_TRUE(driver->requests[1].pendingCommitFramesAccessibility.contains(leftHalf));
    EXPECT_EQ(driver->requests[1].startFrameAccessibility, leftHalf);
    ASSERT_EQ(reports.size(), 2);
    EXPECT_EQ(reports[0].placement, WindowPlacementOutcome::superseded);
    EXPECT_EQ(reports[1].animation, Animation::compositor());
    EXPECT_EQ(window.frame(), layoutFrame(WindowAction::rightHalf, leftHalf));
}

} // namespace

// One rule for every single-window road, on three displays in a row: a move watches the displays
// under its window's start and under its target, never one its window only passes over. A window
// goes from the left display to the right one (the previous display, wrapping) while the middle
// display is removed or reframed, a display is added, or the target's display is removed. Where
// no watched display changed the window lands and the report says placed; where one did, the
// window ends on a live display and the report says so. Either way the report agrees with where
// the window is: placed exactly where the window was read at its target. Each road truly runs:
// the report's animation names it, or for a move ended there the candidate chosen.
TEST_F(WindowProxyFallbackTest, EveryRoadWatchesTheDisplaysUnderItsStartAndTarget)
{
    ThreeDisplays displays = addThreeDisplays();
    enum class Road { glide, sampled, immediate };
    using Kind = WindowTransitionAnimationOutcome::Kind;
    const auto ran = [](Road road) {
        return road == Road::glide  ? std::pair(Kind::compositor, "compositor")
            : road == Road::sampled ? std::pair(Kind::sampled, "sampledAX")
                                    : std::pair(Kind::immediate, "immediateAX");
    };
    struct Change {
        DisplayChange change;
        bool watched; // a display the move watches changed
    };
    const Change changes[] = {
        {DisplayChange::middleRemoved, false},
        {DisplayChange::middleReframed, false},
        {DisplayChange::addedElsewhere, false},
        {DisplayChange::rightRemoved, true}, // the target's
    };
    const std::pair<Road, const char *> roads[] = {
        {Road::glide, "glide"}, {Road::sampled, "sampled"}, {Road::immediate, "immediate"}};
    WindowManagerService &s = proxyService(false);
    scheduler.runUntilIdle();
    int index = 0;
    for (const auto &[road, roadName] : roads) {
        for (const Change &change : changes) {
            SCOPED_TRACE(QStringLiteral("%1, %2")
                             .arg(QLatin1String(roadName), QLatin1String(name(change.change)))
                             .toStdString());
            reports.clear();
            events.clear();
            captureAvailable = road == Road::glide;
            SimApplication &application = addApplication(QStringLiteral("app%1").arg(++index));
            SimWindow &window = application.addWindow({.title = "Doc", .frame = start});
            desktop.activate(application);
            scheduler.runUntilIdle();
            const auto mode = road == Road::immediate ? WindowTransitionFallbackMode::immediateAX
                                                      : WindowTransitionFallbackMode::sampledAX;
            bool changed = false;
            if (road == Road::immediate) {
                // Between the move's first write and its read-back.
                desktop.setCallObserver([&](const SimCallRecord &call) {
                    if (call.call == SimCall::write && call.element == window.handle() && !std::exchange(changed, true))
                        this->change(displays, change.change);
                });
            }
            ASSERT_TRUE(s.perform(WindowAction::previousDisplay, mode));
            if (road == Road::glide) {
                for (int step = 0; step < 5000 && eventsNamed(QStringLiteral("proxy_preparation_ready")).isEmpty();
                     ++step)
                    scheduler.advance(0.001);
                ASSERT_EQ(window.frame(), start) << "committed before the change";
            } else if (road == Road::sampled) {
                while (eventsNamed(QStringLiteral("sampled_timeline_started")).isEmpty()
                       && scheduler.advanceToNextEvent()) {}
                scheduler.advance(0.05);
            }
            if (road != Road::immediate) {
                changed = true;
                this->change(displays, change.change);
            }
            scheduler.runUntilIdle();
            desktop.setCallObserver({});
            ASSERT_TRUE(changed);

            ASSERT_EQ(reports.size(), 1);
            const WindowTransitionReport &report = reports[0];
            ASSERT_TRUE(report.targetFrame.has_value());
            const Rect target = *report.targetFrame;
            EXPECT_TRUE(ThreeDisplays::rightFrame.contains(target)) << toString(target).toStdString();
            const QList<IssueDemoEvent> selected = eventsNamed(QStringLiteral("transition_selected"));
            ASSERT_EQ(selected.size(), 1);
            EXPECT_TRUE(selected[0].details.value(QStringLiteral("candidate")).startsWith(ran(road).second))
                << selected[0].details.value(QStringLiteral("candidate")).toStdString();
            if (!change.watched) {
                EXPECT_EQ(report.animation.kind(), ran(road).first) << report.animation.name().toStdString();
            }
            EXPECT_TRUE(ScreenGeometry(desktop.displays()).liesOnADisplay(window.frame()))
                << toString(window.frame()).toStdString();
            if (change.watched) {
                EXPECT_TRUE(ThreeDisplays::leftFrame.contains(window.frame()))
                    << toString(window.frame()).toStdString();
                EXPECT_EQ(report.placement, WindowPlacementOutcome::cancelled);
                EXPECT_EQ(report.observedFrame, window.frame());
            } else {
                EXPECT_EQ(window.frame(), target);
                EXPECT_EQ(report.placement, WindowPlacementOutcome::placed);
            }
            EXPECT_FALSE(s.isFrameAnimationActive());

            // The desktop as it was.
            window.close();
            restore(displays);
        }
    }
}

// A glide retargeted by a second key before it starts watches the displays under its new target:
// the window goes from the left display to the right one, a second key sends it on to the middle
// one, and the middle display is removed before the glide commits. The move ends on a live display,
// never placed on the display that went away.
TEST_F(WindowProxyFallbackTest, ARetargetedGlideWatchesItsNewTargetsDisplays)
{
    ThreeDisplays displays = addThreeDisplays();
    SimApplication &application = addApplication("editor");
    SimWindow &window = application.addWindow({.title = "Doc", .frame = start});
    desktop.activate(application);
    WindowManagerService &s = proxyService();
    Completion<> prepared;
    driver->script = commitOnceAfter(prepared);
    scheduler.runUntilIdle();
    ASSERT_TRUE(s.perform(WindowAction::previousDisplay, WindowTransitionFallbackMode::sampledAX));
    scheduler.runUntilIdle();
    ASSERT_TRUE(s.perform(WindowAction::previousDisplay, WindowTransitionFallbackMode::sampledAX));
    scheduler.runUntilIdle();
    ASSERT_EQ(eventsNamed(QStringLiteral("preparation_retargeted")).size(), 1);
    ASSERT_EQ(driver->requests.size(), 1);

    change(displays, DisplayChange::middleRemoved);
    prepared.resolve();
    scheduler.runUntilIdle();

    ASSERT_EQ(reports.size(), 1);
    ASSERT_TRUE(reports[0].targetFrame.has_value());
    EXPECT_TRUE(ThreeDisplays::middleFrame.contains(*reports[0].targetFrame))
        << toString(*reports[0].targetFrame).toStdString();
    EXPECT_NE(reports[0].placement, WindowPlacementOutcome::placed);
    EXPECT_TRUE(ScreenGeometry(desktop.displays()).liesOnADisplay(window.frame()))
        << toString(window.frame()).toStdString();
    EXPECT_FALSE(s.isFrameAnimationActive());
}

// A terminal sized in cells whose glide commit failed, and whose recovery then wrote the target,
// stands at its target as it rounds the size: it is reported placed, and never told "Window not
// placed".
TEST_F(WindowProxyFallbackTest, AWindowInCellsAtItsTargetIsPlacedWhateverItsRoadAnswered)
{
    desktop.addDisplay({.frame = {0, 0, 1440, 900}});
    SimApplication &application = addApplication("terminal");
    SimWindow &window =
        application.addWindow({.title = "Shell", .frame = start, .minimumSize = {20, 20}, .sizeIncrement = {7, 13}});
    desktop.activate(application);
    WindowManagerService &s = proxyService();
    driver->script = answering(ProxyOutcome::commitFailed(Reason::commitWriteFailed));
    QStringList refusals;
    const Subscription subscription =
        s.placementRefused.connect([&](const PlacementRefusal &refusal) { refusals << refusal.text; });
    scheduler.runUntilIdle();

    ASSERT_TRUE(s.perform(WindowAction::leftHalf, WindowTransitionFallbackMode::immediateAX));
    scheduler.runUntilIdle();

    ASSERT_EQ(reports.size(), 1);
    const WindowTransitionReport &report = reports[0];
    ASSERT_TRUE(report.targetFrame.has_value());
    EXPECT_EQ(report.animation.kind(), WindowTransitionAnimationOutcome::Kind::immediateRecovery)
        << report.animation.name().toStdString();
    ASSERT_NE(window.frame().size, report.targetFrame->size) << "the window rounds the target's size";
    EXPECT_EQ(window.frame().origin, report.targetFrame->origin);
    EXPECT_EQ(report.placement, WindowPlacementOutcome::placed);
    EXPECT_EQ(report.finalFrameVerified, true);
    EXPECT_TRUE(refusals.isEmpty()) << refusals.join(", ").toStdString();
}

// A window manager replaced during a glide (openbox --replace): the old one lets the window go at
// its target and the new one frames it there 0.4 s later; meanwhile the window is listed nowhere
// and reads as gone, and the run ends with its identity lost. The report judges where the window
// stands once it is there again: placed. One that stays gone is reported failed.
class WindowManagerReplacedDuringAGlideTest
    : public WindowProxyFallbackTest
    , public ::testing::WithParamInterface<bool> {};

TEST_P(WindowManagerReplacedDuringAGlideTest, TheReportJudgesWhereTheWindowStands)
{
    const bool framedAgain = GetParam();
    desktop.addDisplay({.frame = {0, 0, 1440, 900}});
    SimApplication &application = addApplication("editor");
    SimWindow &window = application.addWindow({.title = "Doc", .frame = start});
    desktop.activate(application);
    WindowManagerService &s = proxyService();
    driver->script = [&](WindowProxyAnimationRequest request, WindowProxyAnimationCallbacks callbacks,
                         std::stop_token) -> QCoro::Task<ProxyOutcome> {
        auto running = commitOnce(request, callbacks);
        co_await running;
        window.state().listedByWindowServer = false;
        window.addFault({.error = Platform::AXError::invalidUIElement, .times = SimFault::always});
        if (framedAgain)
            scheduler.after(0.4, [&window] {
                window.clearFaults();
                window.state().listedByWindowServer = true;
            });
        co_return ProxyOutcome::commitFailed(Reason::windowIdentityLost);
    };
    scheduler.runUntilIdle();

    ASSERT_TRUE(s.perform(WindowAction::leftHalf, WindowTransitionFallbackMode::immediateAX));
    scheduler.runUntilIdle();

    ASSERT_EQ(reports.size(), 1);
    const WindowTransitionReport &report = reports[0];
    ASSERT_TRUE(report.targetFrame);
    EXPECT_EQ(report.failureReason(), Reason::windowIdentityLost);
    if (framedAgain) {
        EXPECT_EQ(window.frame(), *report.targetFrame);
        EXPECT_EQ(report.placement, WindowPlacementOutcome::placed) << report.logDescription().toStdString();
        EXPECT_EQ(report.observedFrame, report.targetFrame);
        EXPECT_EQ(report.finalFrameVerified, true);
    } else {
        EXPECT_EQ(report.placement, WindowPlacementOutcome::failed) << report.logDescription().toStdString();
        EXPECT_FALSE(report.observedFrame);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowManagerReplacedDuringAGlideTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "FramedAgain" : "Gone");
                         });

// A window manager replaced as the glide completes: the frame read after it fails (the old one
// let the window go), so the report, placed, says nowhere the window stands; the new one frames it
// 0.4 s later off its target. Followed all the same, the log's last word says where it stands.
TEST_F(WindowProxyFallbackTest, AGlideReportedWithoutAFrameIsFollowedToWhereTheWindowStands)
{
    desktop.addDisplay({.frame = {0, 0, 1440, 900}});
    SimApplication &application = addApplication("editor");
    SimWindow &window = application.addWindow({.title = "Doc", .frame = start});
    desktop.activate(application);
    WindowManagerService &s = proxyService();
    const Rect framedAt = target.offsetBy(30, 20);
    driver->script = [&](WindowProxyAnimationRequest request, WindowProxyAnimationCallbacks callbacks,
                         std::stop_token) -> QCoro::Task<ProxyOutcome> {
        auto running = commitOnce(request, callbacks);
        const ProxyOutcome outcome = co_await running;
        window.addFault({.error = Platform::AXError::invalidUIElement, .times = SimFault::always});
        scheduler.after(0.4, [&window, framedAt] {
            window.clearFaults();
            window.setFrame(framedAt);
        });
        co_return outcome;
    };
    scheduler.runUntilIdle();

    ASSERT_TRUE(s.perform(WindowAction::leftHalf, WindowTransitionFallbackMode::immediateAX));
    scheduler.runUntilIdle();

    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].placement, WindowPlacementOutcome::placed) << reports[0].logDescription().toStdString();
    EXPECT_FALSE(reports[0].observedFrame);
    const QList<IssueDemoEvent> corrected = eventsNamed(QStringLiteral("transition_corrected"));
    ASSERT_EQ(corrected.size(), 1) << eventNames().join(", ").toStdString();
    EXPECT_EQ(corrected[0].details.value(QStringLiteral("observed_frame")), IssueDemoEvent::describe(framedAt));
    EXPECT_EQ(corrected[0].details.value(QStringLiteral("placement")), QStringLiteral("failed"));
    EXPECT_EQ(window.frame(), framedAt);
}

// Every road at a window manager that stopped (every write waits, unanswered): the road starts,
// its target's display is removed 0.3 s later and the window manager resumes at 1 s, carrying out
// what waited in order: the road's writes onto the display that went away, then the writes the
// display's going asked at once, behind them. Each window ends wholly on a live display (a single
// window back where it started) with nothing written after the resume, the user is told, and the
// log's last word on the move says where it stands. A road that forgets its start brings the window back
// elsewhere; one that forgets its ending or its report's windows leaves a window on no display,
// and one that forgets a frame's other writes brings it back with a size it never asked.
TEST_F(WindowProxyFallbackTest, WritesLandingAfterTheWindowManagerResumesLeaveTheWindowOnADisplay)
{
    const Rect leftFrame{0, 0, 1440, 900};
    desktop.addDisplay({.frame = leftFrame});
    const Rect rightFrame{1440, 0, 1440, 900};
    const std::uint32_t right = desktop.addDisplay({.frame = rightFrame}).id();
    struct Case {
        const char *name;
        bool animations;
        WindowAnimationFailureReason reason;
        // None: a drag restore of the window to half its size, the pointer on the right display.
        std::optional<WindowAction> action;
        // Where the windows start: the road's target display is the right one.
        QList<Rect> starts;
        // The last window closes as the tiling starts: the road is the successor that tiles the rest.
        bool losesAWindow = false;
    };
    const Rect onTheRight{1540, 100, 800, 600};
    const Case cases[] = {
        {"the immediate road, animations off", false, Reason::animationsDisabled, WindowAction::nextDisplay, {start}},
        {"the sampled road, no compositing manager",
         true,
         Reason::desktopWithoutStage,
         WindowAction::nextDisplay,
         {start}},
        {"the glide", true, Reason::unknown, WindowAction::nextDisplay, {start}},
        {"a tiling, animations off",
         false,
         Reason::animationsDisabled,
         WindowAction::tileColumns,
         {onTheRight, onTheRight.offsetBy(60, 40)}},
        {"a drag restore", false, Reason::unknown, std::nullopt, {onTheRight}},
        {"a tiling's successor, animations off",
         false,
         Reason::animationsDisabled,
         WindowAction::tileColumns,
         {onTheRight, onTheRight.offsetBy(60, 40), onTheRight.offsetBy(120, 80)},
         true},
    };
    WindowManagerService &s = proxyService(false);
    QStringList refusals;
    const Subscription subscription =
        s.placementRefused.connect([&](const PlacementRefusal &refusal) { refusals << refusal.text; });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        captureAvailable = c.reason == Reason::unknown;
        preferences.windowAnimationsEnabled = c.animations;
        reports.clear();
        events.clear();
        refusals.clear();
        QList<SimWindow *> windows;
        for (const Rect &frame : c.starts) {
            SimApplication &application =
                addApplication(QString::fromLatin1(c.name).replace(' ', '-') + QString::number(windows.size()));
            windows << &application.addWindow({.title = "Doc", .frame = frame, .holdsFrameWrites = true});
            desktop.activate(application);
        }
        scheduler.runUntilIdle();

        if (c.action) {
            ASSERT_TRUE(s.perform(*c.action, WindowTransitionFallbackMode::sampledAX));
        } else {
            s.restoreSize({400, 300}, windows[0]->handle(), windows[0]->windowNumber(), {240, 12}, windows[0]->frame(),
                          [] {
                              return Point{1900, 300};
                          },
                          {}, {});
        }
        if (c.losesAWindow)
            windows.takeLast()->close();
        scheduler.advance(0.3);
        desktop.removeDisplay(right);
        scheduler.advance(0.7);
        QList<qsizetype> writes;
        for (SimWindow *window : std::as_const(windows)) {
            ASSERT_GT(window->releaseHeldFrameWrites(), 0);
            writes << window->frameWrites().size();
        }
        scheduler.advance(4);

        if (c.losesAWindow) {
            const QList<IssueDemoEvent> handoffs = eventsNamed(QStringLiteral("tiling_successor_handoff"));
            ASSERT_TRUE(std::any_of(handoffs.cbegin(), handoffs.cend(), [](const IssueDemoEvent &event) {
                return event.details.value(QStringLiteral("phase")) == QStringLiteral("run_successor");
            }));
        }
        ASSERT_EQ(reports.size(), c.action ? 1 : 0);
        if (c.reason != Reason::unknown && c.action) {
            EXPECT_EQ(reports[0].animation.reason(), c.reason) << reports[0].animation.name().toStdString();
        }
        // A window brought back keeps the width it landed with (its height fitted to the display):
        // the width its road asked, unless the road left out a frame's other writes.
        const auto widthOf = [](const QString &described) {
            const qsizetype at = described.indexOf(",w=");
            return described.mid(at, described.indexOf(",h=") - at);
        };
        const QList<IssueDemoEvent> tiled = eventsNamed(QStringLiteral("tiling_window_finished"));
        for (SimWindow *window : std::as_const(windows)) {
            EXPECT_TRUE(leftFrame.contains(window->frame())) << toString(window->frame()).toStdString();
            // Asked back while the writes waited, behind them: nothing moves it once they landed.
            EXPECT_EQ(window->frameWrites().size(), writes.takeFirst()) << "written after the resume";
            if (c.starts == QList<Rect>{start}) {
                EXPECT_EQ(window->frame(), start);
            } else if (!c.action) {
                // Its size, and level with the pointer the restore put it under.
                EXPECT_EQ(window->frame().size, (Size{400, 300}));
                EXPECT_EQ(window->frame().minY(), 300);
            } else {
                const auto asked = std::find_if(tiled.crbegin(), tiled.crend(), [&](const IssueDemoEvent &event) {
                    return event.details.value(QStringLiteral("window_id")) == QString::number(window->windowNumber());
                });
                ASSERT_NE(asked, tiled.crend());
                EXPECT_EQ(widthOf(IssueDemoEvent::describe(window->frame())),
                          widthOf(asked->details.value(QStringLiteral("target_frame"))));
            }
        }
        EXPECT_EQ(eventsNamed(QStringLiteral("transition_moved_back")).size(), windows.size());
        // The log tells where each window stands: its move's report, or a correction of it once
        // what waited landed; for a single window, as the last word.
        QStringList told;
        for (const IssueDemoEvent &event : std::as_const(events))
            if (event.name == QStringLiteral("transition_finished")
                || event.name == QStringLiteral("transition_corrected"))
                told << event.details.value(QStringLiteral("observed_frame"));
        for (SimWindow *window : std::as_const(windows))
            EXPECT_TRUE(told.contains(IssueDemoEvent::describe(window->frame()))) << told.join(", ").toStdString();
        if (windows.size() == 1) {
            ASSERT_FALSE(told.isEmpty());
            EXPECT_EQ(told.last(), IssueDemoEvent::describe(windows[0]->frame()));
        }
        EXPECT_FALSE(refusals.isEmpty());

        for (SimWindow *window : std::as_const(windows))
            window->close();
        ASSERT_EQ(desktop.addDisplay({.frame = rightFrame, .id = right}).id(), right);
        scheduler.runUntilIdle();
    }
}

// Every road at a window manager that stopped (every write waits, unanswered) and is then replaced
// by another (openbox --replace) a second after the road ended: the requests the stopped one held
// are lost, and each window stands where it started. The move asks each window's whole frame again
// of the new one: each lands where its road asked, and the landing is logged. A road whose windows
// its report forgets is never asked again, and its windows stay where they started.
TEST_F(WindowProxyFallbackTest, WritesLostToAReplacedWindowManagerAreAskedAgainOnEveryRoad)
{
    desktop.addDisplay({.frame = {0, 0, 1440, 900}});
    struct Case {
        const char *name;
        bool animations;
        WindowAnimationFailureReason reason;
        // None: a drag restore of the window to half its size, the pointer at 700,300.
        std::optional<WindowAction> action;
        qsizetype windows = 1;
        // The last window closes as the tiling starts: the road is the successor that tiles the rest.
        bool losesAWindow = false;
    };
    const Case cases[] = {
        {"the immediate road, animations off", false, Reason::animationsDisabled, WindowAction::leftHalf},
        {"the sampled road, no compositing manager", true, Reason::desktopWithoutStage, WindowAction::leftHalf},
        {"the glide", true, Reason::unknown, WindowAction::leftHalf},
        {"a tiling, animations off", false, Reason::animationsDisabled, WindowAction::tileColumns, 2},
        {"a drag restore", false, Reason::unknown, std::nullopt},
        {"a tiling's successor, animations off", false, Reason::animationsDisabled, WindowAction::tileColumns, 3, true},
    };
    WindowManagerService &s = proxyService(false);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        captureAvailable = c.reason == Reason::unknown;
        preferences.windowAnimationsEnabled = c.animations;
        reports.clear();
        events.clear();
        QList<SimWindow *> windows;
        for (qsizetype i = 0; i < c.windows; ++i) {
            SimApplication &application =
                addApplication(QString::fromLatin1(c.name).replace(' ', '-') + QString::number(i));
            windows << &application.addWindow(
                {.title = "Doc", .frame = start.offsetBy(40.0 * i, 30.0 * i), .holdsFrameWrites = true});
            desktop.activate(application);
        }
        scheduler.runUntilIdle();
        QList<Rect> starts;
        for (const SimWindow *window : std::as_const(windows))
            starts << window->frame();

        if (c.action) {
            ASSERT_TRUE(s.perform(*c.action, WindowTransitionFallbackMode::sampledAX));
        } else {
            s.restoreSize({400, 300}, windows[0]->handle(), windows[0]->windowNumber(), {240, 12}, windows[0]->frame(),
                          [] {
                              return Point{700, 300};
                          },
                          {}, {});
        }
        if (c.losesAWindow) {
            windows.takeLast()->close();
            starts.takeLast();
        }
        for (int step = 0; step < 1000 && reports.isEmpty(); ++step)
            scheduler.advance(0.01);
        ASSERT_EQ(reports.size(), c.action ? 1 : 0);
        scheduler.advance(1);
        for (qsizetype i = 0; i < windows.size(); ++i) {
            ASSERT_EQ(windows[i]->frame(), starts[i]) << "the stopped window manager held every write";
            ASSERT_GT(windows[i]->loseHeldFrameWrites(), 0);
        }
        s.windowManagerTookCharge();
        scheduler.advance(5);

        const QList<IssueDemoEvent> tiled = eventsNamed(QStringLiteral("tiling_window_finished"));
        for (SimWindow *window : std::as_const(windows)) {
            if (!c.action) {
                // Its size, and level with the pointer the restore put it under.
                EXPECT_EQ(window->frame().size, (Size{400, 300}));
                EXPECT_EQ(window->frame().minY(), 300);
            } else if (c.windows == 1) {
                ASSERT_TRUE(reports[0].targetFrame.has_value());
                EXPECT_EQ(window->frame(), *reports[0].targetFrame) << toString(window->frame()).toStdString();
            } else {
                const auto asked = std::find_if(tiled.crbegin(), tiled.crend(), [&](const IssueDemoEvent &event) {
                    return event.details.value(QStringLiteral("window_id")) == QString::number(window->windowNumber());
                });
                ASSERT_NE(asked, tiled.crend());
                EXPECT_EQ(IssueDemoEvent::describe(window->frame()),
                          asked->details.value(QStringLiteral("target_frame")));
            }
        }
        EXPECT_EQ(eventsNamed(QStringLiteral("transition_asked_again")).size(), windows.size());

        for (SimWindow *window : std::as_const(windows))
            window->close();
        scheduler.runUntilIdle();
    }
}
