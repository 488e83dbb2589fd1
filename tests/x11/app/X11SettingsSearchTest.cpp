/*
 * Drives the settings search with real key and pointer input on an X11 desktop and follows one
 * setting through to a window placement. Typing a query and Return opens the layouts page,
 * dragging its spacing slider changes the snap gap in the controller's preferences, and a hot key
 * then places an xterm with that gap. Input is injected through the server and arrives
 * asynchronously, so each stage waits for its visible effect before the next one starts. The
 * controller, its preferences and the desktop are shared by all of these stages.
 */
#include "x11/app/X11AppWindowFixture.h"

#include "Features/Layouts/Settings/LayoutsSettingsView.h"
#include "Features/Settings/Root/SettingsRootView.h"
#include "App/SettingsSectionContent.h"
#include "App/SettingsWindow.h"
#include "Features/Settings/Views/SettingsSearchField.h"
#include "Features/Settings/Views/TuningSlider.h"
#include "Features/Settings/Views/WindowSpacingSettings.h"

#include <QApplication>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>

#include <cstdlib>
#include <vector>

using namespace Vorazar;

namespace {

class X11SettingsSearchTest : public X11AppWindowFixture {
protected:
    void SetUp() override
    {
        withOverlayWindows = true; // as the application runs
        X11AppWindowFixture::SetUp();
    }

    // The first keycode that produces `keysym` without modifiers.
    xcb_keycode_t keycodeOf(xcb_keysym_t keysym)
    {
        // Reads the server's whole keyboard table and compares only the first keysym of each
        // keycode, the one without modifiers. Without a reply or a match the result is 0, which is
        // no valid X keycode.
        xcb_connection_t *c = x().xcb();
        const xcb_setup_t *setup = xcb_get_setup(c);
        // Both ends are included: keycodes 8 to 255 make 248.
        const int count = setup->max_keycode - setup->min_keycode + 1;
        auto mapping =
            x().reply(xcb_get_keyboard_mapping(c, setup->min_keycode, count), xcb_get_keyboard_mapping_reply);
        if (!mapping)
            return 0;
        const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(mapping->get());
        // The table is flat, with this many keysyms for each keycode: at 7 per code, the third
        // keycode's entries start at index 14.
        const int perCode = (*mapping)->keysyms_per_keycode;
        for (int i = 0; i < count; ++i) {
            if (syms[i * perCode] == keysym)
                return xcb_keycode_t(setup->min_keycode + i);
        }
        return 0;
    }

    // Drags the slider's handle from `from` to `to`, waiting on the slider at each stage: pressed,
    // moved, released.
    void dragSlider(QSlider &slider, QPoint from, QPoint to)
    {
        xcb_connection_t *c = x().xcb();
        // Taken before the press, so that the wait after the motion can tell that the handle has
        // moved.
        const int start = slider.sliderPosition();
        // Detail 0 makes the motion absolute, in root pixels; the button press that follows takes
        // effect where the pointer then is.
        xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, x().root(), from.x(), from.y(), 0);
        xcb_test_fake_input(c, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
        x().flush();
        // The button goes up however the drag ends: the desktop is shared with the next test.
        const auto releaseButton = [&] {
            xcb_test_fake_input(c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
            x().flush();
        };
        auto releasedAnyway = qScopeGuard(releaseButton);
        ASSERT_TRUE(runUntil([&] { return slider.isSliderDown(); })) << "the press reaches the handle";
        for (int step = 1; step <= 8; ++step) {
            // Multiplying before dividing makes the last step land on `to`: for an 80 pixel drag
            // the offsets are 10, 20 and so on up to 80.
            const QPoint point = from + (to - from) * step / 8;
            xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, x().root(), point.x(), point.y(), 0);
        }
        x().flush();
        ASSERT_TRUE(runUntil([&] { return slider.sliderPosition() != start; })) << "the handle follows the pointer";
        // Dismissed first, so that the button is not released a second time on return; the wait
        // below needs the release to have been sent.
        releasedAnyway.dismiss();
        releaseButton();
        ASSERT_TRUE(runUntil([&] { return !slider.isSliderDown(); }));
    }

    // Finds the handle by asking the style, with an option filled in by hand because QSlider's own
    // initStyleOption is protected. The result is in global coordinates, which dragSlider uses as
    // root pixels.
    static QPoint handleCentre(const QSlider &slider)
    {
        QStyleOptionSlider option;
        option.initFrom(&slider);
        option.orientation = slider.orientation();
        option.minimum = slider.minimum();
        option.maximum = slider.maximum();
        option.sliderPosition = slider.sliderPosition();
        option.sliderValue = slider.value();
        option.singleStep = slider.singleStep();
        option.pageStep = slider.pageStep();
        option.upsideDown = slider.invertedAppearance();
        const QRect handle =
            slider.style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, &slider);
        return slider.mapToGlobal(handle.center());
    }
};

// The xterm is opened first and stays in the background until the gap has been changed; it is the
// window the final hot key places.
TEST_F(X11SettingsSearchTest, TypingGapAndReturnReachesTheSliderWhoseGapTheNextPlacementUses)
{
    const QList<Rect> monitors = desktop().monitors();
    ASSERT_FALSE(monitors.isEmpty());
    auto term = desktop().startXterm({QStringLiteral("-geometry"), QStringLiteral("60x15+300+300")});
    ASSERT_TRUE(term) << term.error().toStdString();

    SettingsWindow window(QStringLiteral("Vorazar"));
    auto *root = new SettingsRootView(settingsRootServices(*controller, false), false);
    window.setContent(root);
    // Has to be set before start: the test never shows the window itself, it waits for the
    // controller to do so through this opener.
    controller->mainWindowOpener = [&window] {
        window.show();
        window.raise();
        window.activateWindow();
    };
    controller->start(true); // as --open-settings
    ASSERT_TRUE(runUntil([&] { return window.isVisible() && window.isActiveWindow(); }))
        << desktop().describeWindows().toStdString();
    // The overlays' offscreen content (the Snap Island's tiles) never becomes a window of its own.
    for (const QWidget *widget : QApplication::topLevelWidgets())
        EXPECT_TRUE(widget == &window || !widget->isVisible() || widget->windowType() != Qt::Window)
            << widget->metaObject()->className() << " " << widget->width() << "x" << widget->height();
    // Super+F's request focuses the field; here a click does, as a user would.
    ASSERT_TRUE(clickWidget(root->searchField().lineEdit()));
    ASSERT_TRUE(runUntil([&] { return root->searchField().lineEdit().hasFocus() && serverAgrees(window); }));

    // Keysyms of Latin letters equal their character codes: g, a, p.
    for (const xcb_keysym_t key : {xcb_keysym_t(0x67), xcb_keysym_t(0x61), xcb_keysym_t(0x70)})
        typeChord({key});
    ASSERT_TRUE(runUntil([&] { return root->searchField().text() == QStringLiteral("gap"); }))
        << root->searchField().text().toStdString();
    typeChord({0xff0d}); // Return
    ASSERT_TRUE(runUntil([&] { return !root->isSearching(); }));

    // The cast is also a check: it gives null if Return led to a page of another type.
    auto *page = qobject_cast<LayoutsSettingsView *>(root->content());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->section(), SettingsSection::layouts);
    QSlider &slider = page->windowSpacing().slider().slider();
    // The page may still be scrolling or laying itself out. The drag needs the whole slider inside
    // the window and nothing else lying over its handle.
    ASSERT_TRUE(runUntil([&] {
        const QRect onScreen(slider.mapToGlobal(QPoint(0, 0)), slider.size());
        return slider.isVisible() && QRect(window.mapToGlobal(QPoint(0, 0)), window.size()).contains(onScreen)
            && QApplication::widgetAt(handleCentre(slider)) == &slider && serverAgrees(window);
    })) << "the slider is on screen";

    const double before = controller->preferences().snapGap.value();
    const QPoint handle = handleCentre(slider);
    // A quarter of the slider's width to the right, so 50 pixels on a slider 200 wide.
    dragSlider(slider, handle, handle + QPoint(slider.width() / 4, 0));
    // An ASSERT in a helper returns from the helper only, so the test has to look for its failure
    // itself.
    ASSERT_FALSE(HasFatalFailure());
    // The change has to exceed 2, the tolerance of the placement check below; otherwise a window
    // placed with the old gap could pass.
    ASSERT_TRUE(runUntil([&] { return controller->preferences().snapGap.value() > before + 2; }))
        << controller->preferences().snapGap.value();
    const double gap = controller->preferences().snapGap.value();

    // The hot key acts on the active window, so the xterm is clicked and has to be active before
    // the chord is typed.
    click(QPoint(int(outerFrame(term->window).midX()), int(outerFrame(term->window).minY()) + 40));
    ASSERT_TRUE(runUntil([&] { return activeWindow() == term->window; }));
    typeChord({0xffe3, 0xffe9, 0xff51}); // Control, Alt (Option), Left
    EXPECT_TRUE(runUntil([&] {
        const Rect frame = outerFrame(term->window);
        // With a 1920 pixel monitor at 0 and a gap of 20, the left edge has to lie within 18 to 22
        // and the width has to exceed 960 - 40 - 16 = 904.
        return std::abs(frame.minX() - (monitors[0].minX() + gap)) <= 2
            && frame.width() > monitors[0].width() / 2 - 2 * gap - 16;
    })) << "gap "
        << gap << ": " << desktop().describeWindows().toStdString();

    // Stopped while the window that the opener refers to still exists.
    controller->stop();
    ASSERT_TRUE(desktop().killClient(*term));
}

} // namespace
