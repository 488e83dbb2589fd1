// The menu-bar panel over a Sim desktop: its sections and their conditions, the target row, the
// rescans while shown, the footer's commands and the recording row; and, over services of its
// own, the work still pending when the panel goes.

#include "App/AppControllerFixture.h"
#include "Features/MenuBar/Views/MenuBarContentView.h"
#include "App/SettingsSectionContent.h"
#include "Features/Layouts/Views/CaptionRow.h"
#include "Features/Layouts/Views/LayoutGrid.h"
#include "Features/Layouts/Views/MenuGlyphButton.h"
#include "Features/Layouts/Views/TilingRow.h"
#include "Features/MenuBar/MenuBarFooter.h"
#include "Features/MenuBar/MenuBarRecordingRow.h"
#include "Features/MenuBar/MenuTargetSession.h"
#include "Features/Settings/Views/StatusIndicator.h"
#include "Shared/Interface/SwitchToggle.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QtTest/QTest>

using namespace Vorazar;
using namespace Vorazar::Testing;

namespace {

// The buttons that the dimming test expects to be disabled along with the layout grid.
constexpr WindowAction workspaceActions[] = {WindowAction::previousDisplay, WindowAction::nextDisplay,
                                             WindowAction::hideOthers, WindowAction::hideAll};

// Runs the panel over the fixture's controller. Scans stay pending in scans until resolveScan ends
// them, and timed work moves on when the test drives scheduler, so a test decides exactly what has
// happened before each check.
class MenuBarContentViewTest : public AppControllerFixture {
protected:
    MenuBarContentViewTest()
    {
        // Onboarding counts as done and the master switch is on, so a test starts from a panel in
        // its running state and changes just what it is about.
        store([](PreferencesStore &preferences) {
            preferences.hasCompletedOnboarding = true;
            preferences.masterEnabled = true;
        });
        presentsOnboardingStage = false;
        desktop.activate(editor);
    }

    // The panel goes first, while the base fixture's services it was built over, and quits, which
    // its callback writes to, are still alive.
    ~MenuBarContentViewTest() override { m_view.reset(); }

    // Builds the panel on first use and returns the same one afterwards, so a test can change the
    // desktop before the panel exists. Permissions are refreshed first so that such a change is
    // already known: the accessibility test withdraws trust and then calls shown().
    MenuBarContentView &view()
    {
        if (!m_view) {
            controller().permissions().refresh();
            m_view = std::make_unique<MenuBarContentView>(menuBarPanelServices(controller()), keyboardLayout,
                                                          [this] { ++quits; });
        }
        return *m_view;
    }

    // Shown, with its first scan started.
    MenuBarContentView &shown()
    {
        view().show();
        scheduler.runDue();
        return view();
    }

    // Ends the scan with this index, counted in the order the scans were started, and refreshes
    // the panel so that the result shows at once. An empty action means that no layout is active.
    // ASSERT_LT returns from this helper alone, so after a bad index the calling test still runs
    // on.
    void resolveScan(std::size_t index, std::optional<WindowAction> action, int tileable = 3)
    {
        ASSERT_LT(index, scans.size());
        scans[index]->result.resolve(MenuTargetScanResult{action, QStringLiteral("Doc"), tileable});
        view().refresh();
    }

    // Derives busy and recording from the status, so the three cannot contradict each other, then
    // refreshes the panel, which the tests rely on to see the new state.
    void setRecorder(IssueDemoStatus status, int markers = 0)
    {
        recorder->status = status;
        recorder->markerCount = markers;
        recorder->busy = isBusy(status);
        recorder->recording = status == IssueDemoStatus::recording;
        view().refresh();
    }

    // Member initializers run before the constructor's body, so the editor exists by the time the
    // body activates it.
    SimApplication &editor = addApplication("com.example.editor");
    int quits = 0;

private:
    std::unique_ptr<MenuBarContentView> m_view;
};

TEST_F(MenuBarContentViewTest, LeftHalfPlacesTheWindowAndMovesTheDotAtOnce)
{
    SimWindow &window = editor.addWindow({.title = "Doc", .frame = Rect{100, 100, 800, 600}});
    editor.setFocusedWindow(&window);
    controller().windowManager().start();
    MenuBarContentView &panel = shown();
    resolveScan(0, WindowAction::rightHalf);
    EXPECT_EQ(panel.width(), MenuBarContentView::columnWidth);
    EXPECT_TRUE(panel.layoutGrid()->button(WindowAction::rightHalf)->showsActiveDot());

    panel.layoutGrid()->button(WindowAction::leftHalf)->click();
    panel.refresh();
    // The scheduler has not moved and no new scan has ended since the click, so the dot can come
    // from neither a finished move nor a rescan; the click itself has to set it.
    EXPECT_TRUE(panel.layoutGrid()->button(WindowAction::leftHalf)->showsActiveDot()) << "before the move ends";
    EXPECT_FALSE(panel.layoutGrid()->button(WindowAction::rightHalf)->isActive());
    // Two virtual seconds let the move end. The window started at x 100 and 800 wide; it should
    // now begin at the visible frame's left edge and take half its width, each within 16 to allow
    // for the gap.
    scheduler.advance(2);
    const Rect visible = desktop.displays().screens().front().visibleFrame;
    EXPECT_NEAR(window.frame().minX(), visible.minX(), 16);
    EXPECT_NEAR(window.frame().width(), visible.width() / 2, 16) << "half, less the snap gap";
    EXPECT_TRUE(panel.isVisible()) << "the panel stays open";
    controller().windowManager().stop();
}

// A click arranges without taking the keyboard focus, so the next tile hovered is the one
// highlighted and named; an opening starts with nothing highlighted.
TEST_F(MenuBarContentViewTest, AClickedTileLeavesTheHighlightToTheHoveredOne)
{
    MenuBarContentView &panel = shown();
    resolveScan(0, WindowAction::rightHalf);
    // Qt reports keyboard focus just for widgets in the active window. Without this, hasFocus()
    // would be false after the click whatever the button did.
    QApplication::setActiveWindow(&panel);
    MenuGlyphButton *left = panel.layoutGrid()->button(WindowAction::leftHalf);
    MenuGlyphButton *maximize = panel.layoutGrid()->button(WindowAction::maximize);
    // No real pointer moves here, so hover is imitated by sending the event straight to the
    // widget; sendEvent() returns after it has been handled, and the checks can follow directly.
    const auto enter = [](QWidget *widget) {
        QEnterEvent event(QPointF(5, 5), widget->mapToGlobal(QPointF(5, 5)), widget->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(widget, &event);
    };
    const auto leave = [](QWidget *widget) {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(widget, &event);
    };
    enter(left);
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
    // Hovering one tile while another holds the focus gives the hiding below both kinds of
    // highlight to forget. The focused tile stays highlighted meanwhile.
    enter(left);
    EXPECT_TRUE(maximize->isHighlighted());
    panel.hide();
    panel.show();
    scheduler.runDue();
    for (MenuGlyphButton *button : {left, maximize})
        EXPECT_FALSE(button->isHighlighted()) << title(button->action()).toStdString();
    EXPECT_EQ(panel.captionRow()->titleText(), QString());
    // QWidget::focusWidget() remembers the last focused child even while its window is inactive,
    // so null here shows that this memory was cleared too, and not just the visible highlight.
    EXPECT_EQ(panel.focusWidget(), nullptr);
}

TEST_F(MenuBarContentViewTest, RescansHalfASecondAfterEachScanEndedAndNoneOnceHidden)
{
    MenuBarContentView &panel = shown();
    EXPECT_TRUE(controller().windowManager().excludesOwnProcess());
    ASSERT_EQ(scans.size(), 1u);
    resolveScan(0, std::nullopt);

    // 0.49 s falls just short of the half-second wait, and 0.02 s more makes 0.51, just past it,
    // so the next scan has to start between the two steps.
    scheduler.advance(0.49);
    EXPECT_EQ(scans.size(), 1u);
    scheduler.advance(0.02);
    ASSERT_EQ(scans.size(), 2u);
    // A slow scan: the next wait starts only when it ends.
    scheduler.advance(2);
    EXPECT_EQ(scans.size(), 2u);
    resolveScan(1, std::nullopt);
    scheduler.advance(0.49);
    EXPECT_EQ(scans.size(), 2u);
    scheduler.advance(0.02);
    ASSERT_EQ(scans.size(), 3u);
    // Ends the third scan so that the loop is waiting, not scanning, when the panel hides. The 5 s
    // that follow are ten times the wait, enough for a surviving loop to start a fourth scan.
    resolveScan(2, std::nullopt);

    panel.hide();
    // Hiding ends the whole session, not just the loop: the window manager stops leaving out this
    // process, and the target is cleared.
    EXPECT_FALSE(controller().windowManager().excludesOwnProcess());
    EXPECT_FALSE(controller().menuTarget.value().has_value());
    scheduler.advance(5);
    EXPECT_EQ(scans.size(), 3u);

    // Showing again opens a new session with its own loop.
    panel.show();
    scheduler.runDue();
    EXPECT_EQ(scans.size(), 4u);
}

TEST_F(MenuBarContentViewTest, ThePromptReplacesArrangingOnlyWithoutAccessibility)
{
    desktop.setAccessibilityTrusted(false);
    MenuBarContentView &panel = shown();
    EXPECT_FALSE(panel.accessibilityPrompt()->isHidden());
    EXPECT_TRUE(panel.arrangeSection()->isHidden());
    EXPECT_TRUE(panel.workspaceSection()->isHidden());
    EXPECT_FALSE(panel.footer()->isHidden());
    EXPECT_EQ(panel.statusIndicator()->status(), SettingsOperationalStatus::setupRequired);

    desktop.setAccessibilityTrusted(true);
    // The service learns of the new trust when it is refreshed. The panel itself is not refreshed
    // here, so it has to follow the service's change on its own.
    controller().permissions().refresh();
    QCoreApplication::processEvents(); // the permission change refreshes the panel a turn later
    EXPECT_TRUE(panel.accessibilityPrompt()->isHidden());
    EXPECT_FALSE(panel.arrangeSection()->isHidden());
    EXPECT_FALSE(panel.workspaceSection()->isHidden());
}

TEST_F(MenuBarContentViewTest, SwitchedOffRemotelyOrTerminatingDimsAndDisables)
{
    struct Case {
        const char *name;
        std::function<void(AppController &)> apply;
        bool layoutsNotice;
        SettingsOperationalStatus status;
        const char *switchTip;
    };
    // All three stop arranging but read differently: the master switch alone gives the paused
    // status and a Resume tip, and the layouts case alone shows the notice. Terminating leaves
    // both the status and the tip as they were.
    const Case cases[] = {
        {"master off", [](AppController &app) { app.preferences().masterEnabled = false; }, false,
         SettingsOperationalStatus::paused, "Resume Vorazar"},
        {"layouts off",
         [](AppController &app) { app.featureAvailability = ProductFeatureAvailability{{ProductFeature::layouts}}; },
         true, SettingsOperationalStatus::running, "Pause Vorazar"},
        {"terminating", [](AppController &app) { app.isTerminating = true; }, false, SettingsOperationalStatus::running,
         "Pause Vorazar"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new controller for each case, because the previous one still carries that case's
        // change. The master setting is stored again since the first case switches it off.
        destroyController();
        store([](PreferencesStore &preferences) { preferences.masterEnabled = true; });
        // Local to the loop body, so the panel is gone before the next turn destroys the
        // controller it was built over. The shared view() would outlive that controller.
        MenuBarContentView panel(menuBarPanelServices(controller()), keyboardLayout, {});
        controller().permissions().refresh();
        panel.refresh();
        // The full state is checked first, so that the dimming below can be put down to the case's
        // change and not to the way the panel started.
        EXPECT_EQ(panel.layoutGridOpacity(), 1.0);
        EXPECT_TRUE(panel.workspaceButton(WindowAction::nextDisplay)->isEnabled());
        EXPECT_TRUE(panel.layoutsUnavailableLabel()->isHidden());

        c.apply(controller());
        panel.refresh();
        EXPECT_EQ(panel.layoutGridOpacity(), MenuBarContentView::dimmedOpacity);
        EXPECT_EQ(panel.layoutsUnavailableLabel()->isHidden(), !c.layoutsNotice);
        EXPECT_EQ(panel.statusIndicator()->status(), c.status);
        EXPECT_EQ(panel.masterSwitch()->toolTip(), QString::fromUtf8(c.switchTip));
        // The section is dimmed but stays in place, unlike without accessibility, where the prompt
        // replaces it.
        EXPECT_FALSE(panel.arrangeSection()->isHidden());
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
    EXPECT_FALSE(controller().preferences().masterEnabled.value());
    // The panel is neither shown nor refreshed by hand; one turn of the event loop has to bring
    // the preference change to its tip and status.
    QCoreApplication::processEvents();
    EXPECT_EQ(panel.masterSwitch()->toolTip(), QStringLiteral("Resume Vorazar"));
    EXPECT_EQ(panel.statusIndicator()->status(), SettingsOperationalStatus::paused);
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
    // The title is the window's, or the application's name when there is none. The subtitle is the
    // application's name unless the title already says it, as with "Editor" twice, where it
    // becomes "Selected window". The tip joins both with a dot just in the case where they differ.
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
        // Written straight to the controller, so the texts are checked without a session or a
        // scan.
        controller().menuTarget = c.target;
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
    int opened = 0;
    // Starts as true so that the later check for false also needs the opener to have run.
    bool visibleWhenOpened = true;
    MenuBarContentView &panel = shown();
    controller().mainWindowOpener = [&] {
        ++opened;
        // Sampled inside the opener because the order matters: after the click the panel is hidden
        // whether it closed before the settings window came up or after.
        visibleWhenOpened = panel.isVisible();
    };
    MenuBarFooter &footer = *panel.footer();
    EXPECT_EQ(footer.optionsButton()->objectName(), QStringLiteral("vorazar-menu-options"));
    EXPECT_EQ(footer.optionsButton()->accessibleName(), QStringLiteral("More options"));
    QStringList items;
    // actions() includes hidden items, so the list also holds the two expected to be invisible
    // below. In a menu item's text, the tab separates the label from the shortcut.
    for (QAction *action : footer.optionsMenu()->actions())
        items << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(
        items,
        (QStringList{"Check for Updates\u2026", "Welcome Guide\u2026", "Mark Placement Issue",
                     "Reveal Last Diagnostic Bundle", "Switch to Development App", "-", "Quit Vorazar\tSuper+Q"}));
    EXPECT_FALSE(footer.checkForUpdatesItem()->isEnabled()) << "no update service here";
    EXPECT_FALSE(footer.revealBundleItem()->isVisible()) << "no bundle yet";
    EXPECT_FALSE(footer.switchAppItem()->isVisible()) << "no other copy";

    EXPECT_TRUE(footer.markPlacementIssueItem()->isEnabled()) << "a journal keeps the mark";
    EXPECT_FALSE(footer.welcomeGuideItem()->isEnabled()) << "nothing here shows the guide";
    // Started so that a guide that did open could be noticed. Triggering a disabled QAction does
    // nothing: the panel stays open, the mouse service keeps running and no chapter is stored to
    // resume at.
    mouse->start();
    footer.welcomeGuideItem()->trigger();
    EXPECT_TRUE(panel.isVisible());
    EXPECT_TRUE(mouse->running);
    EXPECT_FALSE(log.contains(QStringLiteral("mouse.stop")));
    EXPECT_FALSE(controller().preferences().onboardingResumeChapter.value().has_value());

    footer.settingsButton()->click();
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(visibleWhenOpened) << "dismissed before the settings window comes up";
    EXPECT_FALSE(controller().windowManager().excludesOwnProcess());

    // The settings button closed the panel, so it is shown again to see that marking an issue
    // closes it as well.
    panel.show();
    footer.markPlacementIssueItem()->trigger();
    EXPECT_EQ(placement->marks, 1);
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

    // Set before the first status, so that the reveal item's absence while preparing and
    // finalizing comes from the status and not from the lack of a bundle.
    recorder->lastBundleURL = QUrl::fromLocalFile(QStringLiteral("/tmp/bundle.zip"));
    setRecorder(IssueDemoStatus::preparing);
    EXPECT_FALSE(row.isHidden());
    EXPECT_EQ(row.title(), QStringLiteral("Starting recording\u2026"));
    EXPECT_FALSE(row.progress()->isHidden());
    EXPECT_TRUE(row.markButton()->isHidden());
    // Quitting is held back while the recording is starting. Once it runs, the item is enabled
    // again under another label and stops the recording before it quits.
    EXPECT_FALSE(footer.quitItem()->isEnabled());
    EXPECT_EQ(footer.quitItem()->text(), QStringLiteral("Quit Vorazar\tSuper+Q"));
    EXPECT_FALSE(footer.revealBundleItem()->isVisible());

    setRecorder(IssueDemoStatus::recording, 1);
    EXPECT_EQ(row.subtitle(), QStringLiteral("1 marker"));
    EXPECT_FALSE(row.markButton()->isHidden());
    EXPECT_FALSE(row.stopButton()->isHidden());
    EXPECT_TRUE(row.progress()->isHidden());
    EXPECT_TRUE(row.isPulsing());
    reduceMotion = true; // the desktop's setting, as the window service reads it
    panel.refresh();
    EXPECT_TRUE(panel.reducesMotion());
    EXPECT_FALSE(row.isPulsing());
    reduceMotion = false;
    panel.refresh();
    EXPECT_TRUE(footer.quitItem()->isEnabled());
    EXPECT_EQ(footer.quitItem()->text(), QStringLiteral("Stop Recording & Quit\tSuper+Q"));

    // This recorder's stop ends within the trigger, so both results can be checked at once.
    // PendingStopRecorder below covers a stop that takes time.
    footer.quitItem()->trigger();
    EXPECT_FALSE(recorder->recording) << "stopped first";
    EXPECT_EQ(quits, 1) << "then terminated";

    setRecorder(IssueDemoStatus::finalizing);
    EXPECT_EQ(row.title(), QStringLiteral("Finalizing issue demo\u2026"));
    EXPECT_FALSE(row.progress()->isHidden());
    EXPECT_FALSE(footer.revealBundleItem()->isVisible()) << "hidden while a new bundle is packaged";
    setRecorder(IssueDemoStatus::ready);
    EXPECT_TRUE(row.isHidden());
    EXPECT_TRUE(footer.revealBundleItem()->isVisible());
    EXPECT_EQ(footer.quitItem()->text(), QStringLiteral("Quit Vorazar\tSuper+Q"));
}

TEST_F(MenuBarContentViewTest, ScreenshotIsAColumn320WideWithTheDotOnTheActiveTile)
{
    MenuBarContentView &panel = shown();
    resolveScan(0, WindowAction::leftHalf);
    panel.adjustSize();
    const QImage bright = panel.grab().toImage();
    // The image is measured in device pixels and columnWidth in logical ones: at a ratio of 2, a
    // column of 320 gives 640 pixels.
    EXPECT_EQ(bright.width(), MenuBarContentView::columnWidth * bright.devicePixelRatio());
    MenuGlyphButton *left = panel.layoutGrid()->button(WindowAction::leftHalf);
    ASSERT_TRUE(left->showsActiveDot());
    const QImage tile = left->grab().toImage();
    // The point sampled below is 7 in from the right and 7 down: the 4-point margin plus 3, half
    // the dot, which is its centre.
    const QColor accent = panel.palette().color(QPalette::Highlight);
    // The 6-point dot sits 4 points in from the top-right corner.
    const QColor dot = tile.pixelColor(QPoint(tile.width() - 7, 7) * tile.devicePixelRatio());
    // Comparing hue alone, within 20 degrees, lets a lighter or darker shade of the accent pass.
    EXPECT_LT(std::abs(dot.hue() - accent.hue()), 20) << dot.name().toStdString();

    // The dimmed grid is paler: its ink moves towards the background.
    const auto gridLightness = [&] {
        // The grid's rectangle is mapped into the panel and grabbed from there, so that it is
        // drawn over the panel's own background.
        const QRect area(panel.layoutGrid()->mapTo(&panel, QPoint(0, 0)), panel.layoutGrid()->size());
        const QImage image = panel.grab(area).toImage();
        double sum = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                sum += image.pixelColor(x, y).lightnessF();
        return sum / (image.width() * image.height());
    };
    const double full = gridLightness();
    controller().preferences().masterEnabled = false;
    panel.refresh();
    EXPECT_EQ(panel.layoutGridOpacity(), MenuBarContentView::dimmedOpacity);
    const double dimmed = gridLightness();
    // Distance from the background is compared instead of plain lightness, so the check holds for
    // light and dark palettes. With a background of 0.9, going from 0.7 to 0.8 shrinks the
    // distance from 0.2 to 0.1; with a background of 0.1, so does going from 0.3 to 0.2.
    const double background = panel.palette().color(QPalette::Window).lightnessF();
    EXPECT_LT(std::abs(dimmed - background), std::abs(full - background));
}

// A menu session whose rescans wait until the test lets them end.
class PendingMenuSession final : public MenuTargetSession {
public:
    const std::optional<MenuTarget> &currentMenuTarget() const override { return target; }
    void prepareMenuTarget() override { calls << QStringLiteral("prepare"); }
    void releaseMenuTarget() override { calls << QStringLiteral("release"); }
    QCoro::Task<> refreshMenuTargetAsync() override
    {
        // Logged before the wait, so a rescan that is still pending already shows in calls.
        calls << QStringLiteral("rescan");
        // The coroutine waits on its own copy, which the test ends by resolving the member. The
        // copy also lets the test put a new completion in rescan without touching a wait already
        // under way.
        const Completion<> pending = rescan;
        co_await pending;
    }

    std::optional<MenuTarget> target;
    QStringList calls;
    Completion<> rescan;
};

// A recorder whose stop waits until the test lets it end.
class PendingStopRecorder final : public IssueDemoRecorderInterface {
public:
    bool isBusy() const override { return false; }
    bool isRecording() const override { return recording; }
    void record(const IssueDemoEvent &) override {}
    void markIssue() override {}
    std::optional<OpenFailure> revealBundle() override { return std::nullopt; }
    QCoro::Task<> stop() override
    {
        // Counted on entry, so a stop that has not ended yet is already visible to the test.
        ++stops;
        const Completion<> pending = stopped;
        co_await pending;
        // Cleared after the wait, which makes a false value proof that the stop ran to its end,
        // even when the panel that asked for it is gone.
        recording = false;
    }

    // True from the start, so the footer's quit item has a recording to stop first.
    bool recording = true;
    int stops = 0;
    Completion<> stopped;
};

// The panel over services of its own, without a controller: what it does with work still pending
// when it goes.
class MenuBarPanelLifetimeTest : public ::testing::Test {
protected:
    // The panel goes first, then both waits are ended and the scheduler drained, so that no
    // coroutine is left suspended over members about to be destroyed.
    ~MenuBarPanelLifetimeTest() override
    {
        panel.reset();
        session.rescan.resolve();
        recorder.stopped.resolve();
        scheduler.runUntilIdle();
    }

    // Builds a new panel on each call. A panel left from an earlier call is destroyed by the
    // assignment, after the new one has been constructed.
    MenuBarContentView &made()
    {
        // The callbacks allow arranging but do nothing, and refuse onboarding and placement marks,
        // so what the tests see comes from session, recorder and quits. Designated initializers
        // have to follow the order in which Services declares its fields.
        panel = std::make_unique<MenuBarContentView>(
            MenuBarContentView::Services{.preferences = preferences,
                                         .permissions = permissions,
                                         .recorder = recorder,
                                         .scheduler = scheduler,
                                         .updates = updates,
                                         .variants = variants,
                                         .menuSession = session,
                                         .lastActionDescription = lastAction,
                                         .applicationWillChange = applicationWillChange,
                                         .reduceMotion = [] { return false; },
                                         .operationalStatus = [] { return SettingsOperationalStatus::running; },
                                         .canPerformActions = [] { return true; },
                                         .canPerform = [](WindowAction) { return true; },
                                         .perform = [](WindowAction) {},
                                         .isFeatureAvailable = [](ProductFeature) { return true; },
                                         .tileableWindowCount = [] { return 0; },
                                         .canPresentOnboarding = [] { return false; },
                                         .presentOnboarding = [] {},
                                         .canMarkPlacementIssue = [] { return false; },
                                         .markPlacementIssue = [] {},
                                         .showMainWindow = [] {},
                                         .switchCopyState = [] { return AppVariantSwitchButton::State{}; }},
            keyboardLayout, [this] { ++quits; });
        return *panel;
    }

    // The order of these members matters. Later ones are built from earlier ones, as preferences
    // from defaults and notifications, and destruction runs in reverse, so the panel, declared
    // last, goes before the services it uses.
    CallLog log;
    VirtualScheduler scheduler;
    SimDesktop desktop{&scheduler};
    SimPermissions simPermissions{desktop};
    SimKeyboardLayout keyboardLayout;
    InMemoryUserDefaults defaults;
    NotificationCenter notifications;
    PreferencesStore preferences{defaults, notifications};
    PermissionService permissions{simPermissions, scheduler, notifications};
    PendingStopRecorder recorder;
    FakeUpdates updates{log};
    FakeCoordinator variants;
    PendingMenuSession session;
    Published<QString> lastAction{QStringLiteral("Ready")};
    Signal<> applicationWillChange;
    int quits = 0;
    std::unique_ptr<MenuBarContentView> panel;
};

// The panel going mid-loop closes the session, and no rescan follows, whether the loop waited
// for its next turn or for a rescan.
TEST_F(MenuBarPanelLifetimeTest, APanelThatGoesClosesTheSessionAndRescansNoMore)
{
    for (const bool duringRescan : {false, true}) {
        SCOPED_TRACE(duringRescan ? "during a rescan" : "during the wait");
        session.calls.clear();
        made().show();
        scheduler.runDue();
        QStringList expected{QStringLiteral("prepare")};
        if (duringRescan) {
            // One full interval starts the first rescan, which stays pending because
            // session.rescan has not been resolved.
            scheduler.advance(MenuBarContentView::rescanIntervalSeconds);
            expected << QStringLiteral("rescan");
        }
        ASSERT_EQ(session.calls, expected);

        panel.reset();
        expected << QStringLiteral("release");
        EXPECT_EQ(session.calls, expected);
        // Ends the rescan left pending in the second case; in the first, nothing waits on it. The
        // 5 s after it give a surviving loop time to log another call.
        session.rescan.resolve();
        scheduler.advance(5);
        EXPECT_EQ(session.calls, expected) << "nothing once the panel is gone";
        // A fresh completion, so that the next turn's rescan has something unresolved to wait on.
        session.rescan = {};
    }
}

// "Stop Recording & Quit" quits once the recording has stopped, while the panel that asked is
// still there; once it is gone the stop still ends, and nothing follows it.
TEST_F(MenuBarPanelLifetimeTest, AStopPendingWhenThePanelGoesEndsWithoutQuitting)
{
    for (const bool panelGoes : {false, true}) {
        SCOPED_TRACE(panelGoes ? "the panel goes" : "the panel stays");
        recorder.recording = true;
        recorder.stopped = {};
        quits = 0;
        // The panel need not be shown for this. With a recording running, the trigger starts the
        // stop and leaves the quit until that ends.
        made().footer()->quitItem()->trigger();
        // The count is not reset between turns, so one stop per trigger makes 1 in the first turn
        // and 2 in the second.
        EXPECT_EQ(recorder.stops, panelGoes ? 2 : 1);
        EXPECT_EQ(quits, 0) << "not before the recording has stopped";
        if (panelGoes)
            panel.reset();
        recorder.stopped.resolve();
        // Lets whatever follows the stop run before the checks; without it, zero quits could just
        // mean that the continuation had not had its turn.
        scheduler.runUntilIdle();
        EXPECT_FALSE(recorder.recording);
        EXPECT_EQ(quits, panelGoes ? 0 : 1);
    }
}

} // namespace
