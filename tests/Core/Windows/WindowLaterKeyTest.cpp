// A second key while the first one's writes wait at a stopped window manager: the window manager
// carries out every request in order when it resumes, so the second key's writes must all be sent,
// each asking its own frame; the window ends where the last key asked, and the first key's report
// and note are taken back.

#include "Core/Windows/WindowTransitionFixture.h"

#include "Features/Animations/WindowAnimationCommitFrames.h"
#include "Features/Diagnostics/AnimationDiagnostics.h"
#include "Features/Layouts/WindowLayoutDestination.h"

using namespace Vorazar;
using Outcome = WindowPlacementOutcome;

namespace {

class WindowLaterKeyTest : public Testing::WindowTransitionFixture {
protected:
    // The log's last word on the move: its report, or the last correction of it.
    std::optional<QString> lastWord(const QUuid &transition) const
    {
        std::optional<QString> said;
        for (const IssueDemoEvent &event : events) {
            if (event.details.value(QStringLiteral("transition_id")) != uuidText(transition))
                continue;
            const QString placement = event.details.value(QStringLiteral("placement"));
            if (event.name == QStringLiteral("transition_finished")
                || event.name == QStringLiteral("transition_corrected"))
                said = placement;
            else if (event.name == QStringLiteral("transition_landed_late"))
                said = toString(Outcome::placed);
        }
        return said;
    }
};

// The window stands in the left half; the window manager stops, Right is pressed, then a second
// key: Left (the frame the window still has) or Maximize (the left half's place, another size).
// Once the window manager resumes the window stands where the second key asked; the second key's
// last word is placed, the first's superseded, and no note of either stays up; then nothing waits.
TEST_F(WindowLaterKeyTest, TheLastKeyWinsAtAStoppedWindowManager)
{
    struct Case {
        const char *name;
        WindowAction second;
        bool animations;
    };
    const Case cases[] = {
        {"back to the left half, animations off", WindowAction::leftHalf, false},
        {"back to the left half, animations on", WindowAction::leftHalf, true},
        {"maximized, animations off", WindowAction::maximize, false},
        {"maximized, animations on", WindowAction::maximize, true},
    };
    WindowManagerService &s = service();
    QList<PlacementRefusal> refusals;
    QList<PlacementRefusal> withdrawn;
    const Subscription refusing =
        s.placementRefused.connect([&](const PlacementRefusal &refusal) { refusals << refusal; });
    const Subscription withdrawing =
        s.placementLandedLate.connect([&](const PlacementRefusal &refusal) { withdrawn << refusal; });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        preferences.windowAnimationsEnabled = c.animations;
        refusals.clear();
        withdrawn.clear();
        const Rect left = layoutFrame(WindowAction::leftHalf, {100, 100, 800, 600});
        SimApplication &application = addApplication(QString::fromLatin1(c.name).replace(' ', '-'));
        SimWindow &window = application.addWindow({.title = "xterm", .frame = left, .holdsFrameWrites = true});
        desktop.activate(application);
        scheduler.runUntilIdle();
        const Rect target = layoutFrame(c.second, left);

        press(s, WindowAction::rightHalf);
        const WindowTransitionReport first = reports.last();
        ASSERT_EQ(first.placement, Outcome::failed);
        ASSERT_EQ(window.frame(), left);
        scheduler.advance(1.5);
        press(s, c.second);
        const WindowTransitionReport second = reports.last();
        scheduler.advance(1.5);
        ASSERT_GT(window.releaseHeldFrameWrites(), 0);
        scheduler.advance(40);

        EXPECT_TRUE(WindowAnimationCommitFrames::standsAt(window.frame(), target, std::nullopt))
            << toString(window.frame()).toStdString() << " asked " << toString(target).toStdString();
        EXPECT_EQ(lastWord(second.transition.id), toString(Outcome::placed));
        EXPECT_EQ(lastWord(first.transition.id), toString(Outcome::superseded));
        // Every note told was taken down, each by its own window and move.
        ASSERT_FALSE(refusals.isEmpty());
        for (const PlacementRefusal &refusal : std::as_const(refusals))
            EXPECT_TRUE(std::any_of(withdrawn.cbegin(), withdrawn.cend(), [&](const PlacementRefusal &gone) {
                return gone.isSameRefusal(refusal);
            })) << refusal.text.toStdString();
        // Nothing waits any more: the second key again finds the window at its frame and writes
        // nothing.
        const qsizetype writes = window.frameWrites().size();
        press(s, c.second);
        EXPECT_EQ(reports.last().animation.kind(), WindowTransitionAnimationOutcome::Kind::noOp)
            << reports.last().logDescription().toStdString();
        EXPECT_EQ(window.frameWrites().size(), writes);
        window.close();
        scheduler.runUntilIdle();
    }
}

// The same with a tiling as the later key: the window stands in its column when the window manager
// stops, Right is pressed, then a tiling in columns asks the window the frame it still has. The
// tiling's writes of it are sent behind the one that waits, so once the window manager resumes the
// window is back in its column, beside the other window, not over it in the right half.
TEST_F(WindowLaterKeyTest, ATilingAfterAKeyWhoseWritesWaitPutsTheWindowInItsColumn)
{
    preferences.windowAnimationsEnabled = false;
    WindowManagerService &s = service();
    const QList<Rect> columns = WindowLayoutDestination::tilingFrames(
        *windowTilingArrangementFromAction(WindowAction::tileColumns), 2, visibleFrame(), preferences.snapGap.value());
    ASSERT_EQ(columns.size(), 2);
    SimApplication &otherApplication = addApplication("other");
    SimWindow &other = otherApplication.addWindow({.title = "other", .frame = {700, 200, 500, 400}});
    SimApplication &application = addApplication("xterm");
    SimWindow &window = application.addWindow({.title = "xterm", .frame = columns[0], .holdsFrameWrites = true});
    desktop.activate(otherApplication);
    desktop.activate(application);
    scheduler.runUntilIdle();

    press(s, WindowAction::rightHalf);
    ASSERT_EQ(reports.last().placement, Outcome::failed);
    ASSERT_EQ(window.frame(), columns[0]);
    scheduler.advance(1.5);
    press(s, WindowAction::tileColumns);
    scheduler.advance(1.5);
    ASSERT_GT(window.releaseHeldFrameWrites(), 0);
    scheduler.advance(40);

    EXPECT_TRUE(std::any_of(columns.cbegin(), columns.cend(), [&](const Rect &column) {
        return WindowAnimationCommitFrames::standsAt(window.frame(), column, std::nullopt);
    })) << toString(window.frame()).toStdString();
    EXPECT_FALSE(window.frame().intersects(other.frame()))
        << toString(window.frame()).toStdString() << " over " << toString(other.frame()).toStdString();
}

} // namespace
