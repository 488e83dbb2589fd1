/*
 * Drives the appearance settings page against in-memory preferences, simulated permissions and a
 * reduce-motion flag, and checks which controls are enabled and which notes are shown. A test sets
 * the inputs, calls open() to build the page, and reads the widgets. Changes made while the page
 * is open reach the widgets through settle(), which drains pending work and then sends the host's
 * change signal. Edits made through the widgets are checked in the preferences store as well as on
 * screen.
 */
#include "Features/Animations/Views/AppearanceSettingsView.h"
#include "Features/Settings/SettingsSearchCatalog.h"
#include "Features/Settings/Views/SettingsAnchors.h"
#include "Features/Settings/Views/SettingsChoicePicker.h"
#include "Features/Settings/Views/SettingsPageHost.h"
#include "Features/Settings/Views/SettingsRows.h"
#include "Features/Settings/Views/TuningSlider.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimPermissions.h"
#include "Preferences/PermissionService.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/NotificationCenter.h"
#include "Shared/VirtualScheduler.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

using namespace Vorazar;

namespace {

// A host that announces a change when the test settles, as the application does a turn after
// any change of its own or of the preferences.
class AppearanceTestHost : public SettingsPageHost {
public:
    // The page gets this signal through settingsPageHostChanged(); the fixture sends it by hand in
    // settle().
    Signal<> changed;

    SettingsOperationalStatus operationalStatus() const override { return SettingsOperationalStatus::running; }
    bool isFeatureAvailable(ProductFeature) const override { return true; }
    bool capturesShortcut() const override { return false; }
    void setShortcutCaptureActive(bool) override {}
    void presentConfiguration(PracticeConfigurationFeature) override {}
    Signal<> &settingsPageHostChanged() override { return changed; }
};

// The page over a store of its own, the simulated desktop's permissions and a reduce-motion
// reading the test sets.
class AppearanceSettingsViewTest : public testing::Test {
protected:
    AppearanceSettingsView &open()
    {
        // The reduce-motion reading is passed as a callback, so the page sees the fixture's
        // current flag rather than a copy taken here. On a repeated call the new page is built
        // before the assignment destroys the old one, so both briefly exist over the same
        // services.
        page = std::make_unique<AppearanceSettingsView>(
            AppearanceSettingsView::Services{host, preferences, permissions, [this] { return reduceMotion; }},
            environment);
        return *page;
    }

    void settle()
    {
        // Scheduler work can post Qt events and Qt events can schedule work, so one pass over the
        // two queues may leave something behind. Three rounds let such chains run out before the
        // host announces its change.
        for (int i = 0; i < 3; ++i) {
            scheduler.runUntilIdle();
            QCoreApplication::processEvents();
        }
        host.changed.send();
        QCoreApplication::processEvents();
    }

    // isVisible() would be false for a child as long as its window is not on screen. isHidden()
    // tells whether the widget itself was hidden, which is what the page decides.
    static bool shown(const QWidget &widget) { return !widget.isHidden(); }

    ~AppearanceSettingsViewTest() override
    {
        // The page goes first and its remaining events are processed while the scheduler, stores
        // and host it was given are still alive.
        page.reset();
        QCoreApplication::processEvents();
    }

    // Declaration order matters from here on: later members take references to earlier ones, and
    // destruction runs in reverse, so the scheduler and stores outlive what is built on them.
    VirtualScheduler scheduler;
    NotificationCenter notifications;
    InMemoryUserDefaults defaults;
    PreferencesStore preferences{defaults, notifications};
    SimDesktop desktop{&scheduler};
    SimPermissions simPermissions{desktop};
    PermissionService permissions{simPermissions, scheduler, notifications};
    AppearanceTestHost host;
    bool reduceMotion = false;
    const SettingsEnvironment environment{InterfaceTypography(QApplication::font()), {}};
    std::unique_ptr<AppearanceSettingsView> page;
};

TEST_F(AppearanceSettingsViewTest, ControlsAndNotesFollowMotionReduceMotionAndScreenRecording)
{
    struct Case {
        const char *name;
        bool animated;
        bool reduceMotion;
        bool screenRecording;
        bool sliderEnabled;
        const char *note; // under the slider; empty: none
        bool warning;
        bool fallbackEnabled;
    };
    // Reduce motion takes precedence over the missing permission: the second row lacks screen
    // recording too, yet shows the note and no warning. The fallback picker depends on the motion
    // choice alone.
    const Case cases[] = {
        {"instant", false, false, false, false, "Choose Animated to adjust the animation length.", false, false},
        {"animated with reduce motion", true, true, false, false,
         "Animation length is unavailable while reduce motion is on in the desktop's settings.", false, true},
        {"animated without screen recording", true, false, false, true, "", true, true},
        {"animated with everything", true, false, true, true, "", false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        reduceMotion = c.reduceMotion;
        simPermissions.setScreenCaptureAllowed(c.screenRecording);
        // Changing the simulated desktop is not enough; the service has to be refreshed before the
        // page is built, as this test reads the widgets without settling.
        permissions.refresh();
        preferences.windowAnimationsEnabled = c.animated;
        open();
        EXPECT_EQ(page->durationSlider().isEnabled(), c.sliderEnabled);
        // Tests the first character, so an empty string means that the note must be hidden.
        EXPECT_EQ(shown(page->durationNote()), *c.note != 0);
        EXPECT_EQ(page->durationNote().text(), QLatin1String(c.note));
        EXPECT_EQ(shown(page->screenRecordingWarning()), c.warning);
        EXPECT_EQ(page->fallbackPicker().isEnabled(), c.fallbackEnabled);
        EXPECT_EQ(shown(page->fallbackNote()), !c.animated);
    }
}

TEST_F(AppearanceSettingsViewTest, EverySearchEntryFindsItsAnchorOnThePage)
{
    open();
    // Counts the matching entries, since a catalog with no appearance section would otherwise let
    // the loop pass without checking anything.
    int found = 0;
    for (const auto &entry : SettingsSearchCatalog::all({})) {
        if (entry.section != SettingsSection::appearance)
            continue;
        SCOPED_TRACE(entry.anchor.toStdString());
        EXPECT_TRUE(page->anchors().anchor(entry.anchor));
        ++found;
    }
    EXPECT_GT(found, 0);
}

TEST_F(AppearanceSettingsViewTest, GrantingScreenRecordingWhileShownRemovesTheWarning)
{
    simPermissions.setScreenCaptureAllowed(false);
    permissions.refresh();
    open();
    EXPECT_TRUE(shown(page->screenRecordingWarning()));
    simPermissions.setScreenCaptureAllowed(true);
    permissions.refresh();
    settle();
    EXPECT_FALSE(shown(page->screenRecordingWarning()));

    preferences.windowAnimationsEnabled = false; // from anywhere, e.g. the restore menu
    settle();
    EXPECT_FALSE(page->durationSlider().isEnabled());
    EXPECT_TRUE(shown(page->fallbackNote()));
}

TEST_F(AppearanceSettingsViewTest, TheSliderKeepsToItsRangeAndShowsTwoDecimals)
{
    open();
    TuningSlider &slider = page->durationSlider();
    EXPECT_EQ(slider.header().value(), QStringLiteral("0.18 s"));
    // QSlider clamps a position outside its range, so going 10 past either end must land on the
    // end values, 0.08 and 0.35.
    slider.slider().setValue(slider.slider().minimum() - 10);
    EXPECT_DOUBLE_EQ(slider.displayedValue(), 0.08);
    slider.slider().setValue(slider.slider().maximum() + 10);
    EXPECT_DOUBLE_EQ(slider.displayedValue(), 0.35);
    EXPECT_EQ(slider.header().value(), QStringLiteral("0.35 s"));
    // Stored as shown, not as a long fraction of the position.
    slider.slider().setValue(slider.slider().maximum() * 7 / 10);
    EXPECT_EQ(slider.header().value(), QStringLiteral("0.27 s"));
    // The comparison is exact, so the stored number must be the double nearest to 0.27. Seven
    // tenths of the way from 0.08 to 0.35 is 0.269, which would fail here if it were stored
    // unrounded.
    EXPECT_EQ(preferences.windowAnimationDuration.value(), 0.27);
}

TEST_F(AppearanceSettingsViewTest, ResetIsEnabledOnlyAwayFromTheDefaultAndBringsAnimatedBack)
{
    open();
    SettingsChoicePicker &motion = page->motionPicker();
    // Both pointers are dereferenced below, so a missing button has to end the test here.
    ASSERT_TRUE(motion.resetButton() && page->fallbackPicker().resetButton());
    EXPECT_FALSE(motion.resetButton()->isEnabled());
    EXPECT_FALSE(page->fallbackPicker().resetButton()->isEnabled());
    motion.select(0); // Instant
    // The choice is written to the store at once; only the state of the reset button is read after
    // settling.
    EXPECT_FALSE(preferences.windowAnimationsEnabled.value());
    settle();
    EXPECT_TRUE(motion.resetButton()->isEnabled());
    // click() does nothing on a disabled button, so this step relies on the enabled state checked
    // just before.
    motion.resetButton()->click();
    EXPECT_TRUE(preferences.windowAnimationsEnabled.value());
    settle();
    EXPECT_TRUE(motion.isSelected(1));
    EXPECT_FALSE(motion.resetButton()->isEnabled());
}

} // namespace
