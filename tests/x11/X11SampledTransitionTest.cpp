#include "Core/Windows/WindowManagerService.h"
#include "Platform/X11/X11Backend.h"
#include "Platform/X11/X11Elements.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/NotificationCenter.h"
#include "Shared/QtScheduler.h"
#include "x11/X11WindowServiceFixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <thread>

using namespace Vorazar;

namespace {

// The sampled accessibility transition on a real server: the frames an xterm shows while it
// moves, as the server has them.
class X11SampledTransitionTest : public X11WindowServiceFixture<QtScheduler> {
protected:
    void configurePreferences() override
    {
        preferences.masterEnabled = true;
        preferences.windowAnimationsEnabled = true;
        preferences.windowAnimationDuration = 0.3;
    }
};

TEST_F(X11SampledTransitionTest, AMovedXtermShowsIntermediateFramesAtTheScheduleAndEndsAtTheTarget)
{
    auto term = desktop.startXterm({QStringLiteral("-geometry"), QStringLiteral("60x15+600+400")});
    ASSERT_TRUE(term) << term.error().toStdString();
    ASSERT_TRUE(desktop.waitUntil([&] { return activeWindow() == term->window; }))
        << desktop.describeWindows().toStdString();
    const Platform::AXElement element = X11Elements::window(term->window);
    const Rect start = serverOuterFrame(term->window);
    // A pure move: xterm keeps its size in character cells, so the size stays as it is.
    const Rect target{40, 60, start.width(), start.height()};

    WindowManagerService::FrameTransitionRequest request;
    request.start = start;
    request.target = target;
    request.element = element;
    request.transition = service->beginTransition(std::nullopt);
    request.requestedAt = scheduler.uptime();
    const auto began = std::chrono::steady_clock::now();
    ASSERT_EQ(service->transitionFrame(std::move(request)), WindowManagerService::FrameTransitionSubmission::handled);

    struct Shown {
        double seconds;
        Rect frame;
    };
    QList<Shown> shown;
    const auto deadline = began + std::chrono::seconds(5);
    while (reports.isEmpty() && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents();
        const Rect frame = serverOuterFrame(term->window);
        if (frame != (shown.isEmpty() ? start : shown.last().frame))
            shown << Shown{std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count(), frame};
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    ASSERT_EQ(reports.size(), 1) << "the move was not reported";
    const WindowTransitionReport &report = reports.first();
    EXPECT_EQ(report.placement, WindowPlacementOutcome::placed) << report.logDescription().toStdString();
    EXPECT_EQ(report.animation.kind(), WindowTransitionAnimationOutcome::Kind::sampled);
    EXPECT_EQ(serverOuterFrame(term->window), target);
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.last().frame, target);
    // About 10 frames over 0.3 s; a busy or sanitized build may skip many ticks, never add any:
    // at least one frame between the ends (how many a machine keeps is the benchmarks' business).
    EXPECT_GE(shown.size(), 2);
    EXPECT_LE(shown.size(), 10);
    // The n-th frame comes from the n-th tick or a later one, never earlier; how late the server
    // shows it depends on the machine, so no upper bound is checked.
    for (qsizetype i = 0; i < shown.size(); ++i) {
        EXPECT_GE(shown[i].seconds, double(i + 1) / 30 - 0.002) << "frame " << i;
        EXPECT_EQ(shown[i].frame.size, start.size);
    }
}

} // namespace
