/*
 * Runs an AppController with its own performance and placement monitors and checks what they
 * record, when they start and stop, and when they stay silent. Two clocks are in play: the
 * application runs on scheduler, while the performance samples wait on heartbeat, so the
 * application can go idle before a test moves the samples on. Placement records are read back from
 * a journal on disk, and events of both monitors are also looked up in the issue recorder. A test
 * has to build the controller first, because the accessors go through it, and app.start then sets
 * the monitors going.
 */
#include "ApplicationShellFixture.h"

#include "App/SettingsSectionContent.h"
#include "Core/Windows/WindowManagerService.h"
#include "Features/Diagnostics/IssueDemoRecorderStandIn.h"
#include "Features/Diagnostics/Monitors/PlacementEnvironmentDiagnostics.h"
#include "Features/Diagnostics/Monitors/SystemPerformanceDiagnostics.h"
#include "Features/Layouts/WindowAction.h"
#include "Features/Settings/Views/SettingsDisclosureGroup.h"
#include "Features/Settings/Views/SystemPerformanceSection.h"
#include "Platform/Sim/SimApplication.h"
#include "Platform/Sim/SimWindow.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using namespace Vorazar;
using namespace Vorazar::Testing;

namespace {

// The shipped controller with its own two monitors: the journal writes into a folder of the
// test, and the performance heartbeat runs on a virtual clock of its own, which the test advances.
class AppControllerMonitorsTest : public ApplicationShellFixture {
protected:
    // Builds the controller anew and keeps it in m_app; the returned reference is valid until the
    // fixture ends or this is called again. Settings are stored before construction, so the
    // controller finds them in place.
    AppController &monitoredController(bool underHarness = false)
    {
        storeRunningSettings();
        m_app = std::make_unique<AppController>(AppControllerEnvironment{
            .platform = AppControllerPlatform{desktop.accessibility(), desktop.workspace(), desktop.windowServer(),
                                              desktop.displays(), hotKeys, permissions, loginItems, keyboardLayout},
            .scheduler = scheduler,
            .notifications = notifications,
            .defaults = defaults,
            .shell = shell,
            .environmentVariable = [underHarness](const QString &name) -> std::optional<QString> {
                // Answers for this one variable and reports every other as unset. The real
                // environment of the test run thus cannot decide whether the monitors work.
                if (underHarness && name == QStringLiteral("XCTestConfigurationFilePath"))
                    return QStringLiteral("/tmp/config");
                return std::nullopt;
            },
            .placementJournalDirectory = journalFolder.path(),
            .performanceHeartbeat = &heartbeat});
        return *m_app;
    }
    SystemPerformanceDiagnostics &performance()
    {
        // The cast is to a reference, so a controller holding another kind of monitor throws
        // std::bad_cast here instead of giving a null pointer. m_app must already be set.
        return dynamic_cast<SystemPerformanceDiagnostics &>(m_app->performanceDiagnostics());
    }
    PlacementEnvironmentDiagnostics &placement()
    {
        return dynamic_cast<PlacementEnvironmentDiagnostics &>(m_app->placementDiagnostics());
    }
    QStringList journalLines() const
    {
        QFile file(journalFolder.filePath(QStringLiteral("placement.log")));
        // A journal that was never created reads as an empty list, the same as an empty one. The
        // tests use this to show that nothing was written.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // Skipping empty parts keeps the newline after the last record from adding an empty line.
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // The journal's lines without their timestamps (a date and a time).
    QStringList journalRecords() const
    {
        QStringList records;
        // Takes the text from the third space-separated field on: "DATE TIME issue_marked
        // marker=1" becomes "issue_marked marker=1". The name of a record is then its first field.
        for (const QString &line : journalLines())
            records << line.section(QLatin1Char(' '), 2);
        return records;
    }
    QStringList recordedEventNames()
    {
        QStringList names;
        // Joins category and name, giving for example "placement.monitor_started", so that equal
        // names from the two monitors stay apart.
        for (const IssueDemoEvent &event : dynamic_cast<IssueDemoRecorderStandIn &>(m_app->issueDemo()).recentEvents())
            names << event.category + QLatin1Char('.') + event.name;
        return names;
    }

    QTemporaryDir journalFolder;
    VirtualScheduler heartbeat;

private:
    // Declared last and so destroyed first, while the journal folder and the heartbeat clock that
    // the controller was given still exist.
    std::unique_ptr<AppController> m_app;
};

TEST_F(AppControllerMonitorsTest, StartingRunsBothMonitorsAndTheirEventsReachTheRecorder)
{
    AppController &app = monitoredController();
    EXPECT_FALSE(performance().isRunning());
    EXPECT_TRUE(journalLines().isEmpty()) << "construction starts nothing";

    app.start(false);
    scheduler.runUntilIdle(); // the heartbeat runs on its own clock: the application goes idle
    EXPECT_TRUE(performance().isRunning());
    EXPECT_TRUE(placement().isObserving());
    // An assertion rather than an expectation, because the next lines read element 0.
    ASSERT_FALSE(journalRecords().isEmpty());
    // Fields go in the order of their keys.
    EXPECT_TRUE(journalRecords()[0].startsWith(QStringLiteral("monitor_started displays=1:frame(")))
        << journalRecords()[0].toStdString();
    EXPECT_TRUE(journalRecords()[0].endsWith(QStringLiteral(" displays_changed=true")));
    ASSERT_TRUE(performance().latest());
    EXPECT_FALSE(performance().latest()->details.contains(QStringLiteral("process_cpu_percent")));

    // A quiet minute on the heartbeat's clock: samples every 5 s, the first one recorded after 60 s.
    const auto snapshots = [this] {
        return std::ranges::count_if(performance().events(), [](const SystemPerformanceEvent &event) {
            return event.event == QStringLiteral("performance_snapshot");
        });
    };
    // One snapshot was recorded at the start. The samples at 5, 10 and so on up to 55 s add none,
    // so the count is still 1 after 59 s; the sample at 60 s makes it 2.
    heartbeat.advance(59.0);
    EXPECT_EQ(snapshots(), 1);
    heartbeat.advance(1.0);
    EXPECT_EQ(snapshots(), 2);
    const QStringList names = recordedEventNames();
    EXPECT_TRUE(names.contains(QStringLiteral("placement.monitor_started"))) << names.join(u',').toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("performance.performance_snapshot"))) << names.join(u',').toStdString();

    app.stop();
    EXPECT_FALSE(performance().isRunning());
    EXPECT_FALSE(placement().isObserving());
    // A sample left queued on the heartbeat would fire after the stop, so the clock has to be
    // empty.
    EXPECT_EQ(heartbeat.pendingCount(), 0u) << "no heartbeat is left waiting";
}

TEST_F(AppControllerMonitorsTest, PlacementsWakesAndMarksReachTheJournal)
{
    store([](PreferencesStore &preferences) { preferences.windowAnimationsEnabled = false; });
    // The active editor with a window gives the layout something to place, and its bundle
    // identifier is what the issue mark has to carry.
    SimApplication &editor = desktop.addApplication(QStringLiteral("com.example.editor"));
    editor.addWindow({.title = QStringLiteral("Doc"), .frame = {100, 100, 800, 600}});
    desktop.activate(editor);
    AppController &app = monitoredController();
    // The window manager is started separately from the application here, and for that reason is
    // also stopped separately at the end.
    app.windowManager().start();
    app.start(false);
    scheduler.runUntilIdle();

    app.windowManager().perform(WindowAction::leftHalf, WindowTransitionFallbackMode::immediateAX);
    scheduler.runUntilIdle();
    desktop.wake();
    app.markPlacementIssue();
    scheduler.runUntilIdle();

    QStringList names;
    for (const QString &record : journalRecords())
        names << record.section(QLatin1Char(' '), 0, 0);
    // Checked on its own because the loop below would pass without checking anything if no
    // transition had been recorded.
    EXPECT_TRUE(names.contains(QStringLiteral("transition"))) << journalRecords().join(u'\n').toStdString();
    const QStringList records = journalRecords();
    for (const QString &record : records) {
        if (record.startsWith(QStringLiteral("transition "))) {
            EXPECT_TRUE(record.contains(QStringLiteral("placement=placed"))) << record.toStdString();
        }
        if (record.startsWith(QStringLiteral("issue_marked "))) {
            EXPECT_TRUE(record.contains(QStringLiteral("bundle_id=com.example.editor"))
                        && record.contains(QStringLiteral("marker=1")))
                << record.toStdString();
        }
    }
    const qsizetype wake = names.indexOf(QStringLiteral("did_wake"));
    // indexOf gives -1 for a missing name, and wake + 1 would then quietly read the first record.
    // The assertion stops the test before that.
    ASSERT_GE(wake, 0) << names.join(u',').toStdString();
    // value() returns an empty string past the end, so a missing second wake record fails the
    // comparison instead of reading out of range.
    EXPECT_EQ(names.value(wake + 1), QStringLiteral("screens_did_wake"));
    const qsizetype mark = names.indexOf(QStringLiteral("issue_marked"));
    ASSERT_GE(mark, 0) << names.join(u',').toStdString();
    EXPECT_FALSE(names.contains(QStringLiteral("dock_log_unavailable"))) << "no panel keeps a log to copy";
    app.stop();
    app.windowManager().stop();
}

TEST_F(AppControllerMonitorsTest, UnderATestHarnessTheMonitorsDoNothing)
{
    AppController &app = monitoredController(true);
    app.start(false);
    // Marking is tried although the controller says it cannot be done; the marker count stays 0
    // and no line is written.
    app.markPlacementIssue();
    scheduler.runUntilIdle();
    EXPECT_FALSE(performance().isRunning());
    EXPECT_FALSE(placement().isObserving());
    EXPECT_EQ(placement().markerCount(), 0);
    EXPECT_FALSE(app.canMarkPlacementIssue());
    EXPECT_TRUE(journalLines().isEmpty());
    EXPECT_EQ(heartbeat.pendingCount(), 0u);
}

TEST_F(AppControllerMonitorsTest, TheDiagnosticsPageShowsThePerformanceMonitorInACollapsedGroup)
{
    AppController &app = monitoredController();
    const SettingsEnvironment settings{InterfaceTypography(QApplication::font()), {}};
    // The page is a local and is destroyed before the fixture's controller, which it was built
    // from.
    const std::unique_ptr<QWidget> page(makeSettingsSectionContent(SettingsSection::diagnostics, app, settings));
    auto *group =
        dynamic_cast<SettingsDisclosureGroup *>(page->findChild<QWidget *>(QStringLiteral("systemPerformance")));
    // A missing widget and a widget of another type both end as a null pointer, so this one check
    // covers both.
    ASSERT_TRUE(group);
    EXPECT_FALSE(group->isExpanded());
    auto *section = dynamic_cast<SystemPerformanceSection *>(&group->content());
    ASSERT_TRUE(section);
    EXPECT_TRUE(section->rows().isEmpty());

    app.start(false);
    // Neither clock is moved after the start, so the section must take in the first sample during
    // app.start itself.
    EXPECT_EQ(section->rows().size(), 10) << "the first sample shows at once";
    app.stop();
}

} // namespace
