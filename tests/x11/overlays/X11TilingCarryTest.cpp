/*
 * Runs the window manager service against real X clients and checks how a tiling run behaves when
 * something happens in the middle of it. SetUp brings up the compositor, then the clients, then
 * the service, and goes on once four windows are tileable. A test asks for an action, waits for
 * the stage to reach a known point, interferes with a second action or a closed window, and waits
 * in settled(). It then judges the run by what the service's two handlers collected: transition
 * reports and named diagnostic events. The derived fixture runs the same steps with the desktop
 * split into two monitors.
 */
#include "Core/Windows/WindowInteractionBackend.h"
#include "Core/Windows/WindowManagerService.h"
#include "Core/Windows/Tiling/WindowTilingCoordinator.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/NotificationCenter.h"
#include "x11/overlays/X11TilingFixture.h"

using namespace Vorazar;

namespace {

// Four xterms tiled through a stage under xcompmgr with motions of 0.45 s, and a second event
// while the stage moves: the stage goes on from where it shows the windows.
class X11TilingCarryTest : public X11TilingFixture {
protected:
    void SetUp() override
    {
        X11TilingFixture::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so it has to be
        // checked for here.
        if (HasFatalFailure())
            return;
        if (const auto compositor = desktop().startCompositor(); !compositor)
            FAIL() << compositor.error().toStdString();
        // The overlays learn of the compositor through events, so its having started does not yet
        // mean they know of it.
        ASSERT_TRUE(pumpUntil([&] { return overlays->isCompositing(); }));
        startClients();
        preferences.windowAnimationDuration = 0.45;
        const Platform::Screen screen = backend->displays().screens().value(0);
        WindowManagerService::Collaborators collaborators;
        collaborators.interactionBackend = WindowInteractionBackend::live(
            backend->accessibility(), [] { return true; }, [] { return false; });
        // A fixed answer, so the run does not depend on where earlier clicks left the real
        // pointer.
        collaborators.pointerLocation = [] { return std::optional(Point{600, 450}); };
        collaborators.tilingStaging = std::make_shared<WindowTilingCaptureStaging>(system());
        service = std::make_unique<WindowManagerService>(
            preferences,
            WindowManagerService::System{backend->accessibility(), backend->workspace(), backend->windowServer(),
                                         backend->displays(), scheduler},
            std::move(collaborators));
        // Both handlers are in place before start(), so that nothing the service reports from then
        // on is missed.
        service->setOnTransitionCompleted([this](const WindowTransitionReport &report) { reports << report; });
        service->setDiagnosticEventHandler([this](const IssueDemoEvent &event) { events << event; });
        service->start();
        // An override of startClients() must therefore also yield exactly four tileable windows on
        // the first screen.
        ASSERT_TRUE(pumpUntil([&] { return service->tiling().tileableWindows(screen).size() == 4; }));
        QList<std::uint32_t> windows;
        for (const WindowDescriptor &window : service->tiling().tileableWindows(screen))
            windows << window.windowID.value_or(0);
        ASSERT_TRUE(warmCaptures(windows));
    }

    void TearDown() override
    {
        // SetUp can end early, before there is a service.
        if (service)
            service->stop();
        // The service was built on the backend's parts and goes before the backend is stopped.
        service.reset();
        capture->stop();
        (void)desktop().stopCompositor();
        backend->stop();
        X11OverlayFixture::TearDown();
    }

    // Called from SetUp and not from a constructor, so a derived fixture's override takes effect.
    // The windows here are staggered and overlap, from +80+80 to +260+230.
    virtual void startClients()
    {
        for (int i = 0; i < 4; ++i)
            terms << xterm(QStringLiteral("60x16+%1+%2").arg(80 + 60 * i).arg(80 + 50 * i));
    }

    // False as well when there is no stage at all, as before the first run.
    bool stageShown()
    {
        const auto stage = service->tiling().tilingAnimation().stage();
        return stage && stage->isPresented();
    }

    // Once the screen was seen showing the stage.
    bool stageConfirmed()
    {
        // The confirmation belongs to the overlay stage's own type; no stage, or one of another
        // type, counts as unconfirmed.
        const auto stage =
            std::dynamic_pointer_cast<WindowTilingOverlayStage>(service->tiling().tilingAnimation().stage());
        return stage && stage->hasConfirmedPresentation();
    }

    // Both conditions are needed: no animation is also the state before a run begins, and reports
    // is never cleared, so an earlier run's report could stand while a successor still moves.
    bool settled()
    {
        return pumpUntil([&] { return !service->tiling().isTilingAnimation() && !reports.isEmpty(); },
                         std::chrono::seconds(20));
    }

    // The service's events so far, one a line, for failure messages.
    std::string describeEvents() const
    {
        std::string text;
        for (const IssueDemoEvent &event : events) {
            text += event.name.toStdString();
            for (auto it = event.details.cbegin(); it != event.details.cend(); ++it)
                text += " " + it.key().toStdString() + "=" + it.value().toStdString();
            text += "\n";
        }
        return text;
    }

    // The modes of the handoff events in one phase, in the order they came. Tests compare the
    // whole list, so an extra or missing handoff fails too.
    QStringList handoffs(const QString &phase) const
    {
        QStringList modes;
        for (const IssueDemoEvent &event : events)
            if (event.name == "tiling_successor_handoff" && event.details.value("phase") == phase)
                modes << event.details.value("mode");
        return modes;
    }

    InMemoryUserDefaults defaults;
    NotificationCenter notifications;
    // Built from the two members above, which therefore have to be declared first.
    PreferencesStore preferences{defaults, notifications};
    // Its handlers write to reports and events, which are declared below and so destroyed earlier;
    // TearDown resets the service while both still exist.
    std::unique_ptr<WindowManagerService> service;
    QList<X11TestClient> terms;
    QList<WindowTransitionReport> reports;
    QList<IssueDemoEvent> events;
};

TEST_F(X11TilingCarryTest, RowsWhileTheColumnsMoveCarryTheStage)
{
    ASSERT_TRUE(service->perform(WindowAction::tileColumns, WindowTransitionFallbackMode::immediateAX));
    // The second action must find a stage already seen on the screen; sent sooner, it would not
    // test carrying one on.
    ASSERT_TRUE(pumpUntil([&] { return stageConfirmed(); }, std::chrono::seconds(10))) << describeEvents();
    ASSERT_TRUE(service->perform(WindowAction::tileRows, WindowTransitionFallbackMode::immediateAX));
    ASSERT_TRUE(settled());
    // One entry for each action: the columns start from a new capture, the rows retarget the stage
    // that is already moving.
    EXPECT_EQ(handoffs("request"), (QStringList{"fresh_capture", "exact_retarget"}));
    EXPECT_EQ(listings, 1) << "one preparation";
    ASSERT_FALSE(reports.isEmpty());
    // Two actions were asked for, and only the final report tells how the rows ended.
    EXPECT_EQ(reports.last().animation, WindowTransitionAnimationOutcome::compositor())
        << reports.last().logDescription().toStdString();
    EXPECT_EQ(reports.last().placement, WindowPlacementOutcome::placed);
}

TEST_F(X11TilingCarryTest, AnXtermClosedUnderTheStageLeavesTheOtherThreeToTheSuccessor)
{
    ASSERT_TRUE(service->perform(WindowAction::tileColumns, WindowTransitionFallbackMode::immediateAX));
    ASSERT_TRUE(pumpUntil(
        [&] {
            // A presented stage may not have drawn any motion yet; the render event shows that the
            // run has got that far before a window is closed.
            return stageShown() && std::any_of(events.cbegin(), events.cend(), [](const IssueDemoEvent &e) {
                       return e.name == "tiling_render";
                   });
        },
        std::chrono::seconds(10)));
    ASSERT_TRUE(desktop().killClient(terms[1]));
    ASSERT_TRUE(settled());
    // Exactly one carry, made with the three windows that are left.
    EXPECT_EQ(handoffs("carry_stage"), QStringList{"closed_survivors"});
    EXPECT_EQ(listings, 1) << "no recapture";
}

// Three xterms and an xclock on the left of two monitors: the xterms stop up to a cell short of
// their columns, which the resize check before each position write takes as landed.
class X11TilingBesideAMonitorTest : public X11TilingCarryTest {
protected:
    void SetUp() override
    {
        // Checked here because desktop() is used before the base SetUp has run.
        ASSERT_NE(sharedDesktop, nullptr);
        auto split = desktop().splitIntoTwoMonitors();
        ASSERT_TRUE(split) << split.error().toStdString();
        // The split comes first, so that the backend and the service start out with two monitors.
        X11TilingCarryTest::SetUp();
    }

    void TearDown() override
    {
        X11TilingCarryTest::TearDown();
        // Undone last, in the reverse of SetUp, so the shared desktop goes to the next test as one
        // monitor.
        auto joined = desktop().joinMonitors();
        ASSERT_TRUE(joined) << joined.error().toStdString();
    }

    void startClients() override
    {
        for (int i = 0; i < 3; ++i)
            terms << xterm(QStringLiteral("50x14+%1+%2").arg(60 + 50 * i).arg(80 + 60 * i));
        auto clock = desktop().startXclock({300, 420, 200, 150});
        ASSERT_TRUE(clock) << clock.error().toStdString();
        // The clock joins clients and not terms; with the three xterms it makes up the four
        // windows SetUp waits for.
        clients.push_back(*clock);
    }
};

TEST_F(X11TilingBesideAMonitorTest, ColumnsEndUnderTheStageWithNoUnverifiedResize)
{
    // Makes sure the split was seen; on a single screen the test would pass without covering its
    // case.
    ASSERT_EQ(backend->displays().screens().size(), 2);
    ASSERT_TRUE(service->perform(WindowAction::tileColumns, WindowTransitionFallbackMode::immediateAX));
    ASSERT_TRUE(settled());
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].animation, WindowTransitionAnimationOutcome::compositor())
        << reports[0].logDescription().toStdString();
    EXPECT_EQ(reports[0].placement, WindowPlacementOutcome::placed);
    // Being placed is not enough: a run can end well and still have logged a resize it could not
    // verify, so those events are counted separately.
    const auto unverified = std::count_if(events.cbegin(), events.cend(),
                                          [](const IssueDemoEvent &e) { return e.name == "tiling_resize_unverified"; });
    EXPECT_EQ(unverified, 0);
}

} // namespace
