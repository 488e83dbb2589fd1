/*
 * Runs the virtual display experiment against a simulated desktop on a virtual clock, from start
 * through capture to cleanup. The fixture builds a probe around simulated displays, permissions
 * and capture; a test starts it, steps the clock to a known moment, injects a cancel, a fault or a
 * desktop change, and lets the run finish. The outcome is read from the probe's message and
 * result, and from what is left of the display and its window. Probes of one test share a latch
 * that stays active when a display could not be removed and then blocks later runs. The section
 * widget is driven through the same probe.
 */
#include "Features/Diagnostics/Probe/VirtualDisplayPreviewProbe.h"
#include "Features/Diagnostics/Probe/VirtualDisplayPreviewProbeSection.h"

#include "Core/Capture/ScreenCaptureActivityCoordinator.h"
#include "Core/Capture/ScreenCaptureWindowCatalog.h"
#include "Core/Capture/VirtualDisplayProbeFailure.h"
#include "Core/Capture/WindowThumbnailSystemCapture.h"
#include "Core/Windows/ScreenGeometry.h"
#include "Core/Windows/WindowThumbnailCaptureCache.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimPermissions.h"
#include "Platform/Sim/SimScreenCapture.h"
#include "Platform/Sim/SimVirtualDisplays.h"
#include "Shared/InMemoryLogSink.h"
#include "Shared/VirtualScheduler.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

const QString probeSuccess =
    QStringLiteral("Fresh offscreen content captured. Focus and display arrangement were preserved.");
const QString probeCancelled = QStringLiteral("Experiment cancelled and temporary resources removed.");

// Holds the simulated desktop with two displays and one application that owns a window. The
// members are built before the constructor body runs, so the body can already add displays and
// windows to them.
class VirtualDisplayPreviewProbeTest : public ::testing::Test {
protected:
    VirtualDisplayPreviewProbeTest()
    {
        // The displays stand side by side: the second begins at 1440, where the first ends, and
        // reaches 1440 + 1560 = 3000.
        desktop.addDisplay({.frame = {0, 0, 1440, 900}});
        desktop.addDisplay({.frame = {1440, 0, 1560, 1000}});
        // The probe's panel is expected to belong to this process identifier, which tells it apart
        // from the editor's window.
        desktop.setCurrentProcessIdentifier(4242);
        editor.addWindow({.title = QStringLiteral("Doc"), .frame = {100, 100, 800, 600}});
    }

    // Without a platform argument the probe gets the fixture's virtual displays. All else, the
    // latch included, is shared by the probes of a test, so one probe can block another.
    std::unique_ptr<VirtualDisplayPreviewProbe> makeProbe(bool development = true,
                                                          Platform::VirtualDisplays *platform = nullptr)
    {
        // Held by shared pointer because both closures of the cache use it and may outlive this
        // function.
        auto system = std::make_shared<WindowThumbnailSystemCapture>(
            capture, std::make_shared<ScreenCaptureWindowCatalog>(capture, scheduler),
            WindowThumbnailFallbackCapture::Dependencies{
                .hasPermission = [] { return true; },
                .windowOwner = WindowThumbnailSystemCapture::windowOwner(desktop.windowServer()),
                .backingImage = WindowThumbnailSystemCapture::backingImage(nullptr)});
        auto coordinator = std::make_shared<ScreenCaptureActivityCoordinator>(scheduler);
        // The closure below captures this reference to the fixture's scheduler, which lives longer
        // than the probe a test makes.
        VirtualScheduler &clock = scheduler;
        return std::make_unique<VirtualDisplayPreviewProbe>(VirtualDisplayPreviewProbe::Environment{
            .virtualDisplays = platform ? platform : &virtualDisplays,
            .displays = desktop.displays(),
            .workspace = desktop.workspace(),
            .permissions = permissions,
            .scheduler = scheduler,
            .makeCache =
                [system, coordinator, &clock] {
                    // A new cache is made per call, while the capture system and the coordinator
                    // stay the same for all caches of this probe.
                    return std::make_shared<WindowThumbnailCaptureCache>(
                        [system](std::uint32_t window, std::int32_t owner, Size size, double scale) {
                            return system->capture(window, owner, size, scale);
                        },
                        [system] { return system->prepare(); }, coordinator, clock);
                },
            .isDevelopment = development,
            .latch = latch,
            .log = &log});
    }

    // Runs until the probe is idle again.
    void finish(VirtualDisplayPreviewProbe &probe)
    {
        // Time moves from one scheduled event to the next. The loop ends when the probe is idle,
        // when no event is left, or after 10000 steps, so a probe that hangs fails the check below
        // instead of blocking the test.
        for (int step = 0; step < 10000 && probe.isRunning.value(); ++step)
            if (!scheduler.advanceToNextEvent())
                break;
        EXPECT_FALSE(probe.isRunning.value());
    }

    // Also checks the origin of the records, so a line logged under another subsystem or category
    // fails the test that asks for the messages.
    QStringList logLines() const
    {
        QStringList lines;
        for (const LogRecord &record : log.records()) {
            EXPECT_EQ(record.subsystem, QStringLiteral("app.vorazar.Vorazar.Dev"));
            EXPECT_EQ(record.category, QStringLiteral("VirtualDisplayPreviewProbe"));
            lines << record.message;
        }
        return lines;
    }

    // Declaration order matters here: the desktop takes the scheduler, and the permissions,
    // capture and virtual displays take the desktop, so each must exist before the members that
    // refer to it and be destroyed after them.
    VirtualScheduler scheduler;
    SimDesktop desktop{&scheduler};
    SimApplication &editor = desktop.addApplication(QStringLiteral("com.example.editor"));
    SimPermissions permissions{desktop};
    SimScreenCapture capture{desktop, &scheduler};
    SimVirtualDisplays virtualDisplays{desktop, scheduler};
    // googletest makes a new fixture for each test, so a latch left active in one test does not
    // block the next.
    std::shared_ptr<VirtualDisplayPreviewProbe::ActiveLatch> latch =
        std::make_shared<VirtualDisplayPreviewProbe::ActiveLatch>();
    InMemoryLogSink log;
};

TEST_F(VirtualDisplayPreviewProbeTest, RunsOnAVirtualDisplayAndLeavesEverythingAsItWas)
{
    // Copies of the frames, taken before the run, so they can be compared once the temporary
    // display has come and gone.
    const QList<Rect> before = {desktop.displayList()[0]->frame(), desktop.displayList()[1]->frame()};
    const auto probe = makeProbe();
    EXPECT_EQ(probe->message.value(), QStringLiteral("No experiment has run."));
    probe->start();
    EXPECT_TRUE(probe->isRunning.value());
    EXPECT_EQ(probe->message.value(), QStringLiteral("Creating a temporary display and disposable window…"));
    EXPECT_TRUE(latch->active);

    // The display comes online, is placed beyond the others and the panel appears on it.
    scheduler.advance(0.2);
    ASSERT_EQ(desktop.displayList().size(), 3);
    // The other displays end at x = 3000, so a left edge of 4024 leaves a gap of 1024 and the
    // temporary display touches neither.
    EXPECT_EQ(desktop.displayList()[2]->frame(), Rect(4024, 0, 1280, 800));
    EXPECT_EQ(ScreenGeometry(desktop.displays()).screens().size(), 2); // never a screen to place on
    scheduler.advance(0.1);
    ASSERT_TRUE(virtualDisplays.lastPanelWindow());
    const SimWindow *panel = desktop.window(*virtualDisplays.lastPanelWindow());
    ASSERT_TRUE(panel);
    // The panel lies wholly on the temporary display: it starts 100 to the right of 4024 and ends
    // at 4764 of 5304 across and at 700 of 800 down.
    EXPECT_EQ(panel->frame(), Rect(4124, 300, 640, 400));
    EXPECT_EQ(panel->application()->processIdentifier(), 4242);

    finish(*probe);
    EXPECT_EQ(probe->message.value(), probeSuccess);
    ASSERT_TRUE(probe->result.value());
    EXPECT_TRUE(VirtualDisplayPreviewProbe::hasNewFrame(probe->result.value()->refreshedImage));
    ASSERT_TRUE(probe->result.value()->minimizedImage);
    // While minimised the window still showed the orange frame.
    EXPECT_FALSE(VirtualDisplayPreviewProbe::hasNewFrame(*probe->result.value()->minimizedImage));
    EXPECT_TRUE(probe->result.value()->focusWasPreserved);
    // Window closed, display gone, arrangement and focus as before.
    EXPECT_TRUE(panel->isClosed());
    EXPECT_EQ(virtualDisplays.liveDisplayCount(), 0);
    // The order in the list counts too: the first two displays must be the same ones with the same
    // frames.
    EXPECT_EQ((QList<Rect>{desktop.displayList()[0]->frame(), desktop.displayList()[1]->frame()}), before);
    EXPECT_EQ(desktop.frontmostApplication(), &editor);
    EXPECT_EQ(editor.windows().first()->frame(), Rect(100, 100, 800, 600));
    EXPECT_FALSE(latch->active);
    EXPECT_TRUE(logLines().contains(QStringLiteral("Captured fresh blue test frame")));
}

TEST_F(VirtualDisplayPreviewProbeTest, RefusesWithoutADisplay)
{
    struct Case {
        bool development;
        bool permission;
        QString message;
    };
    // Each case breaks one condition and keeps the other, so the message can come from that
    // condition alone.
    const Case cases[] = {
        {false, true, QStringLiteral("This experiment is available only in Vorazar Dev.")},
        {true, false, QStringLiteral("Grant Screen Recording access before running the experiment.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        permissions.setScreenCaptureAllowed(c.permission);
        const auto probe = makeProbe(c.development);
        probe->start();
        EXPECT_FALSE(probe->isRunning.value());
        EXPECT_EQ(probe->message.value(), c.message);
        // The refusal comes before anything is asked of the virtual display platform, so there is
        // nothing to clean up.
        EXPECT_TRUE(virtualDisplays.lookups().isEmpty());
        EXPECT_EQ(permissions.screenCapturePromptCount(), 0); // no prompt
        EXPECT_FALSE(latch->active);
    }
}

TEST_F(VirtualDisplayPreviewProbeTest, TwoQuickStartsRunOnce)
{
    const auto probe = makeProbe();
    probe->start();
    // The first run is still going, so this start must be ignored; a second run would make a
    // second display.
    probe->start();
    finish(*probe);
    EXPECT_EQ(virtualDisplays.madeDisplayCount(), 1);
    EXPECT_EQ(probe->message.value(), probeSuccess);
}

TEST_F(VirtualDisplayPreviewProbeTest, CancelWhilePollingReadinessRemovesTheDisplay)
{
    // The display needs 1.0 to come online and the cancel comes at 0.2, so the probe is still
    // waiting for it.
    virtualDisplays.setOnlineDelay(1.0);
    const auto probe = makeProbe();
    probe->start();
    scheduler.advance(0.2);
    probe->cancel();
    finish(*probe);
    EXPECT_EQ(probe->message.value(), probeCancelled);
    EXPECT_FALSE(virtualDisplays.lastPanelWindow()); // no window was made
    EXPECT_EQ(virtualDisplays.connectedDisplayCount(), 0);
    // Goes past the moment the display would have come online, to show that it does not turn up
    // after the cancel.
    scheduler.advance(2);
    EXPECT_EQ(desktop.displayList().size(), 2);
    EXPECT_FALSE(probe->result.value());
    EXPECT_TRUE(logLines().isEmpty()); // a cancellation is not logged
}

TEST_F(VirtualDisplayPreviewProbeTest, CancelDuringCaptureClosesTheWindow)
{
    const auto probe = makeProbe();
    probe->start();
    scheduler.advance(0.5); // the panel is minimised
    ASSERT_TRUE(virtualDisplays.lastPanelWindow());
    // At 0.5 the still of the minimised window is not in yet (it comes at 0.65), so the cancel has
    // a live window and an unfinished capture to end.
    probe->cancel();
    finish(*probe);
    EXPECT_EQ(probe->message.value(), probeCancelled);
    // Either outcome counts: the desktop has forgotten the window, or still lists it as closed.
    EXPECT_TRUE(desktop.window(*virtualDisplays.lastPanelWindow()) == nullptr
                || desktop.window(*virtualDisplays.lastPanelWindow())->isClosed());
    EXPECT_EQ(virtualDisplays.liveDisplayCount(), 0);
}

TEST_F(VirtualDisplayPreviewProbeTest, ArrangementChangedDuringTheRun)
{
    // Moved and put back before cleanup verifies: the change is reported; unplugged: cleanup
    // cannot prove the arrangement.
    for (const bool unplug : {false, true}) {
        SCOPED_TRACE(unplug);
        if (desktop.displayList().size() < 2)
            desktop.addDisplay({.frame = {1440, 0, 1560, 1000}, .id = 2});
        // Keeps cleanup going past the repair of the frame: the display is let go at 0.2 at the
        // earliest and so is gone at 0.7 at the earliest, while the frame is back at 0.5.
        virtualDisplays.setOfflineDelay(0.5);
        const auto probe = makeProbe();
        probe->start();
        scheduler.advance(0.2); // placed; the panel comes at the next ready look
        SimDisplay *second = desktop.display(2);
        ASSERT_TRUE(second);
        if (unplug) {
            desktop.removeDisplay(2);
        } else {
            second->config().frame = Rect(1440, 100, 1560, 1000);
            // Put back at 0.2 + 0.3 = 0.5. The final arrangement then looks untouched, and the
            // change can be reported only if it was noticed during the run.
            scheduler.after(0.3, [second] { second->config().frame = Rect(1440, 0, 1560, 1000); });
        }
        finish(*probe);
        EXPECT_EQ(
            probe->message.value(),
            message(unplug ? VirtualDisplayProbeFailure::cleanupFailed : VirtualDisplayProbeFailure::topologyChanged));
        EXPECT_FALSE(latch->active); // the display itself did go
        // Drains what is still scheduled, so the next pass does not inherit events of this one.
        scheduler.runUntilIdle();
    }
    // The log gathers the records of both passes; this line belongs to the unplugged one.
    EXPECT_TRUE(logLines().contains(QStringLiteral("Experiment failed: cleanupFailed")));
}

TEST_F(VirtualDisplayPreviewProbeTest, RestoreThatKeepsTheOldPictureIsStale)
{
    // The window is restored but keeps its orange picture, so the capture works and yet holds no
    // new frame. That has to count as a failure, without a result.
    virtualDisplays.setKeepsPictureAfterRestore(true);
    const auto probe = makeProbe();
    probe->start();
    finish(*probe);
    EXPECT_EQ(probe->message.value(), QStringLiteral("The offscreen restore did not produce the new test frame."));
    EXPECT_FALSE(probe->result.value());
    EXPECT_EQ(virtualDisplays.liveDisplayCount(), 0);
}

TEST_F(VirtualDisplayPreviewProbeTest, ForegroundChangeIsReported)
{
    SimApplication &other = desktop.addApplication(QStringLiteral("com.example.mail"));
    const auto probe = makeProbe();
    probe->start();
    // Falls within the run, after the panel has appeared. The change of application does not fail
    // the experiment: it alters the success message and the flag in the result.
    scheduler.after(0.4, [&] { desktop.activate(other); });
    finish(*probe);
    EXPECT_EQ(
        probe->message.value(),
        QStringLiteral("Fresh offscreen content captured. The foreground application changed during the experiment."));
    ASSERT_TRUE(probe->result.value());
    EXPECT_FALSE(probe->result.value()->focusWasPreserved);
}

TEST_F(VirtualDisplayPreviewProbeTest, NoMinimizedFrameStillSucceeds)
{
    const auto probe = makeProbe();
    probe->start();
    scheduler.advance(0.6); // minimised; its still comes at 0.65, the first restored one at 0.75
    // Images are missing from 0.6 to 0.7, which takes in the minimised still at 0.65 and ends
    // before the restored one at 0.75.
    capture.setMissingImages(true);
    scheduler.advance(0.1);
    capture.setMissingImages(false);
    finish(*probe);
    EXPECT_EQ(probe->message.value(), probeSuccess);
    ASSERT_TRUE(probe->result.value());
    EXPECT_FALSE(probe->result.value()->minimizedImage);

    // Built after the run has ended, so the section must take its texts from the values the probe
    // already holds, not from a change it sees happen.
    VirtualDisplayPreviewProbeSection section(*probe,
                                              SettingsEnvironment{InterfaceTypography(QApplication::font()), {}});
    QApplication::processEvents();
    // Both captions stay in place, and the text for the missing picture comes after them.
    EXPECT_EQ(section.frameTexts(),
              (QStringList{QStringLiteral("While minimized"), QStringLiteral("After offscreen restore"),
                           QStringLiteral("No minimized frame available")}));
}

TEST_F(VirtualDisplayPreviewProbeTest, SectionFollowsTheRunAndCancelsWhenLeft)
{
    const auto probe = makeProbe();
    VirtualDisplayPreviewProbeSection section(*probe,
                                              SettingsEnvironment{InterfaceTypography(QApplication::font()), {}});
    // The section has to be shown first, as hiding it later is what cancels the run.
    section.show();
    QApplication::processEvents();
    EXPECT_EQ(section.messageLabel().text(), QStringLiteral("No experiment has run."));
    // isHidden asks about the widget's own state, so it can tell a hidden part from one whose
    // parent is not visible.
    EXPECT_TRUE(section.frames().isHidden());
    EXPECT_TRUE(section.cancelButton().isHidden());

    section.runButton().click();
    QApplication::processEvents();
    EXPECT_FALSE(section.runButton().isEnabled());
    EXPECT_FALSE(section.cancelButton().isHidden());
    finish(*probe);
    QApplication::processEvents();
    EXPECT_EQ(section.messageLabel().text(), probeSuccess);
    EXPECT_FALSE(section.frames().isHidden());
    EXPECT_EQ(section.frameTexts(),
              (QStringList{QStringLiteral("While minimized"), QStringLiteral("After offscreen restore")}));

    // The second run starts with the pictures of the first still on show, so their absence at the
    // end proves that they were cleared.
    section.runButton().click();
    scheduler.advance(0.3);
    // Leaving the page takes the place of the cancel button: the run must end as cancelled
    // although nobody clicked.
    section.hide();
    finish(*probe);
    QApplication::processEvents();
    EXPECT_EQ(section.messageLabel().text(), probeCancelled);
    EXPECT_TRUE(section.frames().isHidden()); // a new run empties the result
}

TEST_F(VirtualDisplayPreviewProbeTest, DisplayThatStaysOnlineLatchesActive)
{
    // With no offline time the display never goes away, so cleanup waits until its deadline and
    // gives up.
    virtualDisplays.setOfflineDelay(std::nullopt);
    const auto probe = makeProbe();
    probe->start();
    finish(*probe);
    const QString stuck = message(VirtualDisplayProbeFailure::cleanupFailed);
    EXPECT_EQ(probe->message.value(), stuck);
    EXPECT_TRUE(latch->active);
    EXPECT_TRUE(logLines().contains(QStringLiteral("Temporary display still online at cleanup deadline")));
    // No later run in this process, from this probe or another.
    const auto another = makeProbe();
    // This probe never ran itself; the latch it shares with the first one is what stops it.
    another->start();
    probe->start();
    EXPECT_FALSE(another->isRunning.value());
    EXPECT_FALSE(probe->isRunning.value());
    // The refused start leaves the earlier message standing, so the reason stays readable.
    EXPECT_EQ(probe->message.value(), stuck);
    EXPECT_EQ(virtualDisplays.madeDisplayCount(), 1);
}

TEST_F(VirtualDisplayPreviewProbeTest, FailuresOfTheDisplayEndInTheirMessages)
{
    // A case sets one fault on the simulated platform and names the failure whose message must
    // appear.
    struct Case {
        std::function<void(SimVirtualDisplays &)> script;
        VirtualDisplayProbeFailure failure;
    };
    // Refused settings and a failed placement both end as configurationFailed; a display that
    // never comes online is displayNotReady.
    const Case cases[] = {
        {[](SimVirtualDisplays &p) { p.setMissing(QStringLiteral("CGVirtualDisplay")); },
         VirtualDisplayProbeFailure::unavailable},
        {[](SimVirtualDisplays &p) { p.setDisplayInitializerFails(true); }, VirtualDisplayProbeFailure::creationFailed},
        {[](SimVirtualDisplays &p) { p.setApplySettingsFails(true); }, VirtualDisplayProbeFailure::configurationFailed},
        {[](SimVirtualDisplays &p) { p.setOriginError(1001); }, VirtualDisplayProbeFailure::configurationFailed},
        {[](SimVirtualDisplays &p) { p.setOnlineDelay(std::nullopt); }, VirtualDisplayProbeFailure::displayNotReady},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(toString(c.failure).toStdString());
        // A platform of its own per case keeps the faults from adding up. It is declared before
        // the probe and so destroyed after it, which the probe's pointer to it needs.
        SimVirtualDisplays platform(desktop, scheduler);
        c.script(platform);
        const auto probe = makeProbe(true, &platform);
        probe->start();
        finish(*probe);
        EXPECT_EQ(probe->message.value(), message(c.failure));
        // No display may be connected as soon as the probe is idle; the count of live ones is
        // checked after the remaining events have run.
        EXPECT_EQ(platform.connectedDisplayCount(), 0);
        scheduler.runUntilIdle();
        EXPECT_EQ(platform.liveDisplayCount(), 0);
        // These failures leave no display behind, so later runs stay possible, unlike after a
        // display that stays online.
        EXPECT_FALSE(latch->active);
    }
}

TEST(VirtualDisplayPreviewProbeFrame, BlueAtTheLowerSamplePointIsTheNewFrame)
{
    // As large as the probe's panel. The point (320, 300) used below is halfway across and three
    // quarters down.
    QImage image(640, 400, QImage::Format_ARGB32);
    image.fill(QColor::fromRgbF(0.95f, 0.4f, 0.05f));
    EXPECT_FALSE(VirtualDisplayPreviewProbe::hasNewFrame(image));
    // Blue leads the larger of the other two channels by 0.9 - 0.25 = 0.65, well over the 0.3
    // needed. One pixel is enough to change the answer.
    image.setPixelColor(320, 300, QColor::fromRgbF(0.05f, 0.25f, 0.9f));
    EXPECT_TRUE(VirtualDisplayPreviewProbe::hasNewFrame(image));
    // Here the lead is 0.75 - 0.5 = 0.25, which falls short.
    image.setPixelColor(320, 300, QColor::fromRgbF(0.5f, 0.5f, 0.75f)); // blue, but not by 0.3
    EXPECT_FALSE(VirtualDisplayPreviewProbe::hasNewFrame(image));
    // A null image has no pixel to sample and counts as no new frame.
    EXPECT_FALSE(VirtualDisplayPreviewProbe::hasNewFrame(QImage()));
}

} // namespace
