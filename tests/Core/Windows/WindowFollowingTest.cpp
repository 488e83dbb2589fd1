// A move followed after its report, at a window manager that stopped and resumed, with the user
// and other moves about: it ends where the move asked or tells where the window stands, and never
// undoes what someone else did.

#include "Core/Windows/WindowTransitionFixture.h"

#include "Core/Windows/WindowManagerServiceProbe.h"

#include "Features/Animations/WindowAnimationCommitFrames.h"
#include "Features/Diagnostics/AnimationDiagnostics.h"
#include "Features/Layouts/WindowLayoutDestination.h"

#include <functional>

using namespace Vorazar;
using Outcome = WindowPlacementOutcome;

namespace {

class WindowFollowingTest : public Testing::WindowTransitionFixture {
protected:
    const Rect start{100, 100, 800, 600};
    const Rect leftFrame{0, 0, 1440, 900};
    const Rect rightFrame{1440, 0, 1440, 900};

    WindowManagerService &followingService()
    {
        WindowManagerService &s = service();
        refusing = s.placementRefused.connect([this](const PlacementRefusal &refusal) { refusals << refusal; });
        withdrawing = s.placementLandedLate.connect([this](const PlacementRefusal &refusal) { withdrawn << refusal; });
        return s;
    }

    // `count` terminals, each its own application's, whose writes a stopped window manager holds;
    // the last one is active.
    QList<SimWindow *> heldTerminals(int count, const QString &name)
    {
        QList<SimWindow *> windows;
        for (int i = 0; i < count; ++i) {
            SimApplication &application = addApplication(name + QString::number(i));
            windows << &application.addWindow(
                {.title = "xterm", .frame = {100.0 + 100 * i, 60.0 + 60 * i, 606, 549}, .holdsFrameWrites = true});
            desktop.activate(application);
        }
        return windows;
    }

    // The key pressed with the animations off at a window manager that holds the window's writes;
    // `meanwhile` runs once the key's first frame was sent (its writes, 1 ms apart, stopped coming
    // for 3 ms), before the move reads the window back a frame's time later. Answers once its report
    // came.
    void pressAndMeanwhile(WindowManagerService &s, WindowAction action, SimWindow &window,
                           const std::function<void()> &meanwhile)
    {
        const qsizetype before = reports.size();
        ASSERT_TRUE(s.perform(action, WindowTransitionFallbackMode::immediateAX));
        qsizetype written = 0;
        for (int quiet = 0, step = 0; step < 400 && quiet < 3 && reports.size() == before; ++step) {
            scheduler.advance(0.001);
            quiet = written > 0 && window.frameWrites().size() == written ? quiet + 1 : 0;
            written = window.frameWrites().size();
        }
        ASSERT_EQ(reports.size(), before);
        ASSERT_GE(written, 2);
        meanwhile();
        for (int step = 0; step < 400 && reports.size() == before; ++step)
            scheduler.advance(0.01);
        ASSERT_EQ(reports.size(), before + 1);
    }

    // What the log's last word on the move says: its report, or the last correction of it.
    std::optional<QString> lastWordFrame(const QUuid &transition) const
    {
        std::optional<QString> said;
        for (const IssueDemoEvent &event : events) {
            const bool finished = event.name == QStringLiteral("transition_finished")
                || event.name == QStringLiteral("transition_corrected")
                || event.name == QStringLiteral("transition_landed_late");
            if (finished && event.details.value(QStringLiteral("transition_id")) == uuidText(transition))
                said = event.details.value(QStringLiteral("observed_frame"));
        }
        return said;
    }

    bool at(const SimWindow &window, const Rect &target) const
    {
        return WindowAnimationCommitFrames::standsAt(window.frame(), target, std::nullopt);
    }

    QList<PlacementRefusal> refusals;
    QList<PlacementRefusal> withdrawn;
    Subscription refusing;
    Subscription withdrawing;
};

// The window manager stops before a layout key and resumes 2.5 s later, carrying out the position
// and the size it held in order: the window ends where the move asked, never at its old place with
// its new size; the note of the failure is withdrawn and the log's last word says where it stands.
TEST_F(WindowFollowingTest, WritesHeldByAStoppedWindowManagerLandWhereTheMoveAsked)
{
    WindowManagerService &s = followingService();
    for (const WindowAction action : {WindowAction::leftHalf, WindowAction::maximize, WindowAction::bottomHalf,
                                      WindowAction::center, WindowAction::topRight}) {
        SCOPED_TRACE(toString(action).toStdString());
        SimApplication &application = addApplication(QStringLiteral("editor") + toString(action));
        SimWindow &window = application.addWindow({.title = "Doc", .frame = start, .holdsFrameWrites = true});
        desktop.activate(application);
        scheduler.runUntilIdle();
        const Rect target = layoutFrame(action, start);
        refusals.clear();
        withdrawn.clear();

        press(s, action);
        const WindowTransitionReport report = reports.last();
        EXPECT_EQ(report.placement, Outcome::failed);
        scheduler.advance(2.5);
        ASSERT_GT(window.releaseHeldFrameWrites(), 0);
        scheduler.advance(40);

        EXPECT_TRUE(at(window, target)) << toString(window.frame()).toStdString() << " asked "
                                        << toString(target).toStdString();
        EXPECT_EQ(lastWordFrame(report.transition.id), IssueDemoEvent::describe(window.frame()));
        EXPECT_EQ(withdrawn.size(), refusals.size());
        window.close();
        scheduler.runUntilIdle();
    }
}

// The user puts a window elsewhere after its move's report, its centre on no display or on the
// screen: after the window manager resumed and carried out the move, on a window that never took
// the move, or on one the window manager, resumed before the move read it back, put at its target
// (the report read it there though a write of it went unanswered). Or its client moves it while the
// window manager is stopped, which carries that out after the move's writes when it resumes. The
// window stays where it was put, no "moved back" note comes, and the log's last word says where it
// stands: a report read at its target stays the last word, and nothing is told of it.
TEST_F(WindowFollowingTest, AWindowTheUserMovedWhileFollowedStaysWhereTheUserPutIt)
{
    enum class Answer {
        afterTheReport, // the window manager resumes 6 s after the report
        beforeTheRead, // it resumes once the key's writes were sent, before the move reads the window
        never, // the window refuses every write
    };
    struct Case {
        const char *name;
        Answer answer;
        double movedAfter; // seconds after the report, or after the resume that followed it (by the user)
        Rect userFrame;
        bool byClient = false; // asked by its client 1 s after the report, at the stopped window manager
    };
    const Case cases[] = {
        {"parked past the right edge after the resume", Answer::afterTheReport, 1.5, {1300, 200, 800, 600}},
        {"dragged down so its title bar shows after a refusal", Answer::never, 1.5, {300, 870, 800, 600}},
        {"dragged mostly past the left edge after a refusal", Answer::never, 1.5, {-700, 200, 800, 600}},
        {"dragged mostly past the left edge 0.3 s after a report read at its target",
         Answer::beforeTheRead,
         0.3,
         {-700, 200, 800, 600}},
        {"dragged mostly past the left edge 25 s after a report read at its target",
         Answer::beforeTheRead,
         25,
         {-700, 200, 800, 600}},
        {"dragged on the screen 1 s after a report read at its target", Answer::beforeTheRead, 1, {300, 250, 800, 600}},
        {"moved by its client past the right edge while the window manager is stopped",
         Answer::afterTheReport,
         1.5,
         {2400, 300, 800, 600},
         true},
    };
    WindowManagerService &s = followingService();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        refusals.clear();
        SimApplication &application = addApplication(QString::fromLatin1(c.name).replace(' ', '-'));
        SimWindow &window = application.addWindow({.title = "Doc",
                                                   .frame = start,
                                                   .ignoresFrameWrites = c.answer == Answer::never,
                                                   .holdsFrameWrites = c.answer != Answer::never});
        desktop.activate(application);
        scheduler.runUntilIdle();

        if (c.answer == Answer::beforeTheRead)
            pressAndMeanwhile(s, WindowAction::leftHalf, window,
                              [&] { ASSERT_GT(window.releaseHeldFrameWrites(), 0); });
        else
            press(s, WindowAction::leftHalf);
        const WindowTransitionReport report = reports.last();
        ASSERT_EQ(report.placement, c.answer == Answer::beforeTheRead ? Outcome::placed : Outcome::failed);
        if (c.byClient) {
            scheduler.advance(1);
            ASSERT_EQ(window.writeAttribute(Platform::AXName::position, c.userFrame.origin),
                      Platform::AXError::cannotComplete);
        }
        if (c.answer == Answer::afterTheReport) {
            scheduler.advance(c.byClient ? 5 : 6);
            ASSERT_GT(window.releaseHeldFrameWrites(), 0);
        }
        if (!c.byClient) {
            scheduler.advance(c.movedAfter);
            window.setFrame(c.userFrame);
        }
        const Rect put = window.frame();
        ASSERT_EQ(put.origin, c.userFrame.origin);
        scheduler.advance(35);

        EXPECT_EQ(window.frame(), put) << toString(window.frame()).toStdString();
        EXPECT_TRUE(eventsNamed(QStringLiteral("transition_moved_back")).isEmpty());
        for (const PlacementRefusal &refusal : std::as_const(refusals))
            EXPECT_FALSE(refusal.text.contains(QStringLiteral("moved back"))) << refusal.text.toStdString();
        if (c.answer == Answer::beforeTheRead) {
            EXPECT_EQ(lastWordFrame(report.transition.id), IssueDemoEvent::describe(*report.observedFrame));
            EXPECT_TRUE(refusals.isEmpty()) << refusals.first().text.toStdString();
        } else if (c.answer == Answer::never || c.byClient) {
            EXPECT_EQ(lastWordFrame(report.transition.id), IssueDemoEvent::describe(put));
        }
        window.close();
        scheduler.runUntilIdle();
    }
}

// Animations off, two windows tiled in columns at a window manager that resumes once the tiling's
// writes were sent, before it reads the windows back: each is read in its column and the tiling is
// reported placed. The user then drags one mostly past the left edge: it stays there, and nothing
// is told of it.
TEST_F(WindowFollowingTest, AWindowTheUserDragsAfterATilingReadInItsColumnsStaysWhereTheUserPutIt)
{
    preferences.windowAnimationsEnabled = false;
    WindowManagerService &s = followingService();
    const QList<SimWindow *> windows = heldTerminals(2, QStringLiteral("term"));
    scheduler.runUntilIdle();

    pressAndMeanwhile(s, WindowAction::tileColumns, *windows[1], [&] {
        for (SimWindow *window : std::as_const(windows))
            ASSERT_GT(window->releaseHeldFrameWrites(), 0);
    });
    ASSERT_EQ(reports.last().placement, Outcome::placed) << reports.last().logDescription().toStdString();
    refusals.clear();
    const qsizetype told = events.size();
    scheduler.advance(0.3);
    const Rect put{-500, 200, windows[0]->frame().width(), windows[0]->frame().height()};
    windows[0]->setFrame(put);
    scheduler.advance(35);

    EXPECT_EQ(windows[0]->frame(), put);
    EXPECT_TRUE(refusals.isEmpty()) << refusals.first().text.toStdString();
    for (qsizetype i = told; i < events.size(); ++i) {
        EXPECT_NE(events[i].name, QStringLiteral("transition_moved_back"));
        EXPECT_NE(events[i].name, QStringLiteral("transition_corrected"));
    }
}

// Animations off, three windows, the window manager stopped before a tiling in columns and
// resumed 3 s later, carrying out every write it held in order: the three windows end in their
// columns, none over another; each landing is logged, and the note of the failure is withdrawn.
TEST_F(WindowFollowingTest, ATilingHeldByAStoppedWindowManagerEndsInItsColumns)
{
    preferences.windowAnimationsEnabled = false;
    WindowManagerService &s = followingService();
    const QList<SimWindow *> windows = heldTerminals(3, QStringLiteral("xterm"));
    scheduler.runUntilIdle();

    ASSERT_TRUE(s.perform(WindowAction::tileColumns, WindowTransitionFallbackMode::immediateAX));
    for (int step = 0; step < 400 && reports.isEmpty(); ++step)
        scheduler.advance(0.01);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].placement, Outcome::failed);
    ASSERT_FALSE(refusals.isEmpty());
    scheduler.advance(3);
    for (SimWindow *window : std::as_const(windows))
        ASSERT_GT(window->releaseHeldFrameWrites(), 0);
    scheduler.advance(40);

    const QList<Rect> columns = WindowLayoutDestination::tilingFrames(
        *windowTilingArrangementFromAction(WindowAction::tileColumns), 3, visibleFrame(), preferences.snapGap.value());
    for (SimWindow *window : std::as_const(windows)) {
        EXPECT_TRUE(std::any_of(columns.cbegin(), columns.cend(), [&](const Rect &c) { return at(*window, c); }))
            << toString(window->frame()).toStdString();
    }
    EXPECT_FALSE(windows[0]->frame().intersects(windows[1]->frame()));
    EXPECT_FALSE(windows[1]->frame().intersects(windows[2]->frame()));
    EXPECT_EQ(eventsNamed(QStringLiteral("transition_landed_late")).size(), 3);
    EXPECT_EQ(withdrawn.size(), refusals.size());
}

// The same at metacity, with the first window in its side tile: the ask to release it goes
// unanswered, so whether the window manager holds it cannot be told. It is left where it stands
// and told once by its name; the other two are laid out beside it, and no column lies over it
// once the window manager resumes and carries out what it held.
TEST_F(WindowFollowingTest, ATilingAtAStoppedWindowManagerLaysNoColumnOverAWindowItMayHoldInItsTile)
{
    preferences.windowAnimationsEnabled = false;
    WindowManagerService &s = followingService();
    const Rect area = visibleFrame();
    const Rect tile{area.minX(), area.minY(), std::round(area.width() / 2), area.height()};
    QList<SimWindow *> windows;
    for (int i = 0; i < 3; ++i) {
        SimApplication &application = addApplication(QStringLiteral("xterm%1").arg(i));
        windows << &application.addWindow({.title = QStringLiteral("xterm%1").arg(i),
                                           .frame = i == 0 ? tile : Rect{600.0 + 60 * i, 60.0 + 60 * i, 606, 549},
                                           .heldInTile = i == 0,
                                           .holdsFrameWrites = true});
        desktop.activate(application);
    }
    scheduler.runUntilIdle();

    ASSERT_TRUE(s.perform(WindowAction::tileColumns, WindowTransitionFallbackMode::immediateAX));
    for (int step = 0; step < 400 && reports.isEmpty(); ++step)
        scheduler.advance(0.01);
    ASSERT_EQ(reports.size(), 1);
    scheduler.advance(3);
    for (SimWindow *window : std::as_const(windows))
        window->releaseHeldFrameWrites();
    scheduler.advance(40);

    EXPECT_EQ(windows[0]->frame(), tile);
    EXPECT_TRUE(frameWriteNames(*windows[0]).isEmpty()) << frameWriteNames(*windows[0]).join(u' ').toStdString();
    const std::optional<Rect> room = WindowTilingSelection::areaBeside(area, {tile});
    ASSERT_TRUE(room);
    const QList<Rect> columns = WindowLayoutDestination::tilingFrames(
        *windowTilingArrangementFromAction(WindowAction::tileColumns), 2, *room, preferences.snapGap.value());
    for (int i = 1; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(std::any_of(columns.cbegin(), columns.cend(), [&](const Rect &c) { return at(*windows[i], c); }))
            << toString(windows[i]->frame()).toStdString();
        EXPECT_FALSE(windows[i]->frame().intersects(tile)) << toString(windows[i]->frame()).toStdString();
    }
    QStringList told;
    for (const PlacementRefusal &refusal : std::as_const(refusals)) {
        if (refusal.text.contains(QStringLiteral("xterm0")))
            told << refusal.text;
    }
    EXPECT_EQ(told,
              QStringList{QStringLiteral("The window manager did not answer, so \u201cxterm0\u201d was left where it "
                                         "is and not tiled: it may hold the window in its side tile. Tile again "
                                         "once the window manager responds")});
}

// Animations off, the window manager stopped before a display move, the target's display removed
// 0.3 s later and the window manager resumed at 1 s. The move's writes wait, so the display's going
// has the move ask the window back onto the live display at once, behind them: the window manager
// carries out what it held in order, and the window ends wholly on the live display with nothing
// written after the resume. The user is told.
TEST_F(WindowFollowingTest, AWindowTheMoveLeftMostlyOffEveryDisplayIsBroughtOntoOne)
{
    preferences.windowAnimationsEnabled = false;
    desktop.addDisplay({.frame = leftFrame});
    const std::uint32_t right = desktop.addDisplay({.frame = rightFrame}).id();
    WindowManagerService &s = followingService();
    SimApplication &application = addApplication("xlogo");
    const Rect logo{100, 80, 302, 320};
    SimWindow &window = application.addWindow({.title = "xlogo", .frame = logo, .holdsFrameWrites = true});
    desktop.activate(application);
    scheduler.runUntilIdle();

    ASSERT_TRUE(s.perform(WindowAction::nextDisplay, WindowTransitionFallbackMode::immediateAX));
    scheduler.advance(0.3);
    desktop.removeDisplay(right);
    scheduler.advance(0.7);
    ASSERT_GT(window.releaseHeldFrameWrites(), 0);
    const qsizetype writes = window.frameWrites().size();
    scheduler.advance(4);

    EXPECT_TRUE(leftFrame.contains(window.frame())) << toString(window.frame()).toStdString();
    EXPECT_EQ(window.frameWrites().size(), writes) << "written after the window manager resumed";
    EXPECT_EQ(eventsNamed(QStringLiteral("transition_moved_back")).size(), 1);
    EXPECT_FALSE(refusals.isEmpty());
}

// The window manager stopped before a layout key, then replaced by another (openbox --replace):
// the requests the stopped one held are lost, and the window stands where it stood. Whether the
// new one takes charge after the move's report or while its writes still wait, the move asks its
// whole frame again of the new one, which carries it out: the window lands at its target, the
// landing is logged and the note of the failure withdrawn.
TEST_F(WindowFollowingTest, AWindowManagerThatTakesChargeIsAskedTheWholeFrameAgain)
{
    WindowManagerService &s = followingService();
    for (const bool beforeTheReport : {false, true}) {
        SCOPED_TRACE(beforeTheReport ? "while the writes wait" : "after the report");
        events.clear();
        refusals.clear();
        withdrawn.clear();
        SimApplication &application = addApplication(beforeTheReport ? "waiting" : "reported");
        SimWindow &window = application.addWindow({.title = "Doc", .frame = start, .holdsFrameWrites = true});
        desktop.activate(application);
        scheduler.runUntilIdle();
        const Rect target = layoutFrame(WindowAction::leftHalf, start);
        const auto replaced = [&] {
            ASSERT_GT(window.loseHeldFrameWrites(), 0);
            s.windowManagerTookCharge();
        };

        if (beforeTheReport) {
            pressAndMeanwhile(s, WindowAction::leftHalf, window, replaced);
        } else {
            press(s, WindowAction::leftHalf);
            scheduler.advance(1);
            replaced();
        }
        const WindowTransitionReport report = reports.last();
        ASSERT_EQ(report.placement, Outcome::failed);
        ASSERT_EQ(report.observedFrame, start);
        scheduler.advance(5);

        EXPECT_TRUE(at(window, target)) << toString(window.frame()).toStdString();
        EXPECT_EQ(lastWordFrame(report.transition.id), IssueDemoEvent::describe(window.frame()));
        EXPECT_EQ(eventsNamed(QStringLiteral("transition_landed_late")).size(), 1);
        EXPECT_FALSE(refusals.isEmpty());
        EXPECT_EQ(withdrawn.size(), refusals.size());
        window.close();
        scheduler.runUntilIdle();
    }
}

// Following is per window: a tiling of other windows leaves it on, and the window that then lands
// at its target has its note withdrawn; a tiling that takes the window on ends it.
TEST_F(WindowFollowingTest, ATilingOfOtherWindowsLeavesTheFollowingOn)
{
    WindowManagerService &s = followingService();
    Testing::WindowManagerServiceProbe probe(s);
    for (const bool tilesTheWindow : {false, true}) {
        SCOPED_TRACE(tilesTheWindow ? "a tiling of the window" : "a tiling of other windows");
        events.clear();
        refusals.clear();
        withdrawn.clear();
        SimApplication &application = addApplication(tilesTheWindow ? "tiled" : "untiled");
        SimWindow &window = application.addWindow({.title = "Doc", .frame = start, .ignoresFrameWrites = true});
        SimWindow &other = addApplication(tilesTheWindow ? "other-tiled" : "other-untiled")
                               .addWindow({.title = "Other", .frame = {200, 200, 600, 400}});
        desktop.activate(application);
        scheduler.runUntilIdle();

        press(s, WindowAction::leftHalf);
        ASSERT_EQ(reports.last().placement, Outcome::failed);
        const Rect target = *reports.last().targetFrame;
        QList<WindowDescriptor> tiled{WindowDescriptor{.element = other.handle()}};
        if (tilesTheWindow)
            tiled << WindowDescriptor{.element = window.handle()};
        const QUuid tiling = probe.startLiveTiling(desktop.mainDisplay()->id(), tiled);
        s.finishFrameAnimation(tiling);
        window.setFrame(target);
        scheduler.advance(40);

        EXPECT_EQ(eventsNamed(QStringLiteral("transition_landed_late")).size(), tilesTheWindow ? 0 : 1);
        EXPECT_EQ(withdrawn.size(), tilesTheWindow ? 0 : 1);
        window.close();
        other.close();
        scheduler.runUntilIdle();
    }
}

// The master switch turned off while a move is followed: nothing more is written, nothing told.
// The window manager held the writes of a display move whose display then went, and carries them
// out once Vorazar is off: the window stays where the window manager put it.
TEST_F(WindowFollowingTest, TheMasterSwitchTurnedOffEndsTheFollowing)
{
    desktop.addDisplay({.frame = leftFrame});
    const std::uint32_t right = desktop.addDisplay({.frame = rightFrame}).id();
    WindowManagerService &s = followingService();
    SimApplication &application = addApplication("editor");
    SimWindow &window = application.addWindow({.title = "Doc", .frame = start, .holdsFrameWrites = true});
    desktop.activate(application);
    scheduler.runUntilIdle();

    press(s, WindowAction::nextDisplay);
    desktop.removeDisplay(right);
    preferences.masterEnabled = false;
    scheduler.advance(1);
    ASSERT_GT(window.releaseHeldFrameWrites(), 0);
    const Rect landed = window.frame();
    ASSERT_FALSE(ScreenGeometry(desktop.displays()).liesOnADisplay(landed));
    const qsizetype writes = window.frameWrites().size();
    scheduler.advance(40);

    EXPECT_EQ(window.frame(), landed);
    EXPECT_EQ(window.frameWrites().size(), writes);
    EXPECT_TRUE(eventsNamed(QStringLiteral("transition_moved_back")).isEmpty());
    EXPECT_TRUE(eventsNamed(QStringLiteral("transition_corrected")).isEmpty());
}

} // namespace
