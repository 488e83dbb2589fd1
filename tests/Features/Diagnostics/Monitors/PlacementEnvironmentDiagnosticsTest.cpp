/*
 * Drives the placement diagnostics through fakes for the workspace, the screen and Dock readings,
 * and the Dock log. Each test emits workspace signals or calls a record method, then checks three
 * outputs of the same call: the event handed to the handler, the line in placement.log, and the
 * record in the log sink. The outputs differ on purpose, since some events reach the journal but
 * not the log sink. The clock is fixed, so whole journal lines can be compared. Start and stop
 * govern what is observed from the workspace, while records made by direct calls work without a
 * start.
 */
#include "Features/Diagnostics/Monitors/PlacementEnvironmentDiagnostics.h"

#include "Features/Diagnostics/WindowTransitionReport.h"
#include "Platform/Workspace.h"
#include "Shared/InMemoryLogSink.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace Vorazar {
namespace {

// The tests use two parts of this workspace: the signals it inherits, which they emit by hand, and
// the table of applications, which turns a process identifier into a bundle identifier. The calls
// that would act on an application report failure and change nothing.
class PlacementTestWorkspace final : public Platform::Workspace {
public:
    QMap<std::int32_t, Platform::RunningApplication> applications;

    std::int32_t currentProcessIdentifier() const override { return 1; }
    QList<Platform::RunningApplication> runningApplications() const override { return applications.values(); }
    std::optional<Platform::RunningApplication> application(std::int32_t pid) const override
    {
        // An identifier that isn't in the table gives no application, which is how a test gets the
        // bundle identifier "unknown".
        if (!applications.contains(pid))
            return std::nullopt;
        return applications.value(pid);
    }
    std::optional<std::int32_t> frontmostApplication() const override { return std::nullopt; }
    bool activate(std::int32_t) override { return false; }
    bool hide(std::int32_t) override { return false; }
    bool unhide(std::int32_t) override { return false; }
    bool terminate(std::int32_t) override { return false; }
};

// Holds what the monitor reads of the Dock, the displays and the frontmost application. Tests
// change the public fields between calls to imitate a change in the system, and the monitor sees
// it at its next reading, with no signal from here.
class PlacementTestReadings final : public PlacementEnvironmentReadings {
public:
    DockPreferenceState dockState;
    QList<PlacementDisplaySnapshot> screens{
        {1u, Rect(0, 0, 1000, 800), Rect(0, 40, 1000, 760), Rect(0, 40, 1000, 760)}};
    std::optional<QString> frontmost = QStringLiteral("org.example.front");

    DockPreferenceState dock() const override { return dockState; }
    QList<PlacementDisplaySnapshot> displays() const override { return screens; }
    std::optional<QString> frontmostBundleIdentifier() const override { return frontmost; }
    // Answers with the same area whatever frame is asked about, so a focused frame of 1000 by 700
    // is 60 short at the bottom. Without screens there is no area at all.
    std::optional<Rect> placementFrameForFrame(const Rect &) const override
    {
        if (screens.isEmpty())
            return std::nullopt;
        return Rect(0, 0, 1000, 760);
    }
};

// Stands in for the Dock log tool. It keeps the callback of each started copy and never calls it
// itself, so a test decides when a copy ends and in which order. For the other answers the
// callback is dropped, as no output will follow.
class PlacementTestDockLog final : public DockLogSource {
public:
    DockLogStart answer = DockLogStart::started;
    QList<Done> running;
    DockLogStart start(Done done) override
    {
        if (answer == DockLogStart::started)
            running << std::move(done);
        return answer;
    }
};

// The monitor is declared last because its initializer passes references to the workspace,
// readings, Dock log and log sink, and uses the path of the folder. Members are built in the order
// of declaration and destroyed in reverse, so the monitor also goes first, while what it refers to
// still exists.
class PlacementEnvironmentDiagnosticsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    PlacementTestWorkspace workspace;
    PlacementTestReadings readings;
    PlacementTestDockLog dockLog;
    InMemoryLogSink logSink;
    QList<IssueDemoEvent> events;
    std::unique_ptr<PlacementEnvironmentDiagnostics> monitor = make(true);

    // Builds a monitor on the fixture's shared fakes with a clock stopped at 09:15:02.118, the
    // time that the expected lines carry. The handler collects into the fixture's event list, so a
    // test that replaces the monitor keeps using the same list.
    std::unique_ptr<PlacementEnvironmentDiagnostics> make(bool enabled)
    {
        auto made = std::make_unique<PlacementEnvironmentDiagnostics>(
            PlacementEnvironmentDiagnostics::Dependencies{
                workspace, readings, dockLog, logSink,
                [] { return QDateTime(QDate(2025, 3, 4), QTime(9, 15, 2, 118)); }},
            std::make_unique<PlacementJournal>(dir.path(), PlacementJournal::defaultMaximumBytes), enabled);
        made->eventHandler = [this](const IssueDemoEvent &event) { events << event; };
        return made;
    }

    // Reads the journal from disk at each call, so it shows what has been written by then. A
    // missing file gives an empty list, and skipping empty parts drops the piece after the last
    // newline.
    QStringList lines() const
    {
        QFile file(dir.filePath(QStringLiteral("placement.log")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QStringList eventNames() const
    {
        QStringList names;
        for (const auto &event : events)
            names << event.name;
        return names;
    }
    // Fills in what these tests vary and leaves the rest of the report at its defaults. The
    // identifier is fixed to keep the reports repeatable.
    static WindowTransitionReport report(WindowPlacementOutcome placement, Rect target, Rect observed)
    {
        WindowTransitionReport made;
        made.transition.id = QUuid::fromString(QStringLiteral("{6f1d8d52-4a8e-4c9b-9d45-0d3c1c1e9a11}"));
        made.placement = placement;
        made.targetFrame = target;
        made.observedFrame = observed;
        return made;
    }
};

TEST_F(PlacementEnvironmentDiagnosticsTest, StartObservesOnceAndListsDisplaysOnlyWhenChanged)
{
    monitor->start();
    // The second start must add neither a line nor a second set of signal connections. Doubled
    // connections would show up below as repeated event names.
    monitor->start();
    ASSERT_EQ(lines().size(), 1);
    EXPECT_EQ(lines()[0],
              QStringLiteral("2025-03-04 09:15:02.118 monitor_started displays=1:frame(x=0.0,y=0.0,"
                             "w=1000.0,h=800.0)visible(x=0.0,y=40.0,w=1000.0,h=760.0)placement(x=0.0,"
                             "y=40.0,w=1000.0,h=760.0) displays_changed=true"));
    // With the displays as they were at the start, the event carries just the flag and leaves out
    // the long list.
    emit workspace.activeSpaceChanged();
    EXPECT_EQ(events.last().details,
              (QMap<QString, QString>{{QStringLiteral("displays_changed"), QStringLiteral("false")}}));
    // Only the visible frame differs here, while the full frame stays the same. That is enough to
    // count as a change, so the next event lists the displays, and the two wake events after it
    // don't.
    readings.screens[0].visibleFrame = Rect(0, 0, 1000, 800);
    emit workspace.screensChanged();
    emit workspace.didWake();
    emit workspace.screensDidWake();
    EXPECT_EQ(eventNames(),
              (QStringList{QStringLiteral("monitor_started"), QStringLiteral("active_space_changed"),
                           QStringLiteral("screen_parameters_changed"), QStringLiteral("did_wake"),
                           QStringLiteral("screens_did_wake")}));
    EXPECT_EQ(events[2].details.value(QStringLiteral("displays_changed")), QStringLiteral("true"));
    EXPECT_FALSE(events[3].details.contains(QStringLiteral("displays")));
    EXPECT_EQ(events[0].category, QStringLiteral("placement"));
    EXPECT_EQ(logSink.records().size(), 5);

    // After the stop the signal must leave the count at five. The next start lists the displays
    // although they haven't changed since the last listing, so each observed stretch of the
    // journal can be read by itself.
    monitor->stop();
    emit workspace.screensChanged();
    EXPECT_EQ(events.size(), 5) << "stopped monitors observe nothing";
    monitor->start();
    EXPECT_EQ(events.last().name, QStringLiteral("monitor_started"));
    EXPECT_EQ(events.last().details.value(QStringLiteral("displays_changed")), QStringLiteral("true"))
        << "each start lists the displays again";
}

TEST_F(PlacementEnvironmentDiagnosticsTest, FirstDockCheckIsSilentAndLaterChangesNameBothStates)
{
    // The state at the start becomes the baseline without an event of its own. A change is found
    // when a later signal makes the monitor read the Dock again, so here it is the activation that
    // brings it to light.
    readings.dockState = {false, DockEdge::bottom};
    monitor->start();
    workspace.applications.insert(
        42, Platform::RunningApplication{.processIdentifier = 42, .bundleIdentifier = QStringLiteral("xclock")});
    readings.dockState = {true, DockEdge::bottom};
    emit workspace.applicationActivated(42);
    // Process 7 isn't in the table, so its bundle identifier is "unknown". The Dock state is the
    // same as at the last check, so this activation adds one event and not two.
    emit workspace.applicationActivated(7);
    // The Dock change comes before the activation that revealed it, so a reader of the journal
    // knows the Dock state in which the activation took place.
    EXPECT_EQ(eventNames(),
              (QStringList{QStringLiteral("monitor_started"), QStringLiteral("dock_preferences_changed"),
                           QStringLiteral("app_activated"), QStringLiteral("app_activated")}));
    EXPECT_EQ(lines()[1],
              QStringLiteral("2025-03-04 09:15:02.118 dock_preferences_changed dock_autohide=true "
                             "dock_edge=bottom previous_dock_autohide=false previous_dock_edge=bottom"));
    EXPECT_EQ(lines()[2], QStringLiteral("2025-03-04 09:15:02.118 app_activated bundle_id=xclock"));
    EXPECT_EQ(lines()[3], QStringLiteral("2025-03-04 09:15:02.118 app_activated bundle_id=unknown"));
    EXPECT_EQ(logSink.records().size(), 2) << "activations stay out of the log";
}

TEST_F(PlacementEnvironmentDiagnosticsTest, ShortPlacementsNameTheDockAndOnlyDockSizedOnesAreErrors)
{
    // The target ends at 760 and the first observed frame at 700, which leaves 60 at the bottom
    // and nothing on the other sides. With a hiding Dock at the bottom that fits the room a Dock
    // takes, so the first event is dock sized. The second has the same gap but a Dock that stays
    // visible, so it is short without being dock sized.
    const Rect target(0, 0, 1000, 760);
    readings.dockState = {true, DockEdge::bottom};
    monitor->recordPlacement(report(WindowPlacementOutcome::placed, target, Rect(0, 0, 1000, 700)));
    readings.dockState = {false, DockEdge::bottom};
    monitor->recordPlacement(report(WindowPlacementOutcome::unverified, target, Rect(0, 0, 1000, 700)));
    // One point is missing on the right and one at the bottom. That is within the tolerance, so it
    // is recorded as a plain transition.
    monitor->recordPlacement(report(WindowPlacementOutcome::placed, target, Rect(0, 0, 999, 759)));
    // Cancelled and superseded placements were not carried through, so their frames say nothing
    // about a shortfall. They stay plain transitions even though 750 points are missing at the
    // bottom.
    monitor->recordPlacement(report(WindowPlacementOutcome::cancelled, target, Rect(0, 0, 10, 10)));
    monitor->recordPlacement(report(WindowPlacementOutcome::superseded, target, Rect(0, 0, 10, 10)));
    EXPECT_EQ(eventNames(),
              (QStringList{QStringLiteral("placement_short"), QStringLiteral("placement_short"),
                           QStringLiteral("transition"), QStringLiteral("transition"), QStringLiteral("transition")}));
    EXPECT_EQ(events[0].details.value(QStringLiteral("dock_sized")), QStringLiteral("true"));
    EXPECT_EQ(events[1].details.value(QStringLiteral("dock_sized")), QStringLiteral("false"));
    EXPECT_EQ(events[0].details.value(QStringLiteral("shortfall")),
              QStringLiteral("left=0.0,top=0.0,right=0.0,bottom=60.0"));
    EXPECT_TRUE(events[0].details.contains(QStringLiteral("displays")));
    // The map returns its keys sorted, so this pins the exact set. A plain transition has no
    // shortfall, Dock or display fields.
    EXPECT_EQ(events[2].details.keys(),
              (QStringList{QStringLiteral("animation"), QStringLiteral("frontmost_bundle_id"),
                           QStringLiteral("observed_frame"), QStringLiteral("placement"),
                           QStringLiteral("target_frame"), QStringLiteral("transition_id")}));
    EXPECT_EQ(events[3].details.value(QStringLiteral("placement")), QStringLiteral("cancelled"));
    const auto records = logSink.records();
    ASSERT_EQ(records.size(), 2) << "plain transitions stay out of the log";
    // Only the dock sized shortfall is an error. The other one is logged at the default level.
    EXPECT_EQ(records[0].level, LogLevel::error);
    EXPECT_EQ(records[1].level, LogLevel::defaultLevel);
    EXPECT_TRUE(records[0].message.startsWith(QStringLiteral("placement_short animation=")));
}

TEST_F(PlacementEnvironmentDiagnosticsTest, AdoptedSizeWithoutShortfallSaysNone)
{
    const QUuid id = QUuid::createUuid();
    // Equal frames have no shortfall, yet the event is still recorded and says "none". The missing
    // bundle identifier becomes "unknown".
    monitor->recordAdoptedApplicationSize(id, std::nullopt, Rect(0, 0, 500, 500), Rect(0, 0, 500, 500),
                                          Rect(0, 0, 500, 500));
    readings.dockState = {true, DockEdge::left};
    // The left edge moves from 0 to 50 while the right edge stays at 50 + 450 = 500. The gap is
    // therefore 50 on the left alone, which matches a hiding Dock on that side.
    monitor->recordAdoptedApplicationSize(id, QStringLiteral("org.example"), Rect(0, 0, 500, 500),
                                          Rect(50, 0, 450, 500), Rect(50, 0, 450, 500));
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0].details.value(QStringLiteral("shortfall")), QStringLiteral("none"));
    EXPECT_EQ(events[0].details.value(QStringLiteral("dock_sized")), QStringLiteral("false"));
    EXPECT_EQ(events[0].details.value(QStringLiteral("bundle_id")), QStringLiteral("unknown"));
    EXPECT_EQ(events[1].details.value(QStringLiteral("dock_sized")), QStringLiteral("true"));
    EXPECT_EQ(logSink.records().value(1).level, LogLevel::error);
}

TEST_F(PlacementEnvironmentDiagnosticsTest, MarksCountAndCopyTheDockLogInProcessEndOrder)
{
    // No focused frame is given, so there is nothing to compare and the fields for the placement
    // area and the Dock size are left out. The line break inside the bundle identifier must not
    // split the journal line. It becomes one underscore, giving a_b.
    monitor->markIssue(std::nullopt, QStringLiteral("a\r\nb"));
    // The placement area ends at 760 and this frame at 700, hence the 60 at the bottom. The
    // markers count up from 1, so this one is number 2.
    monitor->markIssue(Rect(0, 0, 1000, 700), std::nullopt);
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0].details.value(QStringLiteral("focused_frame")), QStringLiteral("unavailable"));
    EXPECT_FALSE(events[0].details.contains(QStringLiteral("placement_frame")));
    EXPECT_FALSE(events[0].details.contains(QStringLiteral("dock_sized")));
    EXPECT_EQ(events[1].details.value(QStringLiteral("marker")), QStringLiteral("2"));
    EXPECT_EQ(events[1].details.value(QStringLiteral("shortfall_from_placement")),
              QStringLiteral("left=0.0,top=0.0,right=0.0,bottom=60.0"));
    EXPECT_EQ(events[1].details.value(QStringLiteral("dock_sized")), QStringLiteral("false"));
    EXPECT_EQ(logSink.records().value(0).level, LogLevel::error);
    EXPECT_TRUE(lines()[0].contains(QStringLiteral(" bundle_id=a_b ")));

    ASSERT_EQ(dockLog.running.size(), 2);
    // The second copy ends first and its line is written first, so the journal follows the order
    // of endings and not of marks. The heading, the indented continuation and the empty line are
    // dropped.
    dockLog.running[1]("Timestamp  Ty Process\n2025-03-04 09:15:01.000 Df Dock autoHideOn\n   continued\n\n");
    dockLog.running[0]("1 first\nnot this\n2 second");
    const auto all = lines();
    // Two marks plus one and two copied lines make five. Copied lines keep their own text and get
    // no timestamp from the monitor's clock.
    ASSERT_EQ(all.size(), 5);
    EXPECT_EQ(all.mid(2),
              (QStringList{QStringLiteral("2025-03-04 09:15:01.000 Df Dock autoHideOn"), QStringLiteral("1 first"),
                           QStringLiteral("2 second")}));
    EXPECT_EQ(events.size(), 2) << "the copied lines are no events";

    // From here on the copy doesn't start. The mark itself is recorded in each case, and of these
    // three answers only a failed launch adds an event after it.
    dockLog.answer = DockLogStart::abandoned;
    monitor->markIssue(std::nullopt, std::nullopt);
    EXPECT_EQ(eventNames().last(), QStringLiteral("issue_marked")) << "an abandoned copy is silent";
    dockLog.answer = DockLogStart::notKept;
    monitor->markIssue(std::nullopt, std::nullopt);
    EXPECT_EQ(eventNames().last(), QStringLiteral("issue_marked")) << "a panel that keeps no log is no failure";
    dockLog.answer = DockLogStart::launchFailed;
    monitor->markIssue(std::nullopt, std::nullopt);
    EXPECT_EQ(eventNames().last(), QStringLiteral("dock_log_unavailable"));
    EXPECT_TRUE(lines().last().endsWith(QStringLiteral(".118 dock_log_unavailable")));
}

TEST_F(PlacementEnvironmentDiagnosticsTest, RecordsAfterStopReopenTheJournal)
{
    monitor->start();
    monitor->stop();
    EXPECT_FALSE(monitor->journal().isOpen());
    // The stop closed the journal, and a direct record opens it again. The two lines are the start
    // and this transition, so reopening appends to the file and the stop leaves no line.
    monitor->recordPlacement(report(WindowPlacementOutcome::placed, Rect(0, 0, 10, 10), Rect(0, 0, 10, 10)));
    EXPECT_TRUE(monitor->journal().isOpen());
    EXPECT_EQ(lines().size(), 2);
}

TEST_F(PlacementEnvironmentDiagnosticsTest, DisabledWritesAndObservesNothing)
{
    // Replaces the enabled monitor, which was never started and so has not created a journal file.
    // The missing file at the end can therefore be checked for the disabled one.
    monitor = make(false);
    monitor->start();
    EXPECT_FALSE(monitor->isObserving());
    monitor->markIssue(std::nullopt, std::nullopt);
    // This placement is 5 short on two sides and would be recorded by an enabled monitor, so the
    // empty lists below show that the switch covers direct calls as well as signals.
    monitor->recordPlacement(report(WindowPlacementOutcome::placed, Rect(0, 0, 10, 10), Rect(0, 0, 5, 5)));
    emit workspace.screensChanged();
    EXPECT_EQ(monitor->markerCount(), 0);
    EXPECT_TRUE(dockLog.running.isEmpty());
    EXPECT_TRUE(events.isEmpty());
    EXPECT_TRUE(logSink.records().isEmpty());
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("placement.log"))));
    // An environment that holds this variable turns the diagnostics off, and an environment
    // without variables leaves them on.
    EXPECT_FALSE(PlacementEnvironmentDiagnostics::enabledIn([] {
        QProcessEnvironment e;
        e.insert(QStringLiteral("XCTestConfigurationFilePath"), QString());
        return e;
    }()));
    EXPECT_TRUE(PlacementEnvironmentDiagnostics::enabledIn(QProcessEnvironment()));
}

} // namespace
} // namespace Vorazar
