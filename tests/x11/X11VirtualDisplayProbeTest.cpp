/*
 * Runs the preview probe on a server with two monitors and without a virtual-display service, and
 * checks that it ends by itself with a message, one log record and no result. The screens and the
 * main display are noted before the run and compared after it. Time comes from a virtual
 * scheduler, so running it until idle carries the probe to its end without real waiting.
 */
#include "Features/Diagnostics/Probe/VirtualDisplayPreviewProbe.h"

#include "Platform/Displays.h"
#include "Platform/X11/X11Backend.h"
#include "Platform/X11/X11Permissions.h"
#include "Shared/InMemoryLogSink.h"
#include "Shared/VirtualScheduler.h"
#include "x11/X11BackendFixture.h"

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

// X11 offers no virtual monitors (RandR has no virtual outputs without driver support), so the
// development copy's experiment ends at once and touches no monitor.
class X11VirtualDisplayProbeTest : public X11BackendFixture {};

TEST_F(X11VirtualDisplayProbeTest, DevelopmentCopysRunEndsUnavailableAndLeavesTheMonitorsAlone)
{
    setMonitors(QStringLiteral("main"), Rect(0, 0, 1280, 900), QStringLiteral("side"), Rect(1280, 0, 1280, 900));
    auto created = X11Backend::create(desktop.displayName());
    ASSERT_TRUE(created);
    const std::unique_ptr<X11Backend> backend = std::move(*created);
    ASSERT_TRUE(backend->start());
    const QList<Platform::Screen> before = backend->displays().screens();
    // Makes sure both monitors were seen, since comparing two empty lists later would prove
    // nothing.
    ASSERT_EQ(before.size(), 2);
    const auto mainBefore = backend->displays().mainDisplayID();

    VirtualScheduler scheduler;
    X11Permissions permissions;
    InMemoryLogSink log;
    // The null virtualDisplays is the case under test; the displays and the workspace are the real
    // ones of the backend, so a change to the monitors would show.
    VirtualDisplayPreviewProbe probe(VirtualDisplayPreviewProbe::Environment{.virtualDisplays = nullptr,
                                                                             .displays = backend->displays(),
                                                                             .workspace = backend->workspace(),
                                                                             .permissions = permissions,
                                                                             .scheduler = scheduler,
                                                                             .isDevelopment = true,
                                                                             .log = &log});
    probe.start();
    scheduler.runUntilIdle();
    EXPECT_FALSE(probe.isRunning.value());
    EXPECT_EQ(probe.message.value(), QStringLiteral("The virtual-display API is unavailable on this system."));
    EXPECT_FALSE(probe.result.value());
    EXPECT_EQ(backend->displays().screens(), before);
    EXPECT_EQ(backend->displays().mainDisplayID(), mainBefore);
    // Has to hold before first() is called on the records.
    ASSERT_EQ(log.records().size(), 1);
    EXPECT_EQ(log.records().first().message, QStringLiteral("Experiment failed: unavailable"));
    backend->stop();
}

} // namespace
