#include "Core/Windows/ScreenGeometry.h"
#include "Core/Windows/WindowManagerService.h"
#include "Features/Layouts/WindowLayoutDestination.h"
#include "Platform/X11/X11Backend.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/NotificationCenter.h"
#include "Shared/QtScheduler.h"
#include "support/AwaitTask.h"
#include "x11/X11WindowServiceFixture.h"

#include <gtest/gtest.h>

#include <xcb/xcb_icccm.h>

#include <QCoreApplication>

using namespace Vorazar;

namespace {

// Window commands performed by the window service on a real server: the focused window, the
// layout's frame, the immediate transition and its report.
class X11WindowCommandTest : public X11WindowServiceFixture<QtScheduler> {};

// xterm sizes itself in character cells: the left half is its frame up to the cells it keeps,
// which the transition adopts, so the report says placed at the frame the server shows.
TEST_F(X11WindowCommandTest, LeftHalfPlacesTheFocusedXterm)
{
    auto term = desktop.startXterm({QStringLiteral("-geometry"), QStringLiteral("60x15+500+300")});
    ASSERT_TRUE(term) << term.error().toStdString();
    ASSERT_TRUE(desktop.waitUntil([&] { return activeWindow() == term->window; }))
        << desktop.describeWindows().toStdString();
    const Rect start = serverOuterFrame(term->window);
    const Rect requested =
        *WindowLayoutDestination::frame(WindowAction::leftHalf, start, visibleFrame(), preferences.snapGap.value());
    xcb_size_hints_t hints{};
    ASSERT_TRUE(xcb_icccm_get_wm_normal_hints_reply(
        connection().xcb(), xcb_icccm_get_wm_normal_hints(connection().xcb(), term->window), &hints, nullptr));

    std::optional<bool> finished;
    ASSERT_TRUE(service->perform(WindowAction::leftHalf, WindowTransitionFallbackMode::immediateAX,
                                 [&finished](bool succeeded) { finished = succeeded; }));
    ASSERT_TRUE(TestSupport::spinUntil([&] { return finished.has_value(); }, 10000)) << "the command did not finish";

    EXPECT_EQ(finished, true);
    EXPECT_EQ(service->lastActionDescription().value(), QStringLiteral("Left Half"));
    ASSERT_EQ(reports.size(), 1);
    const WindowTransitionReport &report = reports.first();
    EXPECT_EQ(report.placement, WindowPlacementOutcome::placed) << report.logDescription().toStdString();
    EXPECT_EQ(report.animation.kind(), WindowTransitionAnimationOutcome::Kind::immediate);
    ASSERT_TRUE(report.targetFrame);
    EXPECT_EQ(report.targetFrame->origin, requested.origin);
    EXPECT_LE(report.targetFrame->width(), requested.width());
    EXPECT_GT(report.targetFrame->width(), requested.width() - hints.width_inc);
    EXPECT_LE(report.targetFrame->height(), requested.height());
    EXPECT_GT(report.targetFrame->height(), requested.height() - hints.height_inc);
    EXPECT_EQ(report.observedFrame, report.targetFrame);
    EXPECT_EQ(serverOuterFrame(term->window), *report.targetFrame) << desktop.describeWindows().toStdString();
}

} // namespace
