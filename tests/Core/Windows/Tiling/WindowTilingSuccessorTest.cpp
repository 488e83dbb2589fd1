/*
 * Checks what happens when a request arrives while a tiling is still running: it waits as a
 * successor, takes over the tiling's stage, then runs, is discarded or ends with a report.
 * HookedStaging gives the service stages that share its log and hooks, so a test can hold a tiling
 * at its presentation or change windows in mid-phase. The fixture wires that staging and a
 * simulated desktop into a WindowManagerService. Typically a test holds a tiling, makes a request,
 * opens the gate, runs the scheduler until idle, and reads the events, reports and stage log.
 */
#include "Core/Windows/WindowManagerServiceProbe.h"
#include "Core/Windows/WindowTransitionFixture.h"

#include "Core/Accessibility/WindowAccessibilityExecutor.h"
#include "Core/Windows/Tiling/WindowTilingCoordinator.h"
#include "Features/TilingAnimation/WindowTilingStage.h"
#include "Features/TilingAnimation/WindowTilingStaging.h"
#include "Shared/Completion.h"
#include "Shared/InMemoryLogSink.h"

using namespace Vorazar;
using Placement = WindowPlacementOutcome;

namespace {

// A stage that shows nothing, logs what is asked of it and runs the test's hooks on the way.
class HookedStage final : public WindowTilingStage {
public:
    // The callbacks fire once: each is swapped for an empty function before it is called, so a
    // later stage passes the same phase undisturbed and a callback may arm a new one while it
    // runs.
    struct Hooks {
        std::function<void()> preparing, presenting, moving, revealing;
        // Held until the test resolves it.
        std::optional<Completion<bool>> presentationGate;
    };
    // The log and hooks are kept by reference and belong to the staging, so a stage must not be
    // used after the staging is gone. Hooks set after the stage was made still reach it.
    HookedStage(QStringList &log, Hooks &hooks, std::optional<std::uint32_t> displayID)
        : m_log(log)
        , m_hooks(hooks)
        , m_displayID(displayID)
    {
    }
    bool isRevealRetired() const override { return false; }
    std::optional<std::uint32_t> displayID() const override { return m_displayID; }
    Rect screenFrame() const override { return {}; }
    Rect visibleFrame() const override { return {}; }
    Owners owners() const override { return {}; }
    QList<Rect> otherDisplayFrames() const override { return {}; }
    bool isPresented() const override { return m_shown; }
    QUuid diagnosticIdentifier() const override { return m_id; }
    QSet<std::uint32_t> windowIDs() const override { return {}; }
    // Reports whether show() has been called, with a fixed second value, so a retarget starts from
    // the stage's real shown state.
    std::pair<bool, float> retargetPresentation() const override { return {m_shown, 1}; }
    QHash<std::uint32_t, Rect> visibleAccessibilityFrames() const override { return {}; }
    void show() override { m_shown = true; }
    void startAnimation(double) override {}
    // Both the callback and the stop token are ignored, so cancelling a run does not wake a stage
    // waiting here. Tests that hold a tiling must open the gate for its coroutine to finish.
    QCoro::Task<bool> waitForPresentation(std::function<bool()>, std::stop_token) override
    {
        // The hook runs before the gate is looked at, so it may still set or clear the gate for
        // this very wait.
        if (m_hooks.presenting)
            std::exchange(m_hooks.presenting, {})();
        if (m_hooks.presentationGate) {
            const bool presented = co_await *m_hooks.presentationGate;
            co_return presented;
        }
        co_return true;
    }
    QCoro::Task<bool> waitForMotion() override
    {
        if (m_hooks.moving)
            std::exchange(m_hooks.moving, {})();
        co_return true;
    }
    // Accepts whatever it is given, so a hand-off in these tests does not fail because the stage
    // refused a retarget.
    bool retarget(QList<Item>, double, std::optional<QList<Rect>>, bool, std::optional<Owners>, Diagnose) override
    {
        m_log << "retarget";
        return true;
    }
    void freezeForRetarget() override { m_log << "freeze"; }
    // Declines to keep the stage for the surviving windows, so no test here gets a successor that
    // carries the old stage on.
    bool retainVerifiedSurvivors(const QSet<std::uint32_t> &, const Owners &) override { return false; }
    void trackTargetRender(std::uint32_t, Rect, std::function<bool()>, Diagnose) override {}
    void invalidateTargetRender(std::uint32_t) override {}
    void includeObservedFrame(Rect, std::uint32_t) override {}
    void includeCommitCoverage(Rect, Rect, std::uint32_t) override {}
    QCoro::Task<> reveal() override
    {
        // Logged before the hook runs, so whatever the hook sets off appears after "reveal" in the
        // log.
        m_log << "reveal";
        if (m_hooks.revealing)
            std::exchange(m_hooks.revealing, {})();
        co_return;
    }
    // Closes once, as a real stage does.
    void close() override
    {
        // The flag is set by the first call and later calls add nothing, so the number of "close"
        // entries counts closed stages, not calls.
        if (!std::exchange(m_closed, true))
            m_log << "close";
    }

private:
    QStringList &m_log;
    Hooks &m_hooks;
    std::optional<std::uint32_t> m_displayID;
    bool m_shown = false;
    bool m_closed = false;
    QUuid m_id = QUuid::createUuid();
};

// Makes a new stage for each prepare() call while keeping one log and one set of hooks for all of
// them. A test therefore reads a single sequence even when several stages were made, and has to
// clear the log itself between rounds.
class HookedStaging final : public WindowTilingStaging {
public:
    QCoro::Task<Result> prepare(QList<Item>, Platform::Screen screen, QList<Rect>, std::stop_token) override
    {
        // Runs before the stage exists, so a window changed here changes while the tiling is being
        // prepared, after the request was accepted.
        if (hooks.preparing)
            std::exchange(hooks.preparing, {})();
        co_return Result{std::make_shared<HookedStage>(log, hooks, screen.displayID),
                         WindowAnimationFailureReason::unknown};
    }
    QStringList log;
    HookedStage::Hooks hooks;
};

// Three windows of their own applications on one display, tiled with a stage the test steers.
class WindowTilingSuccessorTest : public Testing::WindowTransitionFixture {
protected:
    WindowTilingSuccessorTest()
    {
        preferences.snapGap = 0;
        // Frame reads run the test's hook once they are answered.
        WindowAccessibilityExecutor::Options options;
        // The frame is read first and returned unchanged, even if the hook then alters the
        // desktop. That puts the hook's change between a read and the use of its answer, which is
        // the gap the hand-off tests aim at.
        options.calls.readFrame = [this](Platform::Accessibility &client, const WindowAccessibilityTarget &target) {
            const std::optional<Rect> frame = WindowAccessibilityExecutor::standardCalls().readFrame(client, target);
            // Emptied before the call, so frame reads made as a result of the hook do not run it
            // again.
            if (afterFrameRead)
                std::exchange(afterFrameRead, {})();
            return frame;
        };
        executor = std::make_unique<WindowAccessibilityExecutor>(desktop.accessibility(), 1, std::move(options));
        executor->start();
        WindowManagerService::Collaborators collaborators;
        // The service gets plain pointers to the executor and the log. Both belong to this
        // fixture, so the service must be stopped before they are destroyed.
        collaborators.compositorAccessibility = executor.get();
        collaborators.interactionBackend = WindowInteractionBackend::live(
            desktop.accessibility(), [] { return true; }, [] { return false; });
        collaborators.tilingStaging = staging;
        collaborators.log = &log;
        // Creates the service with these collaborators. It has to come before any plain service()
        // call, which would otherwise create one without the staging.
        service(std::move(collaborators));
        service().setDiagnosticEventHandler([this](const IssueDemoEvent &event) {
            // Stored before onEvent is called, so a hook that looks at the events already finds
            // the one it was called for.
            events << event;
            if (onEvent)
                onEvent(event);
        });
        addWindows();
    }
    // The body runs before the members are destroyed, so the service stops while the executor, the
    // log and the event handler's captures still exist.
    ~WindowTilingSuccessorTest() override { service().stop(); }

    // Three fresh windows in place of the ones before, the first focused.
    void addWindows()
    {
        // Windows a test has already closed are skipped. The rest are closed so that a later round
        // tiles three windows and not those of earlier rounds as well.
        for (SimWindow *window : std::as_const(windows))
            if (!window->isClosed())
                window->close();
        windows.clear();
        // Counts down and prepends, so windows[i] is titled "Wi" and windows[0] is made and
        // activated last, which leaves it focused. The first call puts W2 in app0, W1 in app1 and
        // W0 in app2; the next call starts at app3.
        for (int i = 2; i >= 0; --i) {
            SimApplication &application = addApplication(QStringLiteral("app%1").arg(m_added++));
            windows.prepend(
                &application.addWindow({.title = QStringLiteral("W%1").arg(i), .frame = {100, 100, 600, 400}}));
            desktop.activate(application);
        }
    }

    // A tiling whose stage waits to be presented until the gate opens.
    void startHeldTiling(WindowAction action = WindowAction::tileColumns)
    {
        // Each held tiling gets a new gate, since one resolved in an earlier round would let the
        // stage straight through.
        staging->hooks.presentationGate = Completion<bool>();
        // A failed ASSERT returns only from this helper, not from the test that called it.
        ASSERT_TRUE(service().perform(action, WindowTransitionFallbackMode::immediateAX));
        scheduler.runUntilIdle();
        ASSERT_TRUE(service().tiling().tilingAnimation().stage()) << "the run holds its stage";
    }
    void openGate()
    {
        // Does nothing when no gate was set, so loops can call it for cases that hold no tiling.
        // The deadline case opens the gate itself and the loop opens it again, so a second resolve
        // has to be harmless.
        if (staging->hooks.presentationGate)
            staging->hooks.presentationGate->resolve(true);
    }

    // The hand-off phases in the order they were reported, since events was last cleared.
    // "request" entries are left out, so the sequences the tests compare hold only the steps of
    // the hand-off itself.
    QStringList phases() const
    {
        QStringList found;
        for (const IssueDemoEvent &event : eventsNamed("tiling_successor_handoff"))
            if (event.details.value("phase") != "request")
                found << event.details.value("phase");
        return found;
    }
    // The details of one hand-off event, counting from 0 among those with the same phase name.
    // When there is none the map is empty, so a comparison with an expected text fails instead of
    // crashing.
    QMap<QString, QString> phase(const QString &name, int occurrence = 0) const
    {
        // The count goes down only when the name matches, because && stops early. With occurrence
        // 1 the first match compares 1 with 0 and leaves 0, and the second match is returned.
        for (const IssueDemoEvent &event : eventsNamed("tiling_successor_handoff"))
            if (event.details.value("phase") == name && occurrence-- == 0)
                return event.details;
        return {};
    }
    QString column(const SimWindow &window) const { return QString::number(window.frame().minX()); }

    // The log's word on each window a report of `transition` names, by the window's element.
    QHash<std::uint64_t, QString> namedWindows(const WindowTransitionIdentifier &transition) const
    {
        // Keyed by the window's handle id. Inserting replaces an earlier entry, so when a window
        // is named several times under one transition the last record counts.
        QHash<std::uint64_t, QString> named;
        const QString prefix = QStringLiteral("Transition %1 window ").arg(uuidText(transition.id));
        for (const LogRecord &record : log.records()) {
            if (!record.message.startsWith(prefix))
                continue;
            // After the prefix, word 0 is the handle id and word 3 the frame. The frame must be
            // logged without spaces, or the split would cut it. A record that is too short yields
            // an empty string rather than an out-of-range read.
            const QStringList words = record.message.mid(prefix.size()).split(' ');
            named.insert(words.value(0).toULongLong(), words.value(3));
        }
        return named;
    }

    InMemoryLogSink log;
    // Shared with the service. It is made before the constructor's body runs, so it is ready when
    // the collaborators are filled in, and tests keep it to reach the hooks and the log.
    std::shared_ptr<HookedStaging> staging = std::make_shared<HookedStaging>();
    // Not owned here. A closed window stays in the list and is still asked for its state, so
    // closing must not destroy the object.
    QList<SimWindow *> windows;
    std::function<void(const IssueDemoEvent &)> onEvent;
    // Runs once, inside the next frame read, after that read has its answer.
    std::function<void()> afterFrameRead;
    std::unique_ptr<WindowAccessibilityExecutor> executor;
    // Made once the service is: a member made earlier would make the service without staging.
    Testing::WindowManagerServiceProbe probe() { return Testing::WindowManagerServiceProbe(service()); }

private:
    // Never reset, so application names stay unique across all addWindows() calls of a test.
    int m_added = 0;
};

// Every way a tiling or its successor ends names each window it took on, read where it stands
// (the log's word on the move gives every window's frame), and a single move cut short says
// where its window stands: no last word lacks a frame.
TEST_F(WindowTilingSuccessorTest, EveryEndingNamesEachWindowWhereItStands)
{
    // One way to end a tiling or its successor. When held is off no tiling is started beforehand,
    // and cut makes the request itself. An empty reason means the failure reason is not checked.
    struct Case {
        const char *name;
        // With the tiling's stage held at its presentation (unless `held` is off).
        std::function<void()> cut;
        bool held = true;
        Placement placement; // of the last report
        std::optional<WindowAnimationFailureReason> reason = std::nullopt;
    };
    const double deadline = 0.25 + 2 + 0.5; // the animation's duration and the wait margin, and more
    const Case cases[] = {
        {"the tiling cancelled", [this] { service().cancelAnimations(); }, true, Placement::cancelled},
        {"the tiling failed: a window can no longer be moved",
         [this] {
             // Made unmovable only while the stage is being prepared, so perform() still accepts
             // the request and the failure comes from the run.
             staging->hooks.preparing = [this] { windows[1]->state().positionSettable = false; };
             ASSERT_TRUE(service().perform(WindowAction::tileColumns, WindowTransitionFallbackMode::immediateAX));
         },
         false, Placement::failed, WindowAnimationFailureReason::unsupportedWindow},
        {"the successor abandoned: the switch turned off",
         [this] {
             ASSERT_TRUE(service().perform(WindowAction::leftHalf, WindowTransitionFallbackMode::immediateAX));
             preferences.masterEnabled = false;
         },
         true, Placement::cancelled},
        {"the successor at its deadline: the tiling never drains",
         [this, deadline] {
             ASSERT_TRUE(service().perform(WindowAction::leftHalf, WindowTransitionFallbackMode::immediateAX));
             // The gate is still shut, so the tiling cannot drain and the successor gives up by
             // itself. Its timeout is checked here because opening the gate then lets the tiling
             // report too, and that report, superseded, becomes the last one.
             scheduler.advance(deadline);
             ASSERT_FALSE(reports.isEmpty());
             EXPECT_EQ(reports.last().failureReason(), WindowAnimationFailureReason::predecessorTimeout);
             openGate();
         },
         true, Placement::superseded},
        {"the successor's request refused: two windows left the window list",
         [this] {
             // One of three windows stays listed, too few for columns. perform() still answers
             // true, and the refusal arrives later as a report.
             windows[1]->state().listedByWindowServer = false;
             windows[2]->state().listedByWindowServer = false;
             ASSERT_TRUE(service().perform(WindowAction::tileColumns, WindowTransitionFallbackMode::immediateAX));
         },
         true, Placement::failed, WindowAnimationFailureReason::multiWindowArrangement},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        reports.clear();
        // An earlier case turns the switch off, so it is turned on again before anything is
        // requested.
        preferences.masterEnabled = true;
        // Also drops the gate of the previous case, so a case with held off does not start with
        // one.
        staging->hooks = {};
        addWindows();
        if (c.held)
            startHeldTiling();
        c.cut();
        openGate();
        scheduler.runUntilIdle();

        ASSERT_FALSE(reports.isEmpty());
        EXPECT_EQ(reports.last().placement, c.placement) << reports.last().logDescription().toStdString();
        if (c.reason) {
            EXPECT_EQ(reports.last().failureReason(), *c.reason) << reports.last().logDescription().toStdString();
        }
        // Checks every report, not just the last: each must name all three windows under its own
        // transition. A window left out gives an empty string, which does not match its frame.
        for (const WindowTransitionReport &report : std::as_const(reports)) {
            SCOPED_TRACE(report.logDescription().toStdString());
            const QHash<std::uint64_t, QString> named = namedWindows(report.transition);
            for (const SimWindow *window : std::as_const(windows)) {
                EXPECT_EQ(named.value(window->handle().id), IssueDemoEvent::describe(window->frame()))
                    << "window " << window->handle().id;
            }
        }
    }
}

// A single window's move cut short before it read its window (the switch turned off, or another
// window's key taking the slot) reports where its window stands.
TEST_F(WindowTilingSuccessorTest, ASingleMoveCutShortSaysWhereItsWindowStands)
{
    preferences.windowAnimationsEnabled = true;
    for (const bool byAnotherKey : {false, true}) {
        SCOPED_TRACE(byAnotherKey ? "another window's key" : "the switch turned off");
        reports.clear();
        preferences.masterEnabled = true;
        addWindows();
        // The scheduler does not run between this request and the cut, so the move is interrupted
        // before it has read its window.
        ASSERT_TRUE(service().perform(WindowAction::leftHalf, WindowTransitionFallbackMode::sampledAX));
        if (byAnotherKey) {
            SimApplication &other = addApplication(QStringLiteral("other"));
            other.addWindow({.title = QStringLiteral("Other"), .frame = {300, 300, 400, 300}});
            // Activating the other application makes its window the target of the next key, so
            // that request takes the slot without moving windows[0].
            desktop.activate(other);
            ASSERT_TRUE(service().perform(WindowAction::rightHalf, WindowTransitionFallbackMode::sampledAX));
        } else {
            preferences.masterEnabled = false;
        }
        scheduler.runUntilIdle();

        ASSERT_FALSE(reports.isEmpty());
        // The interrupted move reports first. With another window's key a second report, for the
        // other window, may follow.
        const WindowTransitionReport &cut = reports.first();
        EXPECT_NE(cut.placement, Placement::placed) << cut.logDescription().toStdString();
        EXPECT_EQ(cut.observedFrame, windows[0]->frame()) << cut.logDescription().toStdString();
    }
}

// With no tiling to take over, the call answers false and runs neither callback. Both set the same
// flag, so either one running would show.
TEST_F(WindowTilingSuccessorTest, NoLiveTilingTakesNothing)
{
    bool ran = false;
    EXPECT_FALSE(service().tiling().deferTilingSuccessor(
        0, std::nullopt, WindowAction::tileRows, std::nullopt, std::nullopt, "test", [&] { ran = true; },
        [&] { ran = true; }));
    scheduler.runUntilIdle();
    EXPECT_FALSE(ran);
    EXPECT_TRUE(events.isEmpty());
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_FALSE(service().isFrameAnimationActive());
}

TEST_F(WindowTilingSuccessorTest, ALayoutDuringATilingRevealsRetiresAndRunsIt)
{
    startHeldTiling();
    // Read before the layout request, because the successor reserves the stage and stage() is
    // empty from then on.
    const QUuid stageID = service().tiling().tilingAnimation().stage()->diagnosticIdentifier();
    ASSERT_TRUE(service().perform(WindowAction::leftHalf, WindowTransitionFallbackMode::immediateAX));
    EXPECT_FALSE(service().tiling().tilingAnimation().stage()) << "the successor reserved it";
    openGate();
    scheduler.runUntilIdle();

    // The full order of a hand-off that succeeds: the successor waits for the tiling to drain,
    // publishes the settled windows, retires the old stage and only then runs the new layout.
    EXPECT_EQ(phases(),
              (QStringList{"queued", "after_drain", "before_publication", "after_publication", "retire_stage",
                           "run_successor"}));
    const auto queued = phase("queued");
    EXPECT_EQ(queued.value("reason"), "selection_or_stage_unavailable");
    EXPECT_EQ(queued.value("stage_id"), uuidText(stageID));
    EXPECT_EQ(queued.value("stage_present"), "true");
    EXPECT_EQ(queued.value("mode"), "drained_rebuild");
    EXPECT_EQ(phase("after_publication").value("planned_retirement"), "carry_check_then_reveal");
    EXPECT_EQ(phase("before_publication").value("settled_count"), "3");
    EXPECT_EQ(phase("run_successor").value("mode"), "fresh_selection");
    // One stage serves the whole hand-off. It is frozen when taken over, and closes only after it
    // has been retargeted and revealed.
    EXPECT_EQ(staging->log, (QStringList{"freeze", "retarget", "reveal", "close"}));

    ASSERT_EQ(reports.size(), 2);
    EXPECT_EQ(reports[0].placement, Placement::superseded);
    EXPECT_EQ(reports[1].placement, Placement::placed);
    // The layout's own transition names the one it replaced, so the two reports can be linked.
    EXPECT_EQ(reports[1].transition.supersedes, reports[0].transition.id);
    EXPECT_EQ(windows[0]->frame(), layoutFrame(WindowAction::leftHalf, windows[0]->frame()));
    EXPECT_FALSE(service().tiling().isTilingAnimation());
}

// A display move pressed while a tiling holds the screen waits for the tiling to hand over,
// then moves the window; a later request taking the hand-off over discards it, answering false.
TEST_F(WindowTilingSuccessorTest, ADisplayMoveDuringATilingIsRetriedOrDiscarded)
{
    // The order matters: the first pass adds the two displays and the second reuses them, so it
    // only clears what the first left in the events and the stage log.
    for (const bool overtaken : {false, true}) {
        SCOPED_TRACE(overtaken ? "discarded" : "retried");
        if (overtaken) {
            events.clear();
            staging->log.clear();
        } else {
            desktop.addDisplay({.frame = {0, 0, 1440, 900}});
            desktop.addDisplay({.frame = {1440, 0, 1440, 900}});
            scheduler.runUntilIdle(); // the service settles the display change first
        }
        addWindows(); // on the displays as they are now
        startHeldTiling();
        CompletionLog done;
        service().perform(WindowAction::nextDisplay, WindowTransitionFallbackMode::immediateAX, completion(done));
        EXPECT_EQ(done.calls, 0) << "it waits for the tiling";
        EXPECT_EQ(phase("queued").value("reason"), "selection_or_stage_unavailable");
        int laterRan = 0;
        if (overtaken) {
            // A second hand-off request pushes out the waiting display move. Its completion is
            // then called once with false, while the later request runs.
            ASSERT_TRUE(service().tiling().deferTilingSuccessor(
                0, std::nullopt, std::nullopt, std::nullopt, std::nullopt, "later", [] {}, [&] { ++laterRan; }));
        }
        openGate();
        scheduler.runUntilIdle();
        ASSERT_EQ(done.calls, 1);
        EXPECT_EQ(done.value, std::optional(!overtaken));
        EXPECT_EQ(laterRan, overtaken ? 1 : 0);
        // The displays span 0 to 1440 and 1440 to 2880, and the windows start on the first, so a
        // left edge of 1440 or more means the window changed displays.
        if (overtaken)
            EXPECT_LT(windows[0]->frame().minX(), 1440) << "not moved";
        else
            EXPECT_GE(windows[0]->frame().minX(), 1440) << "moved to the other display";
        EXPECT_FALSE(service().tiling().isTilingAnimation());
    }
}

// The newer request takes the reserved stage from the one that waits. The first is discarded once
// the tiling drains and must leave the stage alone, as it now belongs to the second.
TEST_F(WindowTilingSuccessorTest, ASecondRequestTakesTheStageAndTheFirstIsDiscarded)
{
    startHeldTiling();
    int firstDiscarded = 0, firstRan = 0, secondRan = 0;
    ASSERT_TRUE(service().tiling().deferTilingSuccessor(
        0, std::nullopt, std::nullopt, std::nullopt, std::nullopt, "first", [&] { ++firstDiscarded; },
        [&] { ++firstRan; }));
    ASSERT_TRUE(service().tiling().deferTilingSuccessor(
        0, std::nullopt, std::nullopt, std::nullopt, std::nullopt, "second", [] {}, [&] { ++secondRan; }));
    EXPECT_EQ(phase("queued", 1).value("stage_id"), phase("queued", 0).value("stage_id"));
    EXPECT_EQ(staging->log.count("freeze"), 2) << "frozen as the controller hands it over, and as the second takes it";
    openGate();
    scheduler.runUntilIdle();

    // The first "after_drain" belongs to the request that was overtaken: it wakes, finds that it
    // no longer owns the hand-off, and goes no further.
    const auto failed = phase("after_drain", 0);
    EXPECT_EQ(failed.value("reason"), "first");
    EXPECT_EQ(failed.value("succeeded"), "false");
    EXPECT_EQ(failed.value("current_owner"), "false");
    EXPECT_EQ(failed.value("cancelled"), "true");
    EXPECT_EQ(firstDiscarded, 1);
    EXPECT_EQ(firstRan, 0);
    EXPECT_EQ(secondRan, 1);
    EXPECT_EQ(staging->log.count("close"), 1) << "closed once, by the second";
    EXPECT_EQ(phase("retire_stage").value("reason"), "second");
    // The close comes directly after the reveal. Without a reveal indexOf() gives -1, and the
    // check would then want "close" as the very first entry, ahead of the freezes.
    EXPECT_EQ(staging->log.indexOf("close"), staging->log.indexOf("reveal") + 1);
}

// Passing the current transition makes the successor a retry that tiles again under the same
// identifier, on the display of the run's participants, without calling the operation.
TEST_F(WindowTilingSuccessorTest, RetryingTheCurrentTransitionKeepsItAndItsDisplay)
{
    for (const bool withParticipants : {true, false}) {
        SCOPED_TRACE(withParticipants ? "original display" : "no participants: unavailable");
        reports.clear();
        startHeldTiling();
        const WindowTransitionIdentifier current = *probe().frameAnimationTransition();
        // The participants are what ties the retry to a display. With them cleared it finds none
        // and fails rather than picking another display.
        if (!withParticipants)
            probe().clearActiveTilingParticipants();
        ASSERT_TRUE(service().tiling().deferTilingSuccessor(
            1, current, WindowAction::tileRows, std::nullopt, std::nullopt, "retry", [] {},
            [] { FAIL() << "a retry bound to a display tiles"; }));
        openGate();
        scheduler.runUntilIdle();
        // The run did not hand over itself, so it reports its end too.
        ASSERT_EQ(reports.size(), 2);
        EXPECT_EQ(reports[0].placement, Placement::cancelled) << "not superseded";
        EXPECT_EQ(reports[1].transition.id, current.id);
        if (withParticipants) {
            EXPECT_EQ(reports[1].placement, Placement::placed);
            // Rows share a left edge, which tells them apart from the columns the held tiling was
            // making.
            EXPECT_EQ(windows[0]->frame().minX(), windows[1]->frame().minX()) << "in rows";
        } else {
            EXPECT_EQ(reports[1].placement, Placement::failed);
            EXPECT_EQ(service().lastActionDescription().value(), "No display to tile");
        }
    }
}

// Each case stops a hand-off at a known phase. Whatever the cause, the discard callback runs once,
// the operation never runs, and the stage is closed.
TEST_F(WindowTilingSuccessorTest, WhatEndsAHandOffEarly)
{
    struct Case {
        const char *name;
        std::function<void()> duringFirstRead;
        std::optional<WindowAction> action;
        std::optional<QList<std::uint32_t>> proved;
        QString lastPhase;
        QString sourceReason;
    };
    // Reads the window numbers while the cases are built. The loop keeps the same windows
    // throughout; calling addWindows() in it would make these numbers stale.
    const auto ids = [this](std::initializer_list<int> indices) {
        QList<std::uint32_t> found;
        for (const int i : indices)
            found << windows[i]->windowNumber();
        return found;
    };
    const Case cases[] = {
        {"switched off during the sources", [this] { preferences.masterEnabled = false; }, std::nullopt, std::nullopt,
         "after_sources", "master_disabled"},
        {"a newer animation during the sources", [this] { service().cancelAnimations(); }, std::nullopt, std::nullopt,
         "after_sources", "cancelled"},
        {"the cold proof lost: nothing was closed", {}, WindowAction::tileRows, ids({0, 2}), "after_publication", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        staging->log.clear();
        preferences.masterEnabled = true;
        startHeldTiling();
        bool fired = false;
        onEvent = [&](const IssueDemoEvent &event) {
            // Arms the frame read hook at the first "after_drain", so the change falls in the read
            // of the source windows that follows. The flag is tested last and so is set only by a
            // matching event; the case without a hook never arms it.
            if (event.details.value("phase") == "after_drain" && c.duringFirstRead && !std::exchange(fired, true))
                afterFrameRead = c.duringFirstRead;
        };
        int discarded = 0, ran = 0;
        // In the last case the proof lists windows 0 and 2 as the survivors although window 1 is
        // still open, so the claim fails when it is checked at publication.
        ASSERT_TRUE(service().tiling().deferTilingSuccessor(
            0, std::nullopt, c.action, c.proved, std::nullopt, "test", [&] { ++discarded; }, [&] { ++ran; }));
        openGate();
        scheduler.runUntilIdle();
        // The handler captures locals of this pass by reference, so it must be removed before they
        // go out of scope.
        onEvent = {};
        EXPECT_EQ(phases().last(), c.lastPhase);
        if (!c.sourceReason.isEmpty()) {
            EXPECT_EQ(phase("after_sources").value("source_reason"), c.sourceReason);
        }
        EXPECT_EQ(discarded, 1);
        EXPECT_EQ(ran, 0);
        EXPECT_EQ(staging->log.count("close"), 1) << "the owner closed its stage";
        EXPECT_FALSE(service().tiling().isTilingAnimation());
    }
}

// The action is the same as in the retry test, but no transition is passed, so the successor calls
// its operation instead of tiling by itself.
TEST_F(WindowTilingSuccessorTest, ATilingRetryOnTheFocusedDisplayRunsItsOperation)
{
    startHeldTiling();
    int ran = 0;
    ASSERT_TRUE(service().tiling().deferTilingSuccessor(
        0, std::nullopt, WindowAction::tileRows, std::nullopt, std::nullopt, "test", [] { FAIL() << "not discarded"; },
        [&] { ++ran; }));
    openGate();
    scheduler.runUntilIdle();
    EXPECT_EQ(ran, 1) << "no survivors and no carried stage: the operation, not a tiling";
    EXPECT_EQ(phases().last(), "run_successor");
    EXPECT_EQ(phase("run_successor").value("mode"), "fresh_selection");
}

// A window missing from the window list keeps the hand-off from publishing. The stage is then
// retired without a reveal, yet the waiting operation still runs.
TEST_F(WindowTilingSuccessorTest, UnpublishedWindowsRetireWithoutReveal)
{
    startHeldTiling();
    windows[1]->state().listedByWindowServer = false;
    int ran = 0;
    ASSERT_TRUE(service().tiling().deferTilingSuccessor(
        0, std::nullopt, std::nullopt, std::nullopt, std::nullopt, "test", [] {}, [&] { ++ran; }));
    openGate();
    scheduler.runUntilIdle();
    EXPECT_EQ(phase("after_publication").value("published"), "false");
    EXPECT_EQ(phase("after_publication").value("planned_retirement"), "retire_without_reveal");
    EXPECT_EQ(phase("retire_stage").value("published"), "false");
    EXPECT_FALSE(staging->log.contains("reveal"));
    EXPECT_EQ(ran, 1);
}

TEST_F(WindowTilingSuccessorTest, CancellingTheFrameAnimationReleasesTheReservation)
{
    startHeldTiling();
    int discarded = 0;
    ASSERT_TRUE(service().tiling().deferTilingSuccessor(
        0, std::nullopt, std::nullopt, std::nullopt, std::nullopt, "test", [&] { ++discarded; }, [] {}));
    service().cancelAnimations();
    // The close is seen before the gate opens, so it comes from the cancellation itself and does
    // not wait for the tiling to drain.
    EXPECT_EQ(staging->log.count("close"), 1);
    openGate();
    scheduler.runUntilIdle();
    EXPECT_EQ(staging->log.count("close"), 1) << "the successor no longer owns it";
    EXPECT_EQ(discarded, 1);
}

// A run that loses its middle window hands the survivors to a successor, which tiles them under
// the run's own transition.
TEST_F(WindowTilingSuccessorTest, ARunLosingOneOfThreeWindowsInEachPhase)
{
    struct Case {
        const char *phase;
        std::function<void(HookedStage::Hooks &, std::function<void()>)> arm;
        // No hook exists for the first validation, so that case loses the window between perform()
        // and the first scheduler step.
        bool beforeRunStarts = false;
    };
    // Each entry puts the loss in the hook of its phase. The hook fires once, so the successor
    // goes through the same phase without losing another window. The first entry has no arm
    // function, which is why the loop tests it before calling.
    const Case cases[] = {
        {"initial_validation", {}, true},
        {"preparation", [](auto &h, auto lose) { h.preparing = lose; }},
        {"presentation", [](auto &h, auto lose) { h.presenting = lose; }},
        {"placement", [](auto &h, auto lose) { h.moving = lose; }},
        {"reveal", [](auto &h, auto lose) { h.revealing = lose; }},
    };
    for (const Case &c : cases) {
        for (const bool minimize : {false, true}) {
            // For example, the preparation case with minimize set expects
            // "participant_minimized_during_preparation".
            const QString reason =
                QStringLiteral("participant_%1_during_%2").arg(minimize ? "minimized" : "closed", c.phase);
            SCOPED_TRACE(reason.toStdString());
            events.clear();
            reports.clear();
            addWindows();
            // Lets the closing of the previous round's windows settle first, so that it is not
            // taken for a loss in the new run.
            scheduler.runUntilIdle();
            SimWindow &victim = *windows[1];
            const auto lose = [&victim, minimize] {
                if (minimize)
                    victim.setMinimized(true);
                else
                    victim.close();
            };
            if (c.arm)
                c.arm(staging->hooks, lose);
            ASSERT_TRUE(service().perform(WindowAction::tileColumns, WindowTransitionFallbackMode::immediateAX));
            if (c.beforeRunStarts)
                lose();
            scheduler.runUntilIdle();

            EXPECT_EQ(phase("queued").value("reason"), reason);
            EXPECT_EQ(phases().last(), "run_successor");
            // The interrupted run files no report of its own. The successor reports once, under
            // the run's transition, for the two windows that are left.
            ASSERT_EQ(reports.size(), 1);
            EXPECT_EQ(reports[0].transition.id, QUuid::fromString(phase("queued").value("transition_id")));
            EXPECT_EQ(reports[0].placement, Placement::placed);
            EXPECT_EQ(service().lastActionDescription().value(), "Tile in Columns · 2 windows");
            EXPECT_NE(column(*windows[0]), column(*windows[2]));
            EXPECT_EQ(victim.isMinimized(), minimize);
        }
    }
}

// A successor waiting for the tiling it takes over watches the displays under its windows, as every
// move does: the display under them reframed while it waits ends it on its next check, and it
// never runs its stale stage (no publication, no layout on the old frame).
TEST_F(WindowTilingSuccessorTest, ASuccessorEndsWhenTheDisplayUnderItsWindowsChanges)
{
    const std::uint32_t left = desktop.addDisplay({.frame = {0, 0, 1440, 900}}).id();
    desktop.addDisplay({.frame = {1440, 0, 1440, 900}});
    scheduler.runUntilIdle();
    addWindows();
    startHeldTiling();
    ASSERT_TRUE(service().perform(WindowAction::leftHalf, WindowTransitionFallbackMode::immediateAX));
    // Shows that the successor is still waiting, so the display change below reaches it in its
    // wait and not in its own run.
    ASSERT_EQ(phases(), QStringList{"queued"});

    // The display narrows from 1440 to 1280. The windows' starting frames, 100 to 700, would still
    // fit, so it is the change itself that must end the successor.
    desktop.display(left)->config().frame = {0, 0, 1280, 900};
    desktop.noteScreensChanged();
    openGate();
    scheduler.runUntilIdle();

    EXPECT_FALSE(phases().contains("run_successor")) << phases().join(' ').toStdString();
    EXPECT_FALSE(phases().contains("before_publication")) << phases().join(' ').toStdString();
    for (const WindowTransitionReport &report : std::as_const(reports)) {
        EXPECT_NE(report.placement, Placement::placed) << toString(report.placement).toStdString();
    }
    const ScreenGeometry geometry(desktop.displays());
    for (const SimWindow *window : std::as_const(windows)) {
        EXPECT_TRUE(geometry.liesOnADisplay(window->frame())) << toString(window->frame()).toStdString();
    }
    EXPECT_FALSE(service().isFrameAnimationActive());
}

// A successor that ends on a display change leaves the windows it took over on a display, as every
// road does: the display under them went while it waited for the tiling.
TEST_F(WindowTilingSuccessorTest, ASuccessorEndingOnADisplayChangeLeavesItsWindowsOnADisplay)
{
    desktop.addDisplay({.frame = {0, 0, 1440, 900}});
    const std::uint32_t right = desktop.addDisplay({.frame = {1440, 0, 1440, 900}}).id();
    scheduler.runUntilIdle();
    addWindows();
    // Spans 1540 to 2140, on the right display only. Once that display is removed just 0 to 1440
    // is left, so a window still at this frame would lie on no display.
    for (SimWindow *window : std::as_const(windows))
        window->setFrame({1540, 100, 600, 400});
    startHeldTiling();
    ASSERT_TRUE(service().perform(WindowAction::leftHalf, WindowTransitionFallbackMode::immediateAX));
    ASSERT_EQ(phases(), QStringList{"queued"});

    desktop.removeDisplay(right);
    openGate();
    scheduler.runUntilIdle();

    EXPECT_FALSE(phases().contains("run_successor")) << phases().join(' ').toStdString();
    const ScreenGeometry geometry(desktop.displays());
    for (const SimWindow *window : std::as_const(windows)) {
        EXPECT_TRUE(geometry.liesOnADisplay(window->frame())) << toString(window->frame()).toStdString();
    }
    EXPECT_FALSE(service().isFrameAnimationActive());
}

// The window manager stopped: a tiling's writes wait, a layout key comes while the tiling reveals,
// and the display under the windows narrows while the successor waits, ending it. The window
// manager resumes and carries out the tiling's writes in order, into columns of the display as it
// was. The successor's report names each window, so each is followed: one whose column now lies
// on no display is brought back onto one, and one that landed on its column is logged so.
TEST_F(WindowTilingSuccessorTest, ASuccessorsWindowsAreFollowedWhenTheWindowManagerResumes)
{
    desktop.addDisplay({.frame = {0, 0, 1440, 900}});
    const std::uint32_t right = desktop.addDisplay({.frame = {1440, 0, 1440, 900}}).id();
    scheduler.runUntilIdle();
    addWindows();
    for (SimWindow *window : std::as_const(windows)) {
        window->setFrame({1500, 100, 600, 400});
        // The window is put in place before its writes are held, so what waits later is what the
        // tiling wrote.
        window->state().holdsFrameWrites = true;
    }
    // Both steps happen inside the reveal, when the tiling has already written its frames. The
    // right display then ends at 2100 instead of 2880. Equal columns of the old width would start
    // at 1440, 1920 and 2400, and the last of these lies beyond the new edge.
    staging->hooks.revealing = [this, right] {
        ASSERT_TRUE(service().perform(WindowAction::leftHalf, WindowTransitionFallbackMode::immediateAX));
        desktop.display(right)->config().frame = {1440, 0, 660, 900};
        desktop.noteScreensChanged();
    };
    ASSERT_TRUE(service().perform(WindowAction::tileColumns, WindowTransitionFallbackMode::immediateAX));
    // Small steps, at most 4 in total, stop as soon as the tiling and the successor have both
    // reported, while the writes are still held.
    for (int step = 0; step < 400 && reports.size() < 2; ++step)
        scheduler.advance(0.01);
    ASSERT_EQ(phases().value(0), "queued") << phases().join(' ').toStdString();
    ASSERT_FALSE(phases().contains("run_successor")) << phases().join(' ').toStdString();
    ASSERT_FALSE(service().isFrameAnimationActive());

    // A count above zero shows that each window really had writes waiting; without them the
    // follow-up below would have nothing to prove.
    for (SimWindow *window : std::as_const(windows))
        ASSERT_GT(window->releaseHeldFrameWrites(), 0);
    // The transitions are already over, so this time is for the follow-up that watches the windows
    // land late.
    scheduler.advance(40);

    const ScreenGeometry geometry(desktop.displays());
    for (const SimWindow *window : std::as_const(windows)) {
        EXPECT_TRUE(geometry.liesOnADisplay(window->frame())) << toString(window->frame()).toStdString();
    }
    EXPECT_FALSE(eventsNamed("transition_moved_back").isEmpty());
    EXPECT_FALSE(eventsNamed("transition_landed_late").isEmpty());
}

} // namespace
