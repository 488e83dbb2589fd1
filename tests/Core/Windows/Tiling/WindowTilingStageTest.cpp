#include "Core/Windows/WindowTransitionFixture.h"

#include "Core/Windows/ScreenGeometry.h"
#include "Core/Windows/Tiling/WindowTilingCoordinator.h"

#include "Features/TilingAnimation/WindowTilingStage.h"
#include "Features/TilingAnimation/WindowTilingStaging.h"
#include "Platform/AXNames.h"
#include "Platform/Sim/SimWorkspace.h"
#include "Shared/Completion.h"
#include "Shared/InMemoryLogSink.h"

#include <cmath>
#include <utility>

using namespace Vorazar;
using Reason = WindowAnimationFailureReason;
using Animation = WindowTransitionAnimationOutcome;

namespace {

// A stage that shows nothing and logs what the run asks of it.
class FakeStage final : public WindowTilingStage {
public:
    FakeStage(QStringList &log, bool presents, std::optional<std::uint32_t> displayID)
        : m_log(log)
        , m_presents(presents)
        , m_displayID(displayID)
    {
    }
    bool isRevealRetired() const override { return false; }
    std::optional<std::uint32_t> displayID() const override { return m_displayID; }
    Rect screenFrame() const override { return {}; }
    Rect visibleFrame() const override { return {}; }
    Owners owners() const override { return {}; }
    QList<Rect> otherDisplayFrames() const override { return {}; }
    bool isPresented() const override { return m_shown && m_presents; }
    QUuid diagnosticIdentifier() const override { return m_id; }
    QSet<std::uint32_t> windowIDs() const override { return {}; }
    std::pair<bool, float> retargetPresentation() const override { return {isPresented(), 1}; }
    QHash<std::uint32_t, Rect> visibleAccessibilityFrames() const override { return {}; }
    void show() override
    {
        m_shown = true;
        m_log << "show";
    }
    void startAnimation(double duration) override
    {
        durations << duration;
        m_log << "start";
        if (whileMoving)
            whileMoving();
    }
    QCoro::Task<bool> waitForPresentation(std::function<bool()>, std::stop_token) override
    {
        m_log << "presentation";
        co_return m_presents;
    }
    // A motion that never reports ends only when the stage closes.
    QCoro::Task<bool> waitForMotion() override
    {
        if (motionReports)
            co_return true;
        const bool finished = co_await m_motion;
        co_return finished;
    }
    bool retarget(QList<Item>, double, std::optional<QList<Rect>>, bool, std::optional<Owners>, Diagnose) override
    {
        m_log << "retarget";
        return true;
    }
    void freezeForRetarget() override {}
    bool retainVerifiedSurvivors(const QSet<std::uint32_t> &, const Owners &) override { return false; }
    void trackTargetRender(std::uint32_t, Rect, std::function<bool()>, Diagnose) override {}
    void invalidateTargetRender(std::uint32_t) override {}
    void includeObservedFrame(Rect, std::uint32_t) override {}
    void includeCommitCoverage(Rect, Rect, std::uint32_t) override {}
    QCoro::Task<> reveal() override
    {
        m_log << "reveal";
        co_return;
    }
    void close() override
    {
        m_log << "close";
        m_motion.resolve(false);
    }

    QList<double> durations;
    std::function<void()> whileMoving;
    bool motionReports = true;

private:
    QStringList &m_log;
    bool m_presents;
    std::optional<std::uint32_t> m_displayID;
    bool m_shown = false;
    QUuid m_id = QUuid::createUuid();
    Completion<bool> m_motion;
};

// Builds fake stages; what happens while it "captures" is up to the test.
class FakeStaging final : public WindowTilingStaging {
public:
    QCoro::Task<Result> prepare(QList<Item>, Platform::Screen screen, QList<Rect>, std::stop_token) override
    {
        log << "prepare";
        if (whilePreparing)
            whilePreparing();
        if (!prepares)
            co_return Result{nullptr, Reason::stageUnavailable};
        stage = std::make_shared<FakeStage>(log, presents, screen.displayID);
        stage->whileMoving = whileMoving;
        stage->motionReports = motionReports;
        co_return Result{stage, Reason::unknown};
    }

    QStringList log;
    bool prepares = true; // false: no stage, as without a compositing manager
    bool presents = true;
    bool motionReports = true;
    std::function<void()> whilePreparing;
    std::function<void()> whileMoving;
    std::shared_ptr<FakeStage> stage;
};

class WindowTilingStageTest : public Testing::WindowTransitionFixture {
protected:
    WindowTilingStageTest()
    {
        preferences.snapGap = 0;
        WindowManagerService::Collaborators collaborators;
        collaborators.interactionBackend = WindowInteractionBackend::live(
            desktop.accessibility(), [] { return true; }, [] { return false; });
        collaborators.tilingStaging = staging;
        collaborators.log = &log;
        service(std::move(collaborators));
    }

    // The windowing log's lines at error level.
    QStringList errors() const
    {
        QStringList found;
        for (const LogRecord &record : log.records())
            if (record.level == LogLevel::error)
                found << record.message;
        return found;
    }

    QList<SimWindow *> addWindows(int count)
    {
        QList<SimWindow *> windows(count);
        for (int i = count - 1; i >= 0; --i) {
            SimApplication &application = addApplication(QStringLiteral("app%1").arg(i));
            windows[i] = &application.addWindow({.title = QStringLiteral("W%1").arg(i), .frame = {100, 100, 600, 400}});
            desktop.activate(application);
        }
        return windows;
    }

    void tile()
    {
        ASSERT_TRUE(service().perform(WindowAction::tileColumns, WindowTransitionFallbackMode::immediateAX));
        scheduler.runUntilIdle();
    }

    InMemoryLogSink log;
    std::shared_ptr<FakeStaging> staging = std::make_shared<FakeStaging>();
};

TEST_F(WindowTilingStageTest, AShownStageMovesRevealsAndCloses)
{
    addWindows(3);
    tile();
    EXPECT_EQ(staging->log, (QStringList{"prepare", "show", "start", "presentation", "reveal", "close"}));
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].animation, Animation::compositor());
    EXPECT_EQ(reports[0].placement, WindowPlacementOutcome::placed);
    EXPECT_TRUE(reports[0].timings.preparation.has_value());
    EXPECT_TRUE(reports[0].timings.animationSubmission.has_value());
    EXPECT_EQ(service().lastActionDescription().value(), QStringLiteral("Tile in Columns · 3 windows"));
}

TEST_F(WindowTilingStageTest, WhatBecomesOfTheStage)
{
    struct Case {
        const char *name;
        bool presents;
        std::function<void(QList<SimWindow *> &)> whilePreparing;
        Animation expected;
    };
    const Case cases[] = {
        {"never presented", false, {}, Animation::immediateRecovery(Reason::stageUnavailable)},
        {"moved 5 points", true,
         [](QList<SimWindow *> &w) {
             w[1]->setFrame({105, 100, 600, 400});
         },
         Animation::immediateRecovery(Reason::sourceMoved)},
        {"moved 3 points", true,
         [](QList<SimWindow *> &w) {
             w[1]->setFrame({103, 100, 600, 400});
         },
         Animation::compositor()},
        // The work area moved under the preparation: the tiling starts anew on the display as it is.
        {"the Dock shown", true, [this](QList<SimWindow *> &) { desktop.setDockAutomaticallyHides(false); },
         Animation::compositor()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        desktop.setDockAutomaticallyHides(true);
        reports.clear();
        staging->log.clear();
        staging->presents = c.presents;
        QList<SimWindow *> windows = addWindows(2);
        staging->whilePreparing = [&] {
            if (c.whilePreparing)
                c.whilePreparing(windows);
        };
        tile();
        ASSERT_EQ(reports.size(), 1);
        EXPECT_EQ(reports[0].animation, c.expected);
        EXPECT_TRUE(staging->log.contains("close"));
        for (SimWindow *window : windows)
            window->close();
    }
}

// The desktop changes under a tiling on the left of two displays, while the stage prepares,
// while it moves and part way through the placement. Where only its display's work area moved
// (the Dock here, as a panel the compositing manager's end makes anew) the same windows are tiled
// again on the display as it is; a display added, or the other display changed or removed, leaves
// the tiling to land; a Space switch ends it. Its own display reframed ends it with every window
// whole: at its start or tiled inside the new frame, never at a tile's position with its old size.
// The windows stay on a display throughout.
TEST_F(WindowTilingStageTest, ADesktopChangeEndsATilingOnlyWhereItMovesWindows)
{
    const Rect leftFrame{0, 0, 1440, 900};
    const Rect rightFrame{1440, 0, 1280, 800};
    const std::uint32_t left = desktop.addDisplay({.frame = leftFrame}).id();
    const std::uint32_t right = desktop.addDisplay({.frame = rightFrame}).id();
    std::optional<std::uint32_t> extra;
    desktop.setDockAutomaticallyHides(true);
    using Placement = WindowPlacementOutcome;
    const std::function<void()> workArea = [this] {
        desktop.setDockAutomaticallyHides(false);
        desktop.noteScreensChanged();
    };
    const std::function<void()> compositorGone = [this, workArea] {
        staging->prepares = false;
        workArea();
    };
    const std::function<void()> frameChanged = [this, right] {
        desktop.display(right)->config().frame = {1440, 0, 1024, 768};
        desktop.noteScreensChanged();
    };
    const std::function<void()> removed = [this, right] { desktop.removeDisplay(right); };
    const std::function<void()> added = [this, &extra] {
        extra = desktop.addDisplay({.frame = {2720, 0, 1024, 768}}).id();
        desktop.noteScreensChanged();
    };
    const std::function<void()> workAreaThenRemoved = [this, workArea, removed] {
        workArea();
        scheduler.after(0.005, removed);
    };
    const std::function<void()> spaceSwitch = [this] { emit desktop.simWorkspace().activeSpaceChanged(); };
    const Rect shrunk{0, 0, 1000, 700};
    const Rect taller{0, 0, 1440, 1000};
    const auto ownReframed = [this, left](Rect frame) {
        return [this, left, frame] {
            desktop.display(left)->config().frame = frame;
            desktop.noteScreensChanged();
        };
    };
    enum class When {
        preparing,
        moving,
        placing, // after the placement's first position write
        placingSecond, // after its second: the first window is tiled, the second part way
    };
    struct Case {
        const char *name;
        When when;
        std::function<void()> change;
        Placement last;
        bool tiled;
        std::optional<Rect> ownFrame = std::nullopt; // its display's new frame
        QString told = {};
    };
    const Case cases[] = {
        {"the compositor gone while preparing", When::preparing, compositorGone, Placement::placed, true},
        {"the compositor gone while moving", When::moving, compositorGone, Placement::placed, true},
        {"a work area moved while preparing", When::preparing, workArea, Placement::placed, true},
        {"a work area moved while moving", When::moving, workArea, Placement::placed, true},
        {"the other display's frame changed while preparing", When::preparing, frameChanged, Placement::placed, true},
        {"the other display's frame changed while moving", When::moving, frameChanged, Placement::placed, true},
        {"the other display's frame changed while placing", When::placing, frameChanged, Placement::placed, true},
        {"the other display removed while preparing", When::preparing, removed, Placement::placed, true},
        {"the other display removed while moving", When::moving, removed, Placement::placed, true},
        {"the other display removed while placing", When::placing, removed, Placement::placed, true},
        {"a display added while preparing", When::preparing, added, Placement::placed, true},
        {"a display added while moving", When::moving, added, Placement::placed, true},
        {"a display added while placing", When::placing, added, Placement::placed, true},
        // The work area's hand-off tiles anew; the other display going leaves that alone.
        {"a work area moved, the other display removed 5 ms later, while preparing", When::preparing,
         workAreaThenRemoved, Placement::placed, true},
        {"a work area moved, the other display removed 5 ms later, while moving", When::moving, workAreaThenRemoved,
         Placement::placed, true},
        {"a Space switch while preparing", When::preparing, spaceSwitch, Placement::cancelled, false},
        {"a Space switch while moving", When::moving, spaceSwitch, Placement::cancelled, false},
        {"its display reframed while preparing", When::preparing, ownReframed(shrunk), Placement::cancelled, false,
         shrunk},
        {"its display reframed while moving", When::moving, ownReframed(shrunk), Placement::cancelled, false, shrunk},
        {"its display reframed while placing", When::placing, ownReframed(shrunk), Placement::cancelled, false, shrunk},
        // The first window stays on its tile, inside the taller frame; the report says so.
        {"its display made taller with one window tiled", When::placingSecond, ownReframed(taller), Placement::failed,
         true, taller, "Tiled 1 of 2 windows"},
    };
    const Rect start{100, 100, 600, 400};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        reports.clear();
        QList<SimWindow *> windows = addWindows(2);
        // Once: each stage a retiling prepares is handed the hook again.
        bool changed = false;
        const std::function<void()> once = [&c, &changed] {
            if (!std::exchange(changed, true))
                c.change();
        };
        if (c.when == When::placing || c.when == When::placingSecond) {
            int positions = c.when == When::placing ? 1 : 2;
            desktop.setCallObserver([once, positions](const SimCallRecord &call) mutable {
                if (call.call == SimCall::write && call.attributes.contains(Platform::AXName::position)
                    && --positions == 0)
                    once();
            });
        } else {
            (c.when == When::moving ? staging->whileMoving : staging->whilePreparing) = once;
        }
        tile();
        staging->whilePreparing = {};
        staging->whileMoving = {};
        desktop.setCallObserver({});
        ASSERT_TRUE(changed);
        ASSERT_FALSE(reports.isEmpty());
        EXPECT_EQ(reports.last().placement, c.last);
        if (!c.told.isEmpty()) {
            EXPECT_EQ(service().lastActionDescription().value(), c.told);
        }
        EXPECT_EQ(windows[0]->frame() != windows[1]->frame(), c.tiled)
            << toString(windows[0]->frame()).toStdString() << " " << toString(windows[1]->frame()).toStdString();
        const ScreenGeometry geometry(desktop.displays());
        for (SimWindow *window : windows) {
            EXPECT_TRUE(geometry.liesOnADisplay(window->frame())) << toString(window->frame()).toStdString();
            if (c.ownFrame) {
                EXPECT_TRUE(window->frame() == start
                            || (c.ownFrame->contains(window->frame()) && window->frame().size != start.size))
                    << toString(window->frame()).toStdString();
            }
            window->close();
        }

        // The desktop as it was.
        staging->prepares = true;
        desktop.setDockAutomaticallyHides(true);
        if (extra)
            desktop.removeDisplay(*std::exchange(extra, std::nullopt));
        if (!desktop.display(right)) {
            ASSERT_EQ(desktop.addDisplay({.frame = rightFrame, .id = right}).id(), right);
        }
        desktop.display(right)->config().frame = rightFrame;
        desktop.display(left)->config().frame = leftFrame;
        desktop.noteScreensChanged();
        scheduler.runUntilIdle();
    }
}

// The rule every move follows, on three displays in a row with a tiling on the left one: a tiling
// watches the displays under where its windows start and under their tiles. The middle display
// removed or reframed, or a display added, leaves it to land and report placed; its own display
// removed ends it with every window on a live display, never reported placed. Windows that resize
// in steps (a terminal's cells, standing short of their tiles) are on their tiles when their display
// is made taller after every tile was written: they stay there and the report says placed.
TEST_F(WindowTilingStageTest, ATilingWatchesTheDisplaysUnderItsWindowsStartsAndTiles)
{
    ThreeDisplays displays = addThreeDisplays();
    staging->prepares = false; // written uncovered, as without a compositing manager
    struct Case {
        const char *name;
        std::function<void()> change;
        bool watched; // a display the tiling watches changed
        Size sizeIncrement = {};
        bool afterEverySize = false; // the change after every window's size write, else after the first
    };
    const auto changing = [this, &displays](DisplayChange change) {
        return [this, &displays, change] { this->change(displays, change); };
    };
    const Case cases[] = {
        {name(DisplayChange::middleRemoved), changing(DisplayChange::middleRemoved), false},
        {name(DisplayChange::middleReframed), changing(DisplayChange::middleReframed), false},
        {name(DisplayChange::addedElsewhere), changing(DisplayChange::addedElsewhere), false},
        {"its own display removed", changing(DisplayChange::leftRemoved), true},
        {"its own display made taller, windows that resize in steps on their tiles",
         [this, &displays] {
             desktop.display(displays.left)->config().frame = {0, 0, 1280, 1000};
             desktop.noteScreensChanged();
         },
         true,
         {9, 17},
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        reports.clear();
        QList<SimWindow *> windows;
        for (int i = 1; i >= 0; --i) {
            SimApplication &application = addApplication(QStringLiteral("app%1").arg(i));
            windows.prepend(&application.addWindow({.title = QStringLiteral("W%1").arg(i),
                                                    .frame = {100, 100, 600, 400},
                                                    .minimumSize = {20, 20},
                                                    .sizeIncrement = c.sizeIncrement}));
            desktop.activate(application);
        }
        bool changed = false;
        QSet<Platform::AXElement> sized;
        desktop.setCallObserver([&](const SimCallRecord &call) {
            if (call.call != SimCall::write || !call.attributes.contains(Platform::AXName::size))
                return;
            sized.insert(call.element);
            if ((!c.afterEverySize || sized.size() == windows.size()) && !std::exchange(changed, true))
                c.change();
        });
        tile();
        desktop.setCallObserver({});
        ASSERT_TRUE(changed);

        ASSERT_EQ(reports.size(), 1);
        const ScreenGeometry geometry(desktop.displays());
        for (SimWindow *window : windows) {
            EXPECT_TRUE(geometry.liesOnADisplay(window->frame())) << toString(window->frame()).toStdString();
        }
        const bool tiled = windows[0]->frame().size != Size{600, 400} && windows[1]->frame().size != Size{600, 400}
            && windows[0]->frame().minX() != windows[1]->frame().minX();
        if (c.watched && c.sizeIncrement == Size{}) {
            EXPECT_NE(reports[0].placement, WindowPlacementOutcome::placed);
        } else {
            EXPECT_EQ(reports[0].placement, WindowPlacementOutcome::placed);
            EXPECT_TRUE(tiled) << toString(windows[0]->frame()).toStdString() << " "
                               << toString(windows[1]->frame()).toStdString();
        }

        // The desktop as it was.
        for (SimWindow *window : windows)
            window->close();
        restore(displays);
    }
}

// The tiling key while a panel is made anew (as tint2 does when the compositing manager ends):
// the work area moves between the selection's reads of the display. The windows are still on
// that display, and the tiling places them.
TEST_F(WindowTilingStageTest, ATilingSelectedWhileAPanelIsMadeAnewPlacesTheWindows)
{
    desktop.setDockAutomaticallyHides(true);
    QList<SimWindow *> windows = addWindows(2);
    // Once: the window server copies its observer for every read.
    bool madeAnew = false;
    desktop.simWindowServer().setWindowListObserver([this, &madeAnew] {
        if (std::exchange(madeAnew, true))
            return;
        desktop.setDockAutomaticallyHides(false);
        desktop.noteScreensChanged();
    });
    tile();
    desktop.simWindowServer().setWindowListObserver({});

    ASSERT_FALSE(reports.isEmpty());
    for (const WindowTransitionReport &report : std::as_const(reports))
        EXPECT_NE(report.failureReason(), Reason::multiWindowArrangement);
    EXPECT_EQ(reports.last().placement, WindowPlacementOutcome::placed);
    EXPECT_NE(windows[0]->frame(), windows[1]->frame());
    const Rect visible = visibleFrame();
    for (const SimWindow *window : windows)
        EXPECT_TRUE(visible.contains(window->frame())) << toString(window->frame()).toStdString();
}

TEST_F(WindowTilingStageTest, WhatBecomesOfTheStageBesideASecondDisplay)
{
    desktop.addDisplay({.frame = {0, 0, 1440, 900}});
    desktop.addDisplay({.frame = {1440, 0, 1280, 800}});
    scheduler.runUntilIdle();
    struct Case {
        const char *name;
        std::function<void(SimWindowConfig &)> script;
        Animation expected;
        WindowPlacementOutcome placement;
    };
    const Case cases[] = {
        {"a terminal stops a cell short of its tile",
         [](SimWindowConfig &w) {
             w.sizeIncrement = {10, 17};
         },
         Animation::compositor(), WindowPlacementOutcome::placed},
        {"a read-back reaching the second display",
         [](SimWindowConfig &w) {
             w.minimumSize = {900, 1};
         },
         Animation::immediateRecovery(Reason::sourceOffDisplay), WindowPlacementOutcome::placed},
        {"a window that keeps a smaller size",
         [](SimWindowConfig &w) {
             w.maximumSize = {600, 400};
         },
         Animation::immediateRecovery(Reason::commitNotVerified), WindowPlacementOutcome::failed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        reports.clear();
        staging->log.clear();
        QList<SimWindow *> windows = addWindows(2);
        c.script(windows[1]->state());
        tile();
        ASSERT_EQ(reports.size(), 1);
        EXPECT_EQ(reports[0].animation, c.expected);
        EXPECT_EQ(reports[0].placement, c.placement);
        EXPECT_TRUE(staging->log.contains("close"));
        for (SimWindow *window : windows)
            window->close();
    }
}

TEST_F(WindowTilingStageTest, TheMotionLastsTheClampedDuration)
{
    const std::pair<double, double> cases[] = {{std::nan(""), 0.18}, {0.01, 0.06}, {2, 0.45}};
    for (const auto &[setting, expected] : cases) {
        SCOPED_TRACE(setting);
        preferences.windowAnimationDuration = setting;
        QList<SimWindow *> windows = addWindows(2);
        tile();
        ASSERT_TRUE(staging->stage);
        ASSERT_EQ(staging->stage->durations.size(), 1);
        EXPECT_DOUBLE_EQ(staging->stage->durations[0], expected);
        for (SimWindow *window : windows)
            window->close();
    }
}

// A stage whose motion never reports its end holds the tiling only until its deadline (the
// duration and the wait margin): the run gives the stage up with the windows in their tiles,
// reports what it waited for, says so at error, and a later layout key is placed. A key pressed
// while the run still waits stops the wait at once.
TEST_F(WindowTilingStageTest, AMotionThatNeverReportsEndsTheTilingAtItsDeadline)
{
    preferences.windowAnimationDuration = 0.3;
    staging->motionReports = false;
    for (const bool keyWhileWaiting : {false, true}) {
        SCOPED_TRACE(keyWhileWaiting ? "the key while the run waits" : "the key after the deadline");
        reports.clear();
        staging->log.clear();
        QList<SimWindow *> windows = addWindows(2);
        const double started = scheduler.uptime();
        ASSERT_TRUE(service().perform(WindowAction::tileColumns, WindowTransitionFallbackMode::immediateAX));
        if (keyWhileWaiting) {
            scheduler.advance(1);
            ASSERT_TRUE(reports.isEmpty()) << "the motion holds the run";
        } else {
            scheduler.runUntilIdle();
            ASSERT_EQ(reports.size(), 1);
            EXPECT_EQ(reports[0].animation, Animation::immediateRecovery(Reason::motionTimeout));
            EXPECT_EQ(reports[0].placement, WindowPlacementOutcome::placed);
            EXPECT_GE(scheduler.uptime() - started, 0.3 + 2);
            EXPECT_TRUE(staging->log.contains("close"));
            ASSERT_EQ(errors().size(), 1);
            EXPECT_TRUE(errors()[0].contains("reason=motion_timeout")) << errors()[0].toStdString();
            EXPECT_NE(windows[0]->frame(), windows[1]->frame()) << "tiled";
            EXPECT_FALSE(service().tiling().isTilingAnimation());
        }

        ASSERT_TRUE(service().perform(WindowAction::leftHalf, WindowTransitionFallbackMode::immediateAX));
        scheduler.runUntilIdle();
        ASSERT_FALSE(reports.isEmpty());
        EXPECT_EQ(reports.last().placement, WindowPlacementOutcome::placed);
        EXPECT_EQ(windows[0]->frame(), layoutFrame(WindowAction::leftHalf, windows[0]->frame()));
        EXPECT_FALSE(service().isFrameAnimationActive());
        for (SimWindow *window : windows)
            window->close();
        scheduler.runUntilIdle();
    }
}

} // namespace
