/*
 * Runs window tiling against real xterms with the native path preferred, and checks that a window
 * still reaches its place when that path cannot serve it. The first test goes through the window
 * service from request to completion callback, then compares the diagnostic events, the placement
 * report and the frame the server holds. The second calls the native tiling service directly, so
 * its refusal is seen by itself and not through the fallback's result. Both wait for the xterm to
 * become active before they act.
 */
#include "Core/Windows/NativeWindowTilingService.h"
#include "Core/Windows/WindowManagerService.h"
#include "Features/Layouts/WindowLayoutDestination.h"
#include "Platform/AXNames.h"
#include "Platform/Accessibility.h"
#include "Platform/X11/X11Elements.h"
#include "Shared/QtScheduler.h"
#include "support/AwaitTask.h"
#include "x11/X11WindowServiceFixture.h"

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

// X11 clients have no menus: the native Window-menu path declines and placement writes frames.
class X11NativeWindowTilingTest : public X11WindowServiceFixture<QtScheduler> {
protected:
    void configurePreferences() override
    {
        preferences.preferNativeWindowTiling = true;
        preferences.windowAnimationsEnabled = true;
    }
};

TEST_F(X11NativeWindowTilingTest, LeftHalfPlacesAnXtermByFrameWrites)
{
    auto term = desktop.startXterm({QStringLiteral("-geometry"), QStringLiteral("60x15+500+300")});
    ASSERT_TRUE(term) << term.error().toStdString();
    // The request below names an action but no window, so the xterm has to be active first.
    ASSERT_TRUE(desktop.waitUntil([&] { return activeWindow() == term->window; }))
        << desktop.describeWindows().toStdString();
    QList<IssueDemoEvent> selected;
    service->setDiagnosticEventHandler([&](const IssueDemoEvent &event) {
        if (event.name == QStringLiteral("transition_selected"))
            selected << event;
    });

    // Read before the request, since the expected frame is computed from where the window starts.
    const Rect start = serverOuterFrame(term->window);
    const Rect expected =
        *WindowLayoutDestination::frame(WindowAction::leftHalf, start, visibleFrame(), preferences.snapGap.value());
    // Empty until the callback runs, which keeps "not finished yet" apart from "finished and
    // failed".
    std::optional<bool> finished;
    ASSERT_TRUE(service->perform(WindowAction::leftHalf, WindowTransitionFallbackMode::immediateAX,
                                 [&finished](bool succeeded) { finished = succeeded; }));
    ASSERT_TRUE(TestSupport::spinUntil([&] { return finished.has_value(); }, 10000));
    EXPECT_EQ(finished, true);

    // Exactly one selection, and it is the native candidate: the frame writes that follow announce
    // no second one. The report must then show a placed window whose animation outcome is not
    // native.
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected[0].details.value(QStringLiteral("candidate")), QStringLiteral("native"));
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].placement, WindowPlacementOutcome::placed) << reports[0].logDescription().toStdString();
    EXPECT_NE(reports[0].animation, WindowTransitionAnimationOutcome::native());
    // Only the origin is compared, because xterm sizes itself in whole character cells and may not
    // fill the half exactly.
    EXPECT_EQ(serverOuterFrame(term->window).origin, expected.origin) << desktop.describeWindows().toStdString();
    EXPECT_EQ(service->lastActionDescription().value(), QStringLiteral("Left Half"));
}

// The focus check passes, then "AXMenuBar" is unsupported: declined, and preparing stops at once.
TEST_F(X11NativeWindowTilingTest, ThePathDeclinesAfterTheFocusCheck)
{
    auto term = desktop.startXterm({QStringLiteral("-geometry"), QStringLiteral("60x15+100+100")});
    ASSERT_TRUE(term) << term.error().toStdString();
    ASSERT_TRUE(desktop.waitUntil([&] { return activeWindow() == term->window; }));
    Platform::Accessibility &accessibility = backend->accessibility();
    const Platform::AXElement window = X11Elements::window(term->window);
    const std::optional<std::int32_t> pid = accessibility.processIdentifier(window);
    ASSERT_TRUE(pid);
    const Platform::AXReadResult focused =
        accessibility.copyAttributeValue(accessibility.applicationElement(*pid), Platform::AXName::focusedWindow);
    // Focus must be readable and name this very window; otherwise the refusal below could come
    // from the focus check instead of the menu bar.
    ASSERT_EQ(focused.error, Platform::AXError::success);
    EXPECT_EQ(focused.value, Platform::AXValue(window));
    EXPECT_EQ(accessibility.copyAttributeValue(accessibility.applicationElement(*pid), Platform::AXName::menuBar).error,
              Platform::AXError::attributeUnsupported);

    NativeWindowTilingService &native = service->nativeWindowTiling();
    EXPECT_EQ(native.perform(WindowAction::leftHalf, window), NativeWindowTilingPlacement::declined);
    // The cache staying empty shows that preparing stored no menu items for this process.
    native.prepare(*pid);
    EXPECT_TRUE(native.cachedItems().isEmpty());
}

} // namespace
