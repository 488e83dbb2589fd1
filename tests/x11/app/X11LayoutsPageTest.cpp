/*
 * Follows one shortcut from the keyboard-only way of recording it to its effect on another
 * client's window. Return on a catalog tile moves focus to the recorder, a second Return starts
 * it, and the typed chord ends up in the controller's preferences. The same chord is then typed
 * with an xterm active and must move that window to the right half. Recording and hot keys share
 * the keyboard, so the test waits for each handover before it types again.
 */
#include "x11/app/X11AppWindowFixture.h"

#include "App/SettingsSectionContent.h"
#include "Features/Layouts/Settings/CatalogTile.h"
#include "Features/Layouts/Settings/LayoutsSettingsView.h"
#include "Features/Layouts/Settings/SelectionDetail.h"
#include "Platform/X11/X11LocalKeyMonitor.h"

#include <QApplication>
#include <QGuiApplication>
#include <QVBoxLayout>

#include <xcb/xcb.h>

using namespace Vorazar;

namespace {

constexpr xcb_keysym_t layoutsControlSym = 0xffe3;
constexpr xcb_keysym_t layoutsAltSym = 0xffe9;
constexpr xcb_keysym_t layoutsReturnSym = 0xff0d;
constexpr xcb_keysym_t layoutsLSym = 0x6c;
// The typed Alt key is recorded as the option flag, so this is the set expected for Control+Alt+L.
constexpr std::uint64_t layoutsControlAlt = ModifierFlag::control | ModifierFlag::option;

class X11LayoutsPageTest : public X11AppWindowFixture {
protected:
    // The xterm is a separate client, so closing the window does not end it. It is killed only if
    // it started, and a failed kill is ignored so the fixture's teardown still runs.
    void TearDown() override
    {
        window.reset();
        if (term)
            (void)desktop().killClient(*term);
        X11AppWindowFixture::TearDown();
    }

    std::unique_ptr<QWidget> window;
    // Owned by the window through its layout, so it dangles after window.reset().
    LayoutsSettingsView *page = nullptr;
    std::optional<X11TestClient> term;
};

TEST_F(X11LayoutsPageTest, ReturnOnATileFocusesTheRecorderWhoseBindingThenPlacesTheXterm)
{
    controller->preferences().windowAnimationsEnabled = false;
    auto started = desktop().startXterm({QStringLiteral("-geometry"), QStringLiteral("40x10+60+300")});
    ASSERT_TRUE(started) << started.error().toStdString();
    term = *started;
    controller->hotKeys().start();

    const SettingsEnvironment environment{InterfaceTypography(QApplication::font()), {}};
    window = std::make_unique<QWidget>();
    auto *column = new QVBoxLayout(window.get());
    column->setContentsMargins(0, 0, 0, 0);
    QWidget *content = makeSettingsSectionContent(SettingsSection::layouts, *controller, environment);
    page = qobject_cast<LayoutsSettingsView *>(content);
    ASSERT_NE(page, nullptr);
    column->addWidget(content);
    window->setGeometry(520, 60, 760, 640);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(runUntil(
        [&] { return window->isActiveWindow() && QGuiApplication::applicationState() == Qt::ApplicationActive; }));

    CatalogTile *rightHalf = page->tile(WindowAction::rightHalf);
    rightHalf->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(runUntil([&] { return rightHalf->hasFocus(); }));
    typeChord({layoutsReturnSym});
    ASSERT_TRUE(runUntil([&] {
        return page->compactInspector() && page->compactInspector()->action() == WindowAction::rightHalf
            && page->compactInspector()->recorder().recordButton()->hasFocus();
    }));

    // Return starts the recorder, Control+Alt+L records.
    typeChord({layoutsReturnSym});
    ShortcutCaptureButton &recorder = page->compactInspector()->recorder();
    ASSERT_TRUE(runUntil([&] { return recorder.coordinator().isRecording.value(); }));
    auto *local = static_cast<X11LocalKeyMonitor *>(controller->shortcutCaptureEnvironment().localKeys);
    // The recording flag alone does not show that the keyboard is held; a chord typed before that
    // could go elsewhere and not be recorded.
    ASSERT_TRUE(runUntil([&] { return local->holdsKeyboard(); }));
    typeChord({layoutsControlSym, layoutsAltSym, layoutsLSym});
    ASSERT_TRUE(runUntil([&] { return !recorder.coordinator().isRecording.value(); }));
    // The definition holds 37 for L, not the keysym 0x6c typed above.
    EXPECT_EQ(ShortcutTarget::window(WindowAction::rightHalf).shortcut(controller->preferences()),
              (ShortcutDefinition{37, layoutsControlAlt}));
    ASSERT_TRUE(runUntil([&] { return !controller->isCapturingShortcut.value(); })) << "the hot keys resume";

    // Control+Alt+L on the xterm puts it on the right half.
    const Rect termFrame = outerFrame(term->window);
    click(QPoint(int(termFrame.midX()), int(termFrame.midY())));
    // The hot key must find the xterm active; before this wait ends, the settings window could
    // still be the active one.
    ASSERT_TRUE(desktop().waitUntil([&] { return activeWindow() == term->window; }));
    const auto monitors = desktop().monitors();
    ASSERT_FALSE(monitors.isEmpty());
    const Rect target = layoutFrame(WindowAction::rightHalf, monitors[0].minX());
    typeChord({layoutsControlSym, layoutsAltSym, layoutsLSym});
    // An xterm takes whole character cells: its frame starts at the target and falls short of it
    // by less than one cell.
    EXPECT_TRUE(runUntil([&] {
        // For a target of 800 by 600, widths above 780 up to 800 and heights above 570 up to 600
        // pass; a frame larger than the target fails.
        const Rect frame = outerFrame(term->window);
        return frame.origin == target.origin && frame.width() <= target.width() && frame.height() <= target.height()
            && frame.width() > target.width() - 20 && frame.height() > target.height() - 30;
    })) << toString(outerFrame(term->window)).toStdString()
        << " vs " << toString(target).toStdString();
}

} // namespace
