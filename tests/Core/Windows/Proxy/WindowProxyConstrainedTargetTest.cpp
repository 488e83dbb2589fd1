#include "Core/Windows/Proxy/WindowProxyTransitionFixture.h"

#include "Shared/Geometry.h"

using namespace Vorazar;
using Animation = WindowTransitionAnimationOutcome;

namespace {

// A terminal whose size moves in character cells, placed by the proxy path with the real
// controller on the Sim: its size can never be the layout's, so every placement ends at the
// frame the terminal rounds the target to, through reconciliation.
class WindowProxyConstrainedTargetTest : public Testing::WindowProxyTransitionFixture {
protected:
    void SetUp() override
    {
        WindowProxyTransitionFixture::SetUp();
        preferences.windowAnimationDuration = 0.3;
    }

    SimWindow &addTerminal(Rect frame)
    {
        return addApplication("terminal")
            .addWindow({.title = "Shell", .frame = frame, .minimumSize = {25, 22}, .sizeIncrement = {8, 12}});
    }

    // The frame the terminal takes for a target: the target's origin, its size in whole cells.
    static Rect rounded(const SimWindow &terminal, const Rect &target)
    {
        return {target.origin, *terminal.steppedSize(target.size)};
    }

    QStringList constrainedTargets() const
    {
        QStringList found;
        for (const auto &event : eventsNamed(QStringLiteral("proxy_target_constrained")))
            found << event.details.value(QStringLiteral("resolved_target"));
        return found;
    }
};

// From elsewhere to the left half, then to the right half and back: the second and third moves
// start at the cell-rounded size already, so the size never changes; the move still ends
// compositor/placed at the rounded frame, adopted once for each run.
TEST_F(WindowProxyConstrainedTargetTest, ATerminalAlreadyAtItsCellSizeEndsPlacedAtTheRoundedFrame)
{
    SimWindow &terminal = addTerminal({100, 100, 600, 400});
    WindowManagerService &s = proxyService(false);
    scheduler.runUntilIdle();

    const Rect leftHalf = layoutFrame(WindowAction::leftHalf, terminal.frame());
    const Rect rightHalf = layoutFrame(WindowAction::rightHalf, terminal.frame());
    const Rect roundedLeft = rounded(terminal, leftHalf);
    const Rect roundedRight = rounded(terminal, rightHalf);
    ASSERT_FALSE(WindowProxyAnimationGeometry::framesApproximatelyMatch(roundedLeft, leftHalf, 4))
        << "the cells must leave the terminal visibly off the layout";
    ASSERT_EQ(roundedLeft.size, roundedRight.size);

    const struct {
        WindowAction action;
        Rect target;
        Rect end;
    } moves[] = {
        {WindowAction::leftHalf, leftHalf, roundedLeft},
        {WindowAction::rightHalf, rightHalf, roundedRight},
        {WindowAction::leftHalf, leftHalf, roundedLeft},
    };
    QStringList expectedConstrained;
    for (const auto &move : moves) {
        SCOPED_TRACE(toString(move.target).toStdString());
        reports.clear();
        EXPECT_TRUE(s.perform(move.action, WindowTransitionFallbackMode::sampledAX));
        scheduler.runUntilIdle();
        ASSERT_EQ(reports.size(), 1);
        EXPECT_EQ(reports[0].animation, Animation::compositor());
        EXPECT_EQ(reports[0].placement, WindowPlacementOutcome::placed);
        EXPECT_EQ(terminal.frame(), move.end);
        expectedConstrained << IssueDemoEvent::describe(move.end);
        EXPECT_EQ(constrainedTargets(), expectedConstrained);
        EXPECT_FALSE(controller().isActive()) << "the stage is gone";
    }
}

} // namespace
