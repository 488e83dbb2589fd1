#include "x11/app/X11AppWindowFixture.h"

#include "Features/DockPreviews/DockHitTester.h"

#include <QScopeGuard>

using namespace Vorazar;

namespace {

class X11MissionControlKeysTest : public X11AppWindowFixture {};

// X11 has no Mission Control: with the feature on, the hit tester finds no Mission Control window
// over a real window, so the keyboard tap lets the keys pass and closes nothing.
TEST_F(X11MissionControlKeysTest, NoWindowCountsAsInMissionControl)
{
    controller->preferences().missionControlEnabled = true;
    auto term = desktop().startXterm({QStringLiteral("-geometry"), QStringLiteral("60x16+200+200")});
    ASSERT_TRUE(term) << term.error().toStdString();
    const auto stop = qScopeGuard([&] { (void)desktop().killClient(*term); });
    const Rect frame = outerFrame(term->window);
    ASSERT_FALSE(frame.isNull());
    const double primaryHeight = controller->windowManager().screenGeometry().primaryHeight();
    DockHitTesterInterface &tester = controller->dockHitTester();
    // Its middle and a point of its title bar, in the desktop's y-up points.
    for (const Point on : {Point{frame.midX(), frame.midY()}, Point{frame.minX() + 60, frame.minY() + 8}}) {
        const Point cocoa{on.x, primaryHeight - on.y};
        EXPECT_EQ(tester.missionControlWindowDescriptor(cocoa), std::nullopt);
    }
}

} // namespace
