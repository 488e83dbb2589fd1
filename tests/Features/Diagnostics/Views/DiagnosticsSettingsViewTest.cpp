/*
 * Drives the diagnostics settings page from the outside. Model tests call its static functions
 * with plain state, while page tests set fields on the fixture's recorder, let the change travel
 * through the scheduler and the Qt event loop, and then read the widgets. Clicks go the other way:
 * the page calls the recorder, which lists them in `calls` for comparison. Conditions that the
 * page must have from its first moment, such as permissions, reduced motion or the development
 * copy's displays, are set before `open()`, and each later change needs `settle()` before the next
 * check.
 */
#include "Features/Diagnostics/Views/DiagnosticsPageFixture.h"

#include "Platform/Sim/SimVirtualDisplays.h"
#include "Shared/Interface/SwitchToggle.h"

#include <QApplication>
#include <QBoxLayout>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>

#include <optional>

using namespace Vorazar;

namespace {

using DiagnosticsGroup = DiagnosticsSettingsView::Group;

class DiagnosticsSettingsViewTest : public DiagnosticsPageFixture {
protected:
    // Builds and shows a page, and returns a reference that lasts only until the next `open()` or
    // the end of the test. The height of 1600 stays fixed, so tests vary the width alone.
    DiagnosticsSettingsView &open(int width = 900)
    {
        // Must come before the page is built, so that a permission changed on `simPermissions`
        // beforehand is already known when the page first lays itself out.
        permissions.refresh();
        page = std::make_unique<DiagnosticsSettingsView>(services(), settings);
        page->resize(width, 1600);
        page->show();
        settle();
        return *page;
    }

    // Lets the recorder's change notice reach the page.
    void settle()
    {
        // Work run by the scheduler can post Qt events, and handling those can schedule more work.
        // Alternating three times lets such a chain finish, and the fixed count keeps the loop
        // from running forever if the page keeps rescheduling.
        for (int i = 0; i < 3; ++i) {
            scheduler.runUntilIdle();
            QCoreApplication::processEvents();
        }
    }

    // Destroys the page by hand and then runs the remaining events while `monitors` and the base
    // fixture's objects still exist. Members and the base class go only after this body ends.
    ~DiagnosticsSettingsViewTest() override
    {
        page.reset();
        QCoreApplication::processEvents();
    }

    // The development copy's virtual displays; the page goes before them.
    std::optional<SimVirtualDisplays> monitors;
    // Null until `open()`. Declared after `monitors`, so default destruction would also take the
    // page first.
    std::unique_ptr<DiagnosticsSettingsView> page;
};

// Checks the choice of groups as a pure function of the state, without a page. Fields left out of
// the designated initializers take their defaults, so each call names only what matters to it.
TEST(DiagnosticsSettingsViewModel, TheStatusChoosesTheBlockAndWhetherRecoveryShows)
{
    struct Case {
        IssueDemoStatus status;
        QList<DiagnosticsGroup> groups;
    };
    // An interrupted session and a last bundle are known throughout.
    const Case cases[] = {
        {IssueDemoStatus::idle, {DiagnosticsGroup::recovery, DiagnosticsGroup::setup, DiagnosticsGroup::latestBundle}},
        {IssueDemoStatus::preparing, {DiagnosticsGroup::progress}},
        {IssueDemoStatus::recording, {DiagnosticsGroup::recording}},
        {IssueDemoStatus::finalizing, {DiagnosticsGroup::progress}},
        {IssueDemoStatus::ready, {DiagnosticsGroup::recovery, DiagnosticsGroup::setup, DiagnosticsGroup::latestBundle}},
        {IssueDemoStatus::failed,
         {DiagnosticsGroup::recovery, DiagnosticsGroup::setup, DiagnosticsGroup::latestBundle}},
    };
    // The state has both a last bundle and a last session, yet the expected lists hold only
    // `latestBundle`: the bundle wins over the session. The lists are compared in order, so moving
    // a group on the page breaks the test too.
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.status));
        EXPECT_EQ(
            DiagnosticsSettingsView::groups(
                {.status = c.status, .hasInterruptedSession = true, .hasLastBundle = true, .hasLastSession = true}),
            c.groups);
    }
    // An error shows above whatever the status shows.
    EXPECT_EQ(DiagnosticsSettingsView::groups({.status = IssueDemoStatus::recording, .hasError = true}),
              QList<DiagnosticsGroup>({DiagnosticsGroup::error, DiagnosticsGroup::recording}));
    // Failed with only a session folder: the latest session; with neither: no latest group.
    EXPECT_EQ(DiagnosticsSettingsView::groups({.status = IssueDemoStatus::failed, .hasLastSession = true}),
              QList<DiagnosticsGroup>({DiagnosticsGroup::setup, DiagnosticsGroup::latestSession}));
    EXPECT_EQ(DiagnosticsSettingsView::groups({.status = IssueDemoStatus::failed}),
              QList<DiagnosticsGroup>({DiagnosticsGroup::setup}));
}

TEST(DiagnosticsSettingsViewModel, ClockAndProgressLine)
{
    // Seconds are cut off, not rounded: 59.99 stays 0:59. Minutes run past an hour without an
    // hours field, as 3725 = 62 * 60 + 5 gives 62:05, and negative times show as 0:00.
    const std::pair<double, const char *> clocks[] = {{0.9, "0:00"},  {59.99, "0:59"}, {65, "1:05"},
                                                      {600, "10:00"}, {3725, "62:05"}, {-3, "0:00"}};
    for (const auto &[seconds, text] : clocks)
        EXPECT_EQ(DiagnosticsSettingsView::durationText(seconds), QString::fromLatin1(text)) << seconds;
    // Only a count of exactly 1 takes the singular; zero takes the plural.
    EXPECT_EQ(DiagnosticsSettingsView::progressLine(0, 0), QStringLiteral("0:00 \u00b7 0 markers"));
    EXPECT_EQ(DiagnosticsSettingsView::progressLine(42, 1), QStringLiteral("0:42 \u00b7 1 marker"));
    EXPECT_EQ(DiagnosticsSettingsView::progressLine(65, 2), QStringLiteral("1:05 \u00b7 2 markers"));
}

// Walks one page through recording, finalizing and ready without reopening it, so it also shows
// that groups, labels and the pulse are updated in place. The final comparison of `calls` covers
// clicks from the whole walk.
TEST_F(DiagnosticsSettingsViewTest, ThePageFollowsTheRecorder)
{
    DiagnosticsSettingsView &view = open();
    EXPECT_EQ(view.visibleGroups(), QList<DiagnosticsGroup>({DiagnosticsGroup::setup}));

    recorder.status = IssueDemoStatus::recording;
    recorder.recording = true;
    recorder.elapsedSeconds = 65;
    recorder.markerCount = 1;
    recorder.errorMessage = QStringLiteral("Marker 1 screenshot failed");
    // An interrupted session is known already, but recording hides it. The recovery group appears
    // only further down, once the status is ready.
    recorder.interruptedSessionURL = QUrl::fromLocalFile(QStringLiteral("/data/interrupted"));
    settle();
    EXPECT_EQ(view.visibleGroups(), QList<DiagnosticsGroup>({DiagnosticsGroup::error, DiagnosticsGroup::recording}));
    EXPECT_EQ(view.progressLabel().text(), QStringLiteral("1:05 \u00b7 1 marker"));
    EXPECT_TRUE(view.isPulsing());
    // The button is clicked now because its group shows only while recording; the call is checked
    // at the end as the first entry.
    view.button(QStringLiteral("Mark Issue Now"))->click();

    recorder.status = IssueDemoStatus::finalizing;
    recorder.recording = false;
    recorder.busy = true;
    settle();
    EXPECT_EQ(view.progressTitle().text(), QStringLiteral("Finalizing bundle…"));
    EXPECT_FALSE(view.isPulsing());

    recorder.status = IssueDemoStatus::ready;
    recorder.busy = false;
    // Clearing the message is what removes the error group; otherwise it would still head the list
    // expected below.
    recorder.errorMessage = std::nullopt;
    recorder.lastBundleURL = QUrl::fromLocalFile(QStringLiteral("/data/Vorazar-IssueDemo-1.zip"));
    recorder.lastBundleWarnings = QStringList{QStringLiteral("Display 2 recorded no frames.")};
    settle();
    EXPECT_EQ(
        view.visibleGroups(),
        QList<DiagnosticsGroup>({DiagnosticsGroup::recovery, DiagnosticsGroup::setup, DiagnosticsGroup::latestBundle}));
    EXPECT_EQ(view.bundleName().text(), QStringLiteral("Vorazar-IssueDemo-1.zip"));
    EXPECT_EQ(view.bundleStatus().text(), QStringLiteral("Ready with capture warnings"));
    EXPECT_FALSE(view.warningsGroup().isHidden());

    // An empty list counts as no warnings: the status text changes and the group hides, although
    // the bundle itself stays the same.
    recorder.lastBundleWarnings = QStringList{};
    settle();
    EXPECT_EQ(view.bundleStatus().text(), QStringLiteral("Ready to attach"));
    EXPECT_TRUE(view.warningsGroup().isHidden());

    // The labels are UTF-8 because of the ellipsis, hence `fromUtf8`. The click order fixes the
    // order of the last four expected calls.
    for (const char *text : {"Save Copy…", "Reveal in File Manager", "Copy Debugging Prompt", "Reveal Files"})
        view.button(QString::fromUtf8(text))->click();
    EXPECT_EQ(
        recorder.calls,
        QStringList({QStringLiteral("markIssue"), QStringLiteral("saveBundleCopy"), QStringLiteral("revealBundle"),
                     QStringLiteral("copyCodexPrompt"), QStringLiteral("revealCapturedFiles")}));
}

TEST_F(DiagnosticsSettingsViewTest, StartTakesTheNotesAsTypedAndTheToggle)
{
    DiagnosticsSettingsView &view = open();
    view.notes().setPlainText(QStringLiteral("  drag the xterm\n"));
    view.includeWindowTitles().click();
    view.startButton().click();
    // The recorded text is "start ", the notes and " titles" joined. The three spaces after
    // "start" are one separator plus the two typed ones, and the newline is kept, so trimming the
    // notes anywhere on the way would fail here.
    EXPECT_EQ(recorder.calls, QStringList{QStringLiteral("start   drag the xterm\n titles")});

    // The field: the text background inside a rounded outline, not the editor's square frame.
    QWidget &field = *view.notes().parentWidget();
    // Renders the field into an image so that the outline can be judged by its pixels.
    const QImage drawn = field.grab().toImage();
    const QColor base = field.palette().color(QPalette::Base);
    EXPECT_EQ(view.notes().frameShape(), QFrame::NoFrame);
    EXPECT_NE(drawn.pixelColor(0, 0), base) << "the corner lies outside the rounding";
    // Probes close to the right edge at half height, away from the typed text at the top left,
    // where only the background should be drawn.
    EXPECT_EQ(drawn.pixelColor(drawn.width() - 4, drawn.height() / 2), base);

    // A failed status still shows the setup group, so the start button is on the page and it is
    // `busy` that must disable it.
    recorder.status = IssueDemoStatus::failed;
    recorder.busy = true; // as while a recovery is written out
    settle();
    EXPECT_FALSE(view.startButton().isEnabled());

    // A new page forgets the notes and the toggle.
    DiagnosticsSettingsView &again = open();
    // The second `open()` has destroyed the first page, so `view` and `field` must not be used
    // from here on.
    EXPECT_TRUE(again.notes().toPlainText().isEmpty());
    EXPECT_FALSE(again.includeWindowTitles().isChecked());
}

TEST_F(DiagnosticsSettingsViewTest, WithoutScreenRecordingTheGrantButtonsTakeTheStartButtonsPlace)
{
    simPermissions.setScreenCaptureAllowed(false);
    DiagnosticsSettingsView &view = open();
    // `isHidden()` reports only a widget's own flag, not that of its parent. Either the button or
    // the row around it may be the one hidden, so both are asked.
    EXPECT_TRUE(view.startButton().isHidden() || view.startButton().parentWidget()->isHidden());
    EXPECT_FALSE(view.permissionWarning().isHidden());
    ASSERT_NE(view.button(QStringLiteral("Grant Screen Recording")), nullptr);
    ASSERT_NE(view.button(QStringLiteral("Open Desktop Settings")), nullptr);

    simPermissions.setScreenCaptureAllowed(true);
    // The permission is not refreshed by the test this time, unlike in `open()`; the page has to
    // do it itself when shown.
    page->hide();
    page->show(); // coming on screen reads the permission again
    settle();
    EXPECT_FALSE(view.startButton().parentWidget()->isHidden());
    EXPECT_TRUE(view.permissionWarning().isHidden());
}

TEST_F(DiagnosticsSettingsViewTest, ReduceMotionStopsThePulse)
{
    // Set before `open()`, with the recorder already recording, which is the state that pulses
    // when motion is allowed.
    reduceMotion = true;
    recorder.status = IssueDemoStatus::recording;
    recorder.recording = true;
    DiagnosticsSettingsView &view = open();
    EXPECT_EQ(view.visibleGroups(), QList<DiagnosticsGroup>({DiagnosticsGroup::recording}));
    EXPECT_FALSE(view.isPulsing());
}

TEST_F(DiagnosticsSettingsViewTest, ANarrowPageStacksTheBundleActionsInOrder)
{
    // A ready status with a bundle is needed for the row of bundle actions to be shown.
    recorder.status = IssueDemoStatus::ready;
    recorder.lastBundleURL = QUrl::fromLocalFile(QStringLiteral("/data/Vorazar-IssueDemo-1.zip"));
    DiagnosticsSettingsView &view = open(900);
    EXPECT_EQ(view.bundleActions().direction(), QBoxLayout::LeftToRight);

    page->resize(260, 1600);
    settle();
    EXPECT_EQ(view.bundleActions().direction(), QBoxLayout::TopToBottom);
    const QStringList order{QStringLiteral("Save Copy…"), QStringLiteral("Reveal in File Manager"),
                            QStringLiteral("Copy Debugging Prompt")};
    // Turning the layout changes its direction but must not reorder its items, so reading by index
    // gives the order from top to bottom.
    for (int index = 0; index < order.size(); ++index)
        EXPECT_EQ(qobject_cast<QPushButton *>(view.bundleActions().itemAt(index)->widget())->text(), order[index]);
}

TEST_F(DiagnosticsSettingsViewTest, TheInstalledCopyHasNoExperimentGroup)
{
    // Neither `isDevelopmentCopy` nor `virtualDisplays` is set here, and the group is then not
    // created at all instead of being hidden.
    EXPECT_EQ(open().virtualDisplayGroup(), nullptr);
}

TEST_F(DiagnosticsSettingsViewTest, TheExperimentGroupWaitsForTheRecorderAndStartRecordingForTheExperiment)
{
    // `virtualDisplays` points into the optional, so `monitors` must stay filled for as long as
    // the page lives. All three settings come before `open()`, which passes the services to the
    // page.
    monitors.emplace(desktop, scheduler);
    virtualDisplays = &*monitors;
    isDevelopmentCopy = true;
    DiagnosticsSettingsView &view = open();
    ASSERT_NE(view.virtualDisplayGroup(), nullptr);
    EXPECT_TRUE(view.virtualDisplayGroup()->isEnabled());
    EXPECT_TRUE(view.startButton().isEnabled());

    // While the experiment runs, "Start Recording" waits.
    view.virtualDisplayProbe().start();
    // Only Qt events run here, not the scheduler, so the experiment is caught in the middle. The
    // `settle()` below runs the scheduler until idle and thereby lets the experiment finish.
    QCoreApplication::processEvents();
    EXPECT_TRUE(view.virtualDisplayProbe().isRunning.value());
    EXPECT_FALSE(view.startButton().isEnabled());
    settle();
    EXPECT_FALSE(view.virtualDisplayProbe().isRunning.value());
    EXPECT_TRUE(view.startButton().isEnabled());

    // While the recorder records or is busy, the whole group waits.
    for (const IssueDemoStatus status : {IssueDemoStatus::recording, IssueDemoStatus::preparing}) {
        // Recording sets `recording` without `busy`, and preparing sets `busy` without
        // `recording`, so each flag is shown to disable the group on its own.
        recorder.status = status;
        recorder.recording = status == IssueDemoStatus::recording;
        recorder.busy = status != IssueDemoStatus::recording;
        settle();
        EXPECT_FALSE(view.virtualDisplayGroup()->isEnabled());
    }
    recorder.status = IssueDemoStatus::idle;
    recorder.recording = false;
    recorder.busy = false;
    settle();
    EXPECT_TRUE(view.virtualDisplayGroup()->isEnabled());
}

// With no file manager and no launcher, "Reveal in File Manager" says so in the window and offers
// the folder's path.
TEST_F(DiagnosticsSettingsViewTest, ARevealThatOpensNothingSaysSoAndOffersThePath)
{
    // The failure is set in advance, so the click gets it back from the recorder without any real
    // file manager being involved.
    recorder.status = IssueDemoStatus::ready;
    recorder.lastBundleURL = QUrl::fromLocalFile(QStringLiteral("/data/Vorazar-IssueDemo-1.zip"));
    recorder.revealFailure =
        OpenFailure{QStringLiteral("No file manager could show the ZIP."), QStringLiteral("/data")};
    DiagnosticsSettingsView &view = open();
    view.button(QStringLiteral("Reveal in File Manager"))->click();
    QCoreApplication::processEvents();
    auto *box = view.window()->findChild<QMessageBox *>(QStringLiteral("openFailure"));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->text(), QStringLiteral("No file manager could show the ZIP."));
    EXPECT_TRUE(box->informativeText().contains(QStringLiteral("/data")));
    // Emptied first, so that the path found afterwards can only come from the button.
    QGuiApplication::clipboard()->clear();
    box->findChild<QPushButton *>(QStringLiteral("copyPath"))->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("/data"));

    // A reveal that worked shows nothing more.
    recorder.revealFailure = std::nullopt;
    QCoreApplication::processEvents();
    view.button(QStringLiteral("Reveal in File Manager"))->click();
    QCoreApplication::processEvents();
    // Looks for any box of that name, so it also requires the first one to be gone from the window
    // after its button was clicked.
    EXPECT_EQ(view.window()->findChild<QMessageBox *>(QStringLiteral("openFailure")), nullptr);
}

} // namespace
