// The menu-bar panel over small fakes of its services: its sections and their conditions, the
// target row, the rescans while shown, the footer's commands and the recording row, and the work
// still pending when the panel goes.

#include "Features/MenuBar/Views/MenuBarContentView.h"

#include "Features/Layouts/Views/CaptionRow.h"
#include "Features/Layouts/Views/LayoutGrid.h"
#include "Features/Layouts/Views/MenuGlyphButton.h"
#include "Features/Layouts/Views/TilingRow.h"
#include "Features/MenuBar/MenuBarFooter.h"
#include "Features/MenuBar/MenuBarRecordingRow.h"
#include "Features/Settings/Views/StatusIndicator.h"
#include "MenuBarServicesFakes.h"
#include "Shared/Interface/SwitchToggle.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QtTest/QTest>

#include <memory>

using namespace Vorazar;
using namespace Vorazar::Testing;

namespace {

// The buttons that the dimming test expects to be disabled together with the grid.
constexpr WindowAction workspaceActions[] = {WindowAction::previousDisplay, WindowAction::nextDisplay,
                                             WindowAction::hideOthers, WindowAction::hideAll};

// The panel is built on the first call of view(), so a test can set up the fakes before the panel
// reads them. References to the panel or its parts end with destroyView().
class MenuBarContentViewTest : public ::testing::Test {
protected:
    // Tests start from a running application; those about pausing turn this off themselves.
    MenuBarContentViewTest() { fakes.preferences.masterEnabled = true; }

    ~MenuBarContentViewTest() override
    {
        // The panel goes first, so finishing the pending work cannot reach it. Then rescans and a
        // held stop are resolved and the scheduler is drained, which leaves nothing waiting on the
        // fakes when they are destroyed.
        m_view.reset();
        for (Completion<> &rescan : fakes.session.rescans)
            rescan.resolve();
        fakes.recorder.stopped.resolve();
        fakes.scheduler.runUntilIdle();
    }

    MenuBarContentView &view()
    {
        // Quitting only counts up here, because a real quit would end the test run.
        if (!m_view)
            m_view =
                std::make_unique<MenuBarContentView>(fakes.panelServices(), fakes.keyboardLayout, [this] { ++quits; });
        return *m_view;
    }

    // Shown, with its first rescan waiting.
    MenuBarContentView &shown()
    {
        view().show();
        // Runs what is due now without moving the clock. This starts the panel's loop, which
        // prepares the session and then waits.
        fakes.scheduler.runDue();
        return view();
    }

    void setTarget(std::optional<WindowAction> active)
    {
        // Window, names and icon stay the same from call to call, so only the active action
        // differs. The fake does not announce the change, hence the explicit refresh.
        fakes.session.target = MenuTarget{7, QStringLiteral("Editor"), QStringLiteral("Doc"), std::nullopt, active};
        view().refresh();
    }

    void setRecorder(IssueDemoStatus status, int markers = 0)
    {
        // The panel reads the status on refresh, as it does the target.
        fakes.recorder.set(status, markers);
        view().refresh();
    }

    // The next view() builds a new panel over the same fakes.
    void destroyView() { m_view.reset(); }

    MenuBarServicesFakes fakes;
    int quits = 0;

private:
    std::unique_ptr<MenuBarContentView> m_view;
};

// A tile runs its action; the dot follows the target's active action.
TEST_F(MenuBarContentViewTest, ATileRunsItsActionAndTheDotFollowsTheTarget)
{
    MenuBarContentView &panel = shown();
    setTarget(WindowAction::rightHalf);
    EXPECT_EQ(panel.width(), MenuBarContentView::columnWidth);
    EXPECT_TRUE(panel.layoutGrid()->button(WindowAction::rightHalf)->showsActiveDot());

    panel.layoutGrid()->button(WindowAction::leftHalf)->click();
    EXPECT_EQ(fakes.performed, std::vector{WindowAction::leftHalf});
    // The fake only records the click, so the test itself reports the window's new layout, as a
    // scan would.
    setTarget(WindowAction::leftHalf);
    EXPECT_TRUE(panel.layoutGrid()->button(WindowAction::leftHalf)->showsActiveDot());
    // Asks isActive() because a highlighted tile shows no dot either, so a missing dot would prove
    // less.
    EXPECT_FALSE(panel.layoutGrid()->button(WindowAction::rightHalf)->isActive());
    EXPECT_TRUE(panel.isVisible()) << "the panel stays open";

    panel.workspaceButton(WindowAction::nextDisplay)->click();
    // Buttons outside the grid run their actions by the same route.
    EXPECT_EQ(fakes.performed.back(), WindowAction::nextDisplay);
}

// A click arranges without taking the keyboard focus, so the next tile hovered is the one
// highlighted and named; an opening starts with nothing highlighted.
TEST_F(MenuBarContentViewTest, AClickedTileLeavesTheHighlightToTheHoveredOne)
{
    MenuBarContentView &panel = shown();
    setTarget(WindowAction::rightHalf);
    // hasFocus() is true only within the active window. Without this line the check after the
    // click would pass even if the tile had taken the focus.
    QApplication::setActiveWindow(&panel);
    MenuGlyphButton *left = panel.layoutGrid()->button(WindowAction::leftHalf);
    MenuGlyphButton *maximize = panel.layoutGrid()->button(WindowAction::maximize);
    // The events go straight to the widget, so the result does not depend on where the real
    // pointer is.
    const auto enter = [](QWidget *widget) {
        QEnterEvent event(QPointF(5, 5), widget->mapToGlobal(QPointF(5, 5)), widget->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(widget, &event);
    };
    const auto leave = [](QWidget *widget) {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(widget, &event);
    };
    enter(left);
    // A full mouse press and release, since click() would skip the press that can move the focus.
    QTest::mouseClick(left, Qt::LeftButton, {}, left->rect().center());
    EXPECT_FALSE(left->hasFocus());
    leave(left);
    enter(maximize);
    EXPECT_TRUE(maximize->isHighlighted());
    EXPECT_FALSE(left->isHighlighted());
    EXPECT_EQ(panel.captionRow()->titleText(), QStringLiteral("Maximize"));
    leave(maximize);
    EXPECT_FALSE(maximize->isHighlighted());
    EXPECT_EQ(panel.captionRow()->titleText(), QString());

    // Keyboard focus reached by Tab still highlights, and closing the panel forgets it and the hover.
    maximize->setFocus(Qt::TabFocusReason);
    // The pointer is on one tile and the focus on another; focus wins.
    enter(left);
    EXPECT_TRUE(maximize->isHighlighted());
    // No leave event is sent, so both the hover on left and the focus on maximize are still set
    // when the panel closes. Closing must clear the two of them.
    panel.hide();
    panel.show();
    fakes.scheduler.runDue();
    for (MenuGlyphButton *button : {left, maximize})
        EXPECT_FALSE(button->isHighlighted()) << title(button->action()).toStdString();
    EXPECT_EQ(panel.captionRow()->titleText(), QString());
    // Qt remembers a window's last focus child across hiding, so the panel has to drop it itself
    // for the next opening.
    EXPECT_EQ(panel.focusWidget(), nullptr);
}

TEST_F(MenuBarContentViewTest, RescansHalfASecondAfterEachScanEndedAndNoneOnceHidden)
{
    ScriptedMenuSession &session = fakes.session;
    MenuBarContentView &panel = shown();
    EXPECT_TRUE(session.isOpen());
    EXPECT_TRUE(session.rescans.empty()) << "the first scan is the session's own";

    // Two steps on either side of the half second: nothing at 0.49, one rescan by 0.51.
    fakes.scheduler.advance(0.49);
    EXPECT_TRUE(session.rescans.empty());
    fakes.scheduler.advance(0.02);
    ASSERT_EQ(session.rescans.size(), 1u);
    // A slow scan: the next wait starts only when it ends.
    fakes.scheduler.advance(2);
    EXPECT_EQ(session.rescans.size(), 1u);
    // The loop waits for this completion. Its next half second counts from here and not from the
    // start of the scan, so a slow scan cannot overlap the next one.
    session.rescans[0].resolve();
    fakes.scheduler.advance(0.49);
    EXPECT_EQ(session.rescans.size(), 1u);
    fakes.scheduler.advance(0.02);
    ASSERT_EQ(session.rescans.size(), 2u);
    // With this scan finished, the loop is waiting for its next turn when the panel is hidden.
    session.rescans[1].resolve();

    panel.hide();
    EXPECT_FALSE(session.isOpen());
    // Ten intervals pass, so a loop that was still running would show up.
    fakes.scheduler.advance(5);
    EXPECT_EQ(session.rescans.size(), 2u);

    // Showing again opens a new session with its own loop.
    panel.show();
    fakes.scheduler.runDue();
    EXPECT_TRUE(session.isOpen());
    fakes.scheduler.advance(MenuBarContentView::rescanIntervalSeconds);
    // The list keeps the two rescans of the first opening, so the new loop has added exactly one.
    EXPECT_EQ(session.rescans.size(), 3u);
}

TEST_F(MenuBarContentViewTest, ThePromptReplacesArrangingOnlyWithoutAccessibility)
{
    // Set before the panel exists, so its first state is already the one without access. The
    // permissions object takes in the change on refresh().
    fakes.desktop.setAccessibilityTrusted(false);
    fakes.permissions.refresh();
    MenuBarContentView &panel = shown();
    EXPECT_FALSE(panel.accessibilityPrompt()->isHidden());
    EXPECT_TRUE(panel.arrangeSection()->isHidden());
    EXPECT_TRUE(panel.workspaceSection()->isHidden());
    // The footer stays in both states, so settings and quitting remain in reach.
    EXPECT_FALSE(panel.footer()->isHidden());
    EXPECT_EQ(panel.statusIndicator()->status(), SettingsOperationalStatus::setupRequired);

    fakes.desktop.setAccessibilityTrusted(true);
    fakes.permissions.refresh();
    QCoreApplication::processEvents(); // the permission change refreshes the panel a turn later
    EXPECT_TRUE(panel.accessibilityPrompt()->isHidden());
    EXPECT_FALSE(panel.arrangeSection()->isHidden());
    EXPECT_FALSE(panel.workspaceSection()->isHidden());
}

// Each case starts from a new panel in its normal state, checks that state, and then changes one
// thing. The same panel is thus seen going from enabled to dimmed.
TEST_F(MenuBarContentViewTest, WithoutActionsOrLayoutsTheGridDimsAndTheButtonsDisable)
{
    struct Case {
        const char *name;
        std::function<void(MenuBarServicesFakes &)> apply;
        // The notice belongs to missing features only. Switching off or terminating dims the grid
        // just the same but does not show it.
        bool layoutsNotice;
        // Only the master switch turns the status to paused; the other two cases still report
        // running.
        SettingsOperationalStatus status;
        const char *switchTip;
    };
    const Case cases[] = {
        {"master off", [](MenuBarServicesFakes &f) { f.preferences.masterEnabled = false; }, false,
         SettingsOperationalStatus::paused, "Resume Vorazar"},
        {"layouts and tiling unavailable",
         [](MenuBarServicesFakes &f) {
             f.unavailable = {ProductFeature::layouts, ProductFeature::tiling};
         },
         true, SettingsOperationalStatus::running, "Pause Vorazar"},
        {"no actions (terminating)", [](MenuBarServicesFakes &f) { f.actionsAllowed = false; }, false,
         SettingsOperationalStatus::running, "Pause Vorazar"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        destroyView();
        fakes.preferences.masterEnabled = true;
        fakes.unavailable.clear();
        fakes.actionsAllowed = true;
        MenuBarContentView &panel = view();
        EXPECT_EQ(panel.layoutGridOpacity(), 1.0);
        EXPECT_TRUE(panel.workspaceButton(WindowAction::nextDisplay)->isEnabled());
        // This panel is not shown, so isVisible() would be false for every part. isHidden() tells
        // whether the part itself was hidden.
        EXPECT_TRUE(panel.layoutsUnavailableLabel()->isHidden());

        c.apply(fakes);
        // Applies the change at once instead of waiting for a notification to arrive through the
        // event loop.
        panel.refresh();
        EXPECT_EQ(panel.layoutGridOpacity(), MenuBarContentView::dimmedOpacity);
        EXPECT_EQ(panel.layoutsUnavailableLabel()->isHidden(), !c.layoutsNotice);
        EXPECT_EQ(panel.statusIndicator()->status(), c.status);
        EXPECT_EQ(panel.masterSwitch()->toolTip(), QString::fromUtf8(c.switchTip));
        EXPECT_FALSE(panel.arrangeSection()->isHidden());
        // The workspace buttons disable with the grid in all three cases, also where only layouts
        // and tiling are unavailable.
        for (const WindowAction action : workspaceActions)
            EXPECT_FALSE(panel.workspaceButton(action)->isEnabled()) << toString(action).toStdString();
        for (MenuGlyphButton *button : panel.layoutGrid()->buttons())
            EXPECT_FALSE(button->isEnabled());
        EXPECT_EQ(panel.tilingRow()->rowOpacity(), TilingRow::dimmedOpacity);
    }
}

TEST_F(MenuBarContentViewTest, TheSwitchWritesTheMasterSetting)
{
    MenuBarContentView &panel = view();
    EXPECT_TRUE(panel.masterSwitch()->isChecked());
    panel.masterSwitch()->click();
    // The click writes the setting directly, while the tooltip and the status follow a turn later,
    // after processEvents().
    EXPECT_FALSE(fakes.preferences.masterEnabled.value());
    QCoreApplication::processEvents();
    EXPECT_EQ(panel.masterSwitch()->toolTip(), QStringLiteral("Resume Vorazar"));
    EXPECT_EQ(panel.statusIndicator()->status(), SettingsOperationalStatus::paused);

    // A change made elsewhere reaches the switch a turn later.
    fakes.preferences.masterEnabled = true;
    QCoreApplication::processEvents();
    EXPECT_TRUE(panel.masterSwitch()->isChecked());
}

TEST_F(MenuBarContentViewTest, TargetRowTexts)
{
    struct Case {
        const char *name;
        std::optional<MenuTarget> target;
        const char *title;
        const char *subtitle;
        const char *toolTip;
        const char *accessibleName;
    };
    // The row prefers the window title and falls back to the application's name. If both are the
    // same or the title is missing, the subtitle becomes "Selected window" and the tooltip shows
    // the name once. Only two different names are joined with the dot.
    const Case cases[] = {
        {"none", std::nullopt, "", "", "Select a window, then reopen this menu to arrange it.", "No target window"},
        {"titled", MenuTarget{7, "Editor", QStringLiteral("notes.txt"), std::nullopt, std::nullopt}, "notes.txt",
         "Editor", "notes.txt \u00b7 Editor", "Target window: notes.txt"},
        {"title is the name", MenuTarget{7, "Editor", QStringLiteral("Editor"), std::nullopt, std::nullopt}, "Editor",
         "Selected window", "Editor", "Target window: Editor"},
        {"untitled", MenuTarget{7, "Editor", std::nullopt, std::nullopt, std::nullopt}, "Editor", "Selected window",
         "Editor", "Target window: Editor"},
    };
    MenuBarContentView &panel = view();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Set directly and not through setTarget(), which can change only the active action.
        fakes.session.target = c.target;
        panel.refresh();
        EXPECT_EQ(panel.targetTitle(), QString::fromUtf8(c.title));
        EXPECT_EQ(panel.targetSubtitle(), QString::fromUtf8(c.subtitle));
        EXPECT_EQ(panel.targetRow()->toolTip(), QString::fromUtf8(c.toolTip));
        EXPECT_EQ(panel.targetRow()->accessibleName(), QString::fromUtf8(c.accessibleName));
        EXPECT_TRUE(panel.workspaceButton(WindowAction::hideAll)->isEnabled()) << "enabled without a target too";
    }
}

TEST_F(MenuBarContentViewTest, FooterCommandsAndWhichOfThemCloseThePanel)
{
    // Starts as true, so the check below also fails if the callback does not run.
    bool visibleWhenOpened = true;
    MenuBarContentView &panel = shown();
    fakes.onShowMainWindow = [&] { visibleWhenOpened = panel.isVisible(); };
    MenuBarFooter &footer = *panel.footer();
    EXPECT_EQ(footer.optionsButton()->objectName(), QStringLiteral("vorazar-menu-options"));
    EXPECT_EQ(footer.optionsButton()->accessibleName(), QStringLiteral("More options"));
    QStringList items;
    // actions() also returns hidden entries, so the list holds items that are not visible yet.
    // Separators become "-", and the text after a tab is what Qt shows in the shortcut column.
    for (QAction *action : footer.optionsMenu()->actions())
        items << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(
        items,
        (QStringList{"Check for Updates\u2026", "Welcome Guide\u2026", "Mark Placement Issue",
                     "Reveal Last Diagnostic Bundle", "Switch to Development App", "-", "Quit Vorazar\tSuper+Q"}));
    EXPECT_FALSE(footer.checkForUpdatesItem()->isEnabled()) << "the update service cannot check";
    EXPECT_FALSE(footer.revealBundleItem()->isVisible()) << "no bundle yet";
    EXPECT_FALSE(footer.switchAppItem()->isVisible()) << "no other copy";
    EXPECT_TRUE(footer.markPlacementIssueItem()->isEnabled());
    EXPECT_FALSE(footer.welcomeGuideItem()->isEnabled());
    footer.welcomeGuideItem()->trigger();
    EXPECT_EQ(fakes.onboardings, 0) << "a disabled item runs nothing";
    EXPECT_TRUE(panel.isVisible());

    // What the services say later reaches the footer on the next refresh.
    fakes.updates.canCheck = true;
    fakes.canPresentOnboarding = true;
    fakes.switchCopy = {true, true, QStringLiteral("Switch to Development App")};
    // The panel answers this signal a turn later, so the new state is visible only after the
    // events are processed.
    fakes.applicationWillChange.send();
    QCoreApplication::processEvents();
    EXPECT_TRUE(footer.checkForUpdatesItem()->isEnabled());
    EXPECT_TRUE(footer.switchAppItem()->isVisible());
    footer.checkForUpdatesItem()->trigger();
    EXPECT_EQ(fakes.updates.checks, 1);
    footer.welcomeGuideItem()->trigger();
    EXPECT_EQ(fakes.onboardings, 1);
    footer.switchAppItem()->trigger();
    EXPECT_EQ(fakes.copies.switches, 1);

    // The order matters: the panel hides first, which also closes the session, and only then does
    // the main window come up. The callback above records what it saw at that moment.
    footer.settingsButton()->click();
    EXPECT_EQ(fakes.mainWindowShown, 1);
    EXPECT_FALSE(visibleWhenOpened) << "dismissed before the settings window comes up";
    EXPECT_FALSE(fakes.session.isOpen());

    // The settings button has hidden the panel, so it has to be open again to show that marking an
    // issue closes it too.
    panel.show();
    footer.markPlacementIssueItem()->trigger();
    EXPECT_EQ(fakes.placementMarks, 1);
    EXPECT_FALSE(panel.isVisible());
    panel.dismissal().dismiss(); // a second dismissal changes nothing
    EXPECT_FALSE(panel.isVisible());
}

TEST_F(MenuBarContentViewTest, RecordingRowAndQuitFollowTheRecorder)
{
    MenuBarContentView &panel = shown();
    MenuBarFooter &footer = *panel.footer();
    MenuBarRecordingRow &row = *panel.recordingRow();
    EXPECT_TRUE(row.isHidden());

    // A bundle exists from the start, so the reveal item stays hidden below because of the
    // recorder's status and not for want of a bundle.
    fakes.recorder.lastBundleURL = QUrl::fromLocalFile(QStringLiteral("/tmp/bundle.zip"));
    setRecorder(IssueDemoStatus::preparing);
    EXPECT_FALSE(row.isHidden());
    EXPECT_EQ(row.title(), QStringLiteral("Starting recording\u2026"));
    EXPECT_FALSE(row.progress()->isHidden());
    EXPECT_TRUE(row.markButton()->isHidden());
    // Quitting is blocked while the recording starts, and the text does not yet mention stopping.
    EXPECT_FALSE(footer.quitItem()->isEnabled());
    EXPECT_EQ(footer.quitItem()->text(), QStringLiteral("Quit Vorazar\tSuper+Q"));
    EXPECT_FALSE(footer.revealBundleItem()->isVisible());

    setRecorder(IssueDemoStatus::recording, 1);
    // One marker takes the singular.
    EXPECT_EQ(row.subtitle(), QStringLiteral("1 marker"));
    EXPECT_FALSE(row.markButton()->isHidden());
    EXPECT_FALSE(row.stopButton()->isHidden());
    EXPECT_TRUE(row.progress()->isHidden());
    EXPECT_TRUE(row.isPulsing());
    row.markButton()->click();
    EXPECT_EQ(fakes.recorder.marks, 1);
    // Reduced motion stops the pulse on the next refresh while the recording itself goes on.
    fakes.reduceMotion = true;
    panel.refresh();
    EXPECT_TRUE(panel.reducesMotion());
    EXPECT_FALSE(row.isPulsing());
    fakes.reduceMotion = false;
    panel.refresh();
    EXPECT_TRUE(footer.quitItem()->isEnabled());
    EXPECT_EQ(footer.quitItem()->text(), QStringLiteral("Stop Recording & Quit\tSuper+Q"));

    // The stop completes within this call, so both effects can be checked right away. A stop that
    // takes longer is covered by the last test.
    footer.quitItem()->trigger();
    EXPECT_FALSE(fakes.recorder.recording) << "stopped first";
    EXPECT_EQ(quits, 1) << "then terminated";

    setRecorder(IssueDemoStatus::finalizing);
    EXPECT_EQ(row.title(), QStringLiteral("Finalizing issue demo\u2026"));
    EXPECT_FALSE(row.progress()->isHidden());
    EXPECT_FALSE(footer.revealBundleItem()->isVisible()) << "hidden while a new bundle is packaged";
    setRecorder(IssueDemoStatus::ready);
    // Once the bundle is ready the row goes, and the reveal item and the plain quit text come back
    // together.
    EXPECT_TRUE(row.isHidden());
    EXPECT_TRUE(footer.revealBundleItem()->isVisible());
    EXPECT_EQ(footer.quitItem()->text(), QStringLiteral("Quit Vorazar\tSuper+Q"));
}

TEST_F(MenuBarContentViewTest, ScreenshotIsAColumn320WideWithTheDotOnTheActiveTile)
{
    MenuBarContentView &panel = shown();
    setTarget(WindowAction::leftHalf);
    // Gives the panel its natural size before it is grabbed.
    panel.adjustSize();
    const QImage bright = panel.grab().toImage();
    // The image is measured in device pixels, so the width is scaled by the pixel ratio.
    EXPECT_EQ(bright.width(), MenuBarContentView::columnWidth * bright.devicePixelRatio());
    MenuGlyphButton *left = panel.layoutGrid()->button(WindowAction::leftHalf);
    ASSERT_TRUE(left->showsActiveDot());
    const QImage tile = left->grab().toImage();
    const QColor accent = panel.palette().color(QPalette::Highlight);
    // The 6-point dot sits 4 points in from the top-right corner.
    const QColor dot = tile.pixelColor(QPoint(tile.width() - 7, 7) * tile.devicePixelRatio());
    // Only the hue is compared, within 20 degrees, so differences in lightness or saturation do
    // not matter.
    EXPECT_LT(std::abs(dot.hue() - accent.hue()), 20) << dot.name().toStdString();

    // The dimmed grid is paler: its ink moves towards the background.
    const auto gridLightness = [&] {
        // Grabs the grid's area through the panel and not the grid alone, so the panel's
        // background is part of the image. The result is the mean lightness over the area.
        const QRect area(panel.layoutGrid()->mapTo(&panel, QPoint(0, 0)), panel.layoutGrid()->size());
        const QImage image = panel.grab(area).toImage();
        double sum = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                sum += image.pixelColor(x, y).lightnessF();
        return sum / (image.width() * image.height());
    };
    const double full = gridLightness();
    fakes.preferences.masterEnabled = false;
    panel.refresh();
    EXPECT_EQ(panel.layoutGridOpacity(), MenuBarContentView::dimmedOpacity);
    const double dimmed = gridLightness();
    const double background = panel.palette().color(QPalette::Window).lightnessF();
    // Compares distances from the background, so the check holds for light and dark themes. With a
    // light background the dimmed mean has to rise, with a dark one it has to fall.
    EXPECT_LT(std::abs(dimmed - background), std::abs(full - background));
}

// The panel going mid-loop closes the session, and no rescan follows, whether the loop waited
// for its next turn or for a rescan.
TEST_F(MenuBarContentViewTest, APanelThatGoesClosesTheSessionAndRescansNoMore)
{
    ScriptedMenuSession &session = fakes.session;
    // Two points at which the loop can be cut off: waiting for the next turn, with only "prepare"
    // called, and waiting for a rescan that has not ended.
    for (const bool duringRescan : {false, true}) {
        SCOPED_TRACE(duringRescan ? "during a rescan" : "during the wait");
        // The session outlives the panels, so its record is emptied to make each round start at
        // "prepare".
        session.calls.clear();
        shown();
        QStringList expected{QStringLiteral("prepare")};
        if (duringRescan) {
            fakes.scheduler.advance(MenuBarContentView::rescanIntervalSeconds);
            expected << QStringLiteral("rescan");
        }
        ASSERT_EQ(session.calls, expected);

        destroyView();
        // The release comes with the destruction itself, before the clock moves or the rescan
        // ends.
        expected << QStringLiteral("release");
        EXPECT_EQ(session.calls, expected);
        // Ends the rescan the panel was waiting for. The loop must not go on from it, and the five
        // seconds that follow leave room for a next turn to show up.
        for (Completion<> &rescan : session.rescans)
            rescan.resolve();
        fakes.scheduler.advance(5);
        EXPECT_EQ(session.calls, expected) << "nothing once the panel is gone";
    }
}

// "Stop Recording & Quit" quits once the recording has stopped, while the panel that asked is
// still there; once it is gone the stop still ends, and nothing follows it.
TEST_F(MenuBarContentViewTest, AStopPendingWhenThePanelGoesEndsWithoutQuitting)
{
    ScriptedRecorder &recorder = fakes.recorder;
    // Keeps a stop pending until the test resolves it, which makes the time between asking and
    // stopping observable.
    recorder.holdsStop = true;
    for (const bool panelGoes : {false, true}) {
        SCOPED_TRACE(panelGoes ? "the panel goes" : "the panel stays");
        recorder.recording = true;
        // The completion of the previous round is already resolved, so each round needs a new one
        // to wait on.
        recorder.stopped = {};
        quits = 0;
        view().footer()->quitItem()->trigger();
        // The counter is not reset between rounds: 1 after the first, 2 after the second.
        EXPECT_EQ(recorder.stops, panelGoes ? 2 : 1);
        EXPECT_EQ(quits, 0) << "not before the recording has stopped";
        if (panelGoes)
            destroyView();
        // Resolved only after the panel may have gone. The recording ends in both rounds, but the
        // step that quits runs only if the panel is still there.
        recorder.stopped.resolve();
        // Lets whatever waited on the stop run to its end, so a quit count of 0 means none is
        // still to come.
        fakes.scheduler.runUntilIdle();
        EXPECT_FALSE(recorder.recording);
        EXPECT_EQ(quits, panelGoes ? 0 : 1);
    }
}

} // namespace
