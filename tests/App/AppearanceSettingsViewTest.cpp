/*
 * Builds the appearance settings page on the simulated platform and checks its controls, notes and
 * warning against the stored preferences, the reduce-motion reading and the screen-recording
 * permission. A test sets that state through the simulators and the controller, then calls open(),
 * which builds a new page from it. Changes made while a page exists are checked after settle(),
 * which runs the virtual scheduler and the Qt event queue.
 */
#include "AppControllerFixture.h"

#include "Features/Animations/Views/AppearanceSettingsView.h"
#include "Features/Settings/SettingsSearchCatalog.h"
#include "Features/Settings/Views/SettingsAnchors.h"
#include "Features/Settings/Views/SettingsChoicePicker.h"
#include "Features/Settings/Views/SettingsRows.h"
#include "Features/Settings/Views/TuningSlider.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

using namespace Vorazar;
using namespace Vorazar::Testing;

namespace {

class AppearanceSettingsViewTest : public AppControllerFixture {
protected:
    AppearanceSettingsView &open()
    {
        // The callback keeps this pointer, so the page must not outlive the controller it was
        // reached through.
        WindowManagerService *windows = &controller().windowManager();
        page = std::make_unique<AppearanceSettingsView>(
            AppearanceSettingsView::Services{controller(), controller().preferences(), controller().permissions(),
                                             [windows] { return windows->interactionBackend().reduceMotion(); }},
            environment);
        return *page;
    }

    void settle()
    {
        // Three rounds, because a scheduled task can post Qt events and handling those can
        // schedule further tasks; a single round could stop halfway.
        for (int i = 0; i < 3; ++i) {
            scheduler.runUntilIdle();
            QCoreApplication::processEvents();
        }
    }

    // isHidden() rather than isVisible(): open() never shows the page, and a child of an unshown
    // parent is not visible whatever its own state.
    static bool shown(const QWidget &widget) { return !widget.isHidden(); }

    ~AppearanceSettingsViewTest() override
    {
        // Runs before the base fixture's destructor, so the remaining events are handled with the
        // page gone and the controller's surroundings still intact.
        page.reset();
        QCoreApplication::processEvents();
    }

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
    // The warning needs Animated, no reduce motion and no screen recording together. The second
    // case lacks the permission too, yet shows no warning, because reduce motion already rules the
    // animation out.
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
        // The service has to read the simulator again before open(), or the page would be built on
        // the previous case's permission.
        controller().permissions().refresh();
        controller().preferences().windowAnimationsEnabled = c.animated;
        open();
        EXPECT_EQ(page->durationSlider().isEnabled(), c.sliderEnabled);
        // The first character of an empty string is its terminator, so an empty note means that
        // the label must be hidden.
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
    int found = 0;
    for (const auto &entry : SettingsSearchCatalog::all({})) {
        if (entry.section != SettingsSection::appearance)
            continue;
        SCOPED_TRACE(entry.anchor.toStdString());
        EXPECT_TRUE(page->anchors().anchor(entry.anchor));
        ++found;
    }
    // Without a count, a catalog with no appearance entries would skip the whole loop and still
    // pass.
    EXPECT_GT(found, 0);
}

TEST_F(AppearanceSettingsViewTest, GrantingScreenRecordingWhileShownRemovesTheWarning)
{
    simPermissions.setScreenCaptureAllowed(false);
    controller().permissions().refresh();
    open();
    EXPECT_TRUE(shown(page->screenRecordingWarning()));
    simPermissions.setScreenCaptureAllowed(true);
    controller().permissions().refresh();
    settle();
    EXPECT_FALSE(shown(page->screenRecordingWarning()));

    controller().preferences().windowAnimationsEnabled = false; // from anywhere, e.g. the restore menu
    settle();
    EXPECT_FALSE(page->durationSlider().isEnabled());
    EXPECT_TRUE(shown(page->fallbackNote()));
}

TEST_F(AppearanceSettingsViewTest, TheSliderKeepsToItsRangeAndShowsTwoDecimals)
{
    open();
    TuningSlider &slider = page->durationSlider();
    EXPECT_EQ(slider.header().value(), QStringLiteral("0.18 s"));
    // QSlider clamps setValue() to its range: ten steps below the minimum lands on 0.08, ten above
    // the maximum on 0.35.
    slider.slider().setValue(slider.slider().minimum() - 10);
    EXPECT_DOUBLE_EQ(slider.displayedValue(), 0.08);
    slider.slider().setValue(slider.slider().maximum() + 10);
    EXPECT_DOUBLE_EQ(slider.displayedValue(), 0.35);
    EXPECT_EQ(slider.header().value(), QStringLiteral("0.35 s"));
}

TEST_F(AppearanceSettingsViewTest, ResetIsEnabledOnlyAwayFromTheDefaultAndBringsAnimatedBack)
{
    open();
    SettingsChoicePicker &motion = page->motionPicker();
    ASSERT_TRUE(motion.resetButton() && page->fallbackPicker().resetButton());
    EXPECT_FALSE(motion.resetButton()->isEnabled());
    EXPECT_FALSE(page->fallbackPicker().resetButton()->isEnabled());
    motion.select(0); // Instant
    EXPECT_FALSE(controller().preferences().windowAnimationsEnabled.value());
    // The preference has changed at once, but the reset button is read after the change has had
    // time to reach the page.
    settle();
    EXPECT_TRUE(motion.resetButton()->isEnabled());
    motion.resetButton()->click();
    EXPECT_TRUE(controller().preferences().windowAnimationsEnabled.value());
    settle();
    // Index 1 is Animated, the counterpart of the Instant choice selected above.
    EXPECT_TRUE(motion.isSelected(1));
    EXPECT_FALSE(motion.resetButton()->isEnabled());
}

} // namespace
