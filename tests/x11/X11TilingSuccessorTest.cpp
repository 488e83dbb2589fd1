/*
 * Checks how a tiling ends when its participants change, or when another command arrives, before
 * it has placed anything. For a lost window, serviceLosing builds a service whose executor removes
 * the victim from inside a read, and tileLosingOne performs the tiling, waits for ended() and
 * checks the rest. The evidence comes from three sides: the diagnostic events give the reason for
 * the handover, the reports give the outcome, and the server gives the frames. The test of the
 * second command uses the service as the fixture made it.
 */
#include "Core/Accessibility/WindowAccessibilityExecutor.h"
#include "Core/Windows/WindowManagerService.h"
#include "Core/Windows/Tiling/WindowTilingCoordinator.h"
#include "Features/Layouts/WindowLayoutDestination.h"
#include "Features/Layouts/WindowTilingArrangement.h"
#include "Platform/X11/X11WindowState.h"
#include "Shared/QtScheduler.h"
#include "support/AwaitTask.h"
#include "x11/X11WindowServiceFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <unistd.h>

using namespace Vorazar;

namespace {

// Four xterms tiled on a real server while one of them is lost, or while a layout arrives in
// the same turn: what the tiling hands over to its successor.
class X11TilingSuccessorTest : public X11WindowServiceFixture<QtScheduler> {
protected:
    void SetUp() override
    {
        X11WindowServiceFixture::SetUp();
        if (HasFatalFailure())
            return;
        // Each xterm is shifted from the one before, from 80,80 for the first to 260,200 for the
        // fourth, so no two start at the same spot.
        for (int i = 0; i < 4; ++i) {
            auto term = desktop.startXterm(
                {QStringLiteral("-geometry"), QStringLiteral("40x10+%1+%2").arg(80 + 60 * i).arg(80 + 40 * i)});
            ASSERT_TRUE(term) << term.error().toStdString();
            clients << *term;
        }
        // The last xterm is known to be focused from here on, which the layout test relies on when
        // it takes clients.last() as the window to be moved.
        ASSERT_TRUE(desktop.waitUntil([&] { return activeWindow() == clients.last().window; }))
            << desktop.describeWindows().toStdString();
    }

    // A service whose executor loses the victim in the first eligibility read of it: the read
    // returns once the server dropped (or hid) the window.
    void serviceLosing(const X11TestClient &victim, bool iconifying)
    {
        WindowAccessibilityExecutor::Options options;
        // The flag lives in the mutable closure, so the window is lost in one read and later reads
        // of it pass straight through.
        options.calls.readTilingEligibility = [this, victim, iconifying, lost = false](
                                                  Platform::Accessibility &accessibility,
                                                  const WindowAccessibilityExecutor::Target &target) mutable {
            if (!lost && target.windowID == victim.window) {
                lost = true;
                if (iconifying) {
                    X11Requests::iconify(desktop.connection(), X11Atoms::intern(desktop.connection()), victim.window);
                    // The request is carried out by the window manager later; without the wait the
                    // read below could still see the window as shown.
                    EXPECT_TRUE(desktop.waitUntil([&] { return isHidden(victim.window); }));
                } else {
                    EXPECT_TRUE(desktop.killClient(victim));
                    EXPECT_TRUE(desktop.waitUntil([&] { return !isListed(victim.window); }));
                }
            }
            // The real read still answers, also for the victim, so the service learns of the loss
            // from the server's state and not from a made-up result.
            return WindowAccessibilityExecutor::standardCalls().readTilingEligibility(accessibility, target);
        };
        executors.push_back(std::make_unique<WindowAccessibilityExecutor>(backend->accessibility(), getpid(), options));
        executors.back()->start();
        WindowManagerService::Collaborators collaborators;
        // Handed over as a bare pointer: the executors list owns the object and has to keep it
        // while the service may use it.
        collaborators.compositorAccessibility = executors.back().get();
        makeService(std::move(collaborators));
        // The handler belongs to one service, so it is set again on the one just made.
        service->setDiagnosticEventHandler([this](const IssueDemoEvent &event) { events << event; });
    }

    bool isListed(xcb_window_t window)
    {
        const auto listed = rootProperty(connection().ewmh()->_NET_CLIENT_LIST_STACKING, XCB_ATOM_WINDOW);
        return std::ranges::find(listed, window) != listed.end();
    }
    bool isHidden(xcb_window_t window) { return hasState(window, connection().ewmh()->_NET_WM_STATE_HIDDEN); }

    // The frames expected for a number of windows, from the same layout function and gap
    // preference the application has. The action must be one that maps to an arrangement, as the
    // optional is dereferenced unchecked.
    QList<Rect> tiles(WindowAction action, int count)
    {
        return WindowLayoutDestination::tilingFrames(*windowTilingArrangementFromAction(action), count, visibleFrame(),
                                                     preferences.snapGap.value());
    }
    // The column a window's frame starts in (xterm sizes itself in character cells).
    std::optional<qsizetype> columnOf(xcb_window_t window, const QList<Rect> &columns)
    {
        const Rect shown = serverOuterFrame(window);
        // Compares origins exactly and leaves the size out; a window that starts at no column
        // gives nothing.
        for (qsizetype i = 0; i < columns.size(); ++i)
            if (shown.origin == columns[i].origin)
                return i;
        return std::nullopt;
    }
    // The reason of the first queued handover, or an empty string if none was queued.
    QString handOffReason() const
    {
        for (const IssueDemoEvent &event : events)
            if (event.name == "tiling_successor_handoff" && event.details.value("phase") == "queued")
                return event.details.value("reason");
        return {};
    }
    bool ended()
    {
        // A report alone is not enough: frames are compared next, so no animation may be under way
        // either.
        return !reports.isEmpty() && !service->tiling().isTilingAnimation() && !service->isFrameAnimationActive();
    }

    // Tiles the four columns while the second xterm is lost: three columns are left.
    void tileLosingOne(bool iconifying)
    {
        // A copy, since the entry is removed from clients further down while the victim is still
        // needed after that.
        const X11TestClient victim = clients[1];
        serviceLosing(victim, iconifying);
        ASSERT_TRUE(service->perform(WindowAction::tileColumns, WindowTransitionFallbackMode::immediateAX));
        ASSERT_TRUE(TestSupport::spinUntil([&] { return ended(); }, 30000)) << "the tiling did not end";

        EXPECT_EQ(handOffReason(),
                  iconifying ? "participant_minimized_during_initial_validation"
                             : "participant_closed_during_initial_validation");
        // The tiling that lost its window and its successor give one report between them, and it
        // says placed.
        ASSERT_EQ(reports.size(), 1);
        EXPECT_EQ(reports[0].placement, WindowPlacementOutcome::placed) << reports[0].logDescription().toStdString();
        EXPECT_EQ(service->lastActionDescription().value(), QStringLiteral("Tile in Columns · 3 windows"));
        clients.removeAt(1);
        // Worked out for three windows, so a layout that kept a gap for the lost one would not
        // match.
        const QList<Rect> columns = tiles(WindowAction::tileColumns, 3);
        // Which xterm gets which column is left open; three different indices from three windows
        // show that no column is shared or empty.
        QSet<qsizetype> taken;
        for (const X11TestClient &client : std::as_const(clients)) {
            const auto column = columnOf(client.window, columns);
            EXPECT_TRUE(column) << desktop.describeWindows().toStdString();
            if (column)
                taken.insert(*column);
        }
        EXPECT_EQ(taken.size(), 3);
        if (iconifying) {
            EXPECT_TRUE(isHidden(victim.window)) << "left minimized";
            EXPECT_TRUE(isListed(victim.window));
        }
    }

    void TearDown() override
    {
        // The base comes first because the executors must still be running while it shuts the
        // service down.
        X11WindowServiceFixture::TearDown();
        for (const auto &executor : executors)
            executor->stop();
    }

    QList<X11TestClient> clients;
    QList<IssueDemoEvent> events;
    // Each service's own; stopped once the services are.
    std::vector<std::unique_ptr<WindowAccessibilityExecutor>> executors;
};

TEST_F(X11TilingSuccessorTest, AWindowMinimizedInItsFirstEligibilityReadStaysMinimized) { tileLosingOne(true); }

TEST_F(X11TilingSuccessorTest, AWindowKilledInItsFirstEligibilityReadLeavesThreeColumns) { tileLosingOne(false); }

// Both commands are given before events are processed again, so the layout reaches a tiling that
// has just been accepted.
TEST_F(X11TilingSuccessorTest, ALayoutInTheSameTurnSupersedesTheTiling)
{
    events.clear();
    service->setDiagnosticEventHandler([this](const IssueDemoEvent &event) { events << event; });
    const xcb_window_t focused = clients.last().window;
    ASSERT_TRUE(service->perform(WindowAction::tileColumns, WindowTransitionFallbackMode::immediateAX));
    std::optional<bool> placed;
    ASSERT_TRUE(service->perform(WindowAction::leftHalf, WindowTransitionFallbackMode::immediateAX,
                                 [&](bool succeeded) { placed = succeeded; }));
    // Waits for both reports as well as the callback, as the two are read by index below.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return placed.has_value() && reports.size() >= 2; }, 30000))
        << "the layout did not end";
    EXPECT_TRUE(*placed);
    // Reports come in the order the commands ended: the superseded tiling, then the layout.
    EXPECT_EQ(reports[0].placement, WindowPlacementOutcome::superseded) << reports[0].logDescription().toStdString();
    EXPECT_EQ(reports[1].placement, WindowPlacementOutcome::placed) << reports[1].logDescription().toStdString();
    EXPECT_EQ(handOffReason(), "selection_or_stage_unavailable");
    const Rect left = *WindowLayoutDestination::frame(WindowAction::leftHalf, serverOuterFrame(focused), visibleFrame(),
                                                      preferences.snapGap.value());
    EXPECT_EQ(serverOuterFrame(focused).origin, left.origin) << desktop.describeWindows().toStdString();
}

} // namespace
