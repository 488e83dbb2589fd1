/*
 * Runs the shortcuts page on an X11 desktop against real grabs and a real xterm. openPage builds a
 * system shortcut monitor, then the services on it, then the page on those, and waits for the
 * first probe; record then types a chord into one row's capture button. The test checks the
 * written binding, uses it to place the xterm, and then records a combination another client
 * holds, to see it noted and counted. Hot keys are suspended during a capture, so the chord that
 * places the xterm waits for them to resume.
 */
#include "x11/app/X11AppWindowFixture.h"

#include "Shared/ApplicationNotifications.h"
#include "Features/Shortcuts/Settings/ShortcutsSettingsView.h"
#include "Features/Shortcuts/SystemShortcutCatalog.h"
#include "Features/Shortcuts/SystemShortcutMonitor.h"
#include "Features/Shortcuts/Views/ShortcutCaptureButton.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11LocalKeyMonitor.h"
#include "Shared/AppIdentity.h"

#include <QApplication>
#include <QLabel>

#include <xcb/xcb.h>

using namespace Vorazar;

namespace {

constexpr xcb_keysym_t pageControlSym = 0xffe3;
constexpr xcb_keysym_t pageAltSym = 0xffe9;
constexpr xcb_keysym_t pageHSym = 0x68;
constexpr xcb_keysym_t pageTSym = 0x74;
constexpr std::uint64_t pageControlAlt = ModifierFlag::control | ModifierFlag::option;

// The Shortcuts page on the desktop with the application's services: the system's shortcuts are
// the X server's grabs of other clients, probed again when the page shows.
class X11ShortcutsPageTest : public X11AppWindowFixture {
protected:
    void TearDown() override
    {
        // The reverse of openPage: the page uses the services and these use the monitor, so each
        // goes before what it stands on, and all go before the base class tears down the
        // controller and platform.
        page.reset();
        services.reset();
        monitor.reset();
        helper.reset();
        if (term)
            (void)desktop().killClient(*term);
        X11AppWindowFixture::TearDown();
    }

    // Needs a check of HasFatalFailure after the call, since its ASSERTs return from here only.
    void openPage()
    {
        ShortcutCaptureEnvironment capture = controller->shortcutCaptureEnvironment();
        Platform::SymbolicHotKeys *hotKeys = &platform->symbolicHotKeys();
        const Platform::KeyboardLayout *layout = &platform->keyboardLayout();
        // Besides its loader, the monitor is given the notification for becoming active, which
        // lets it probe again when the user comes back to the application.
        monitor = std::make_unique<SystemShortcutMonitor>(
            scheduler, notifications, QStringList{ApplicationNotifications::didBecomeActive},
            SystemShortcutMonitor::defaultDelaySeconds, [hotKeys, layout] {
                // Runs long after openPage has returned, so the pointers are captured by value;
                // references to these locals would dangle.
                return SystemShortcutCatalog::load(*hotKeys, {layout, QStringList{}, QStringLiteral("Vorazar")});
            });
        ApplicationPlatform *machine = platform.get();
        services = std::make_unique<SettingsPageServices>(SettingsPageServices{
            {*controller, controller->shortcutCaptureRegistry(), capture, scheduler, notifications,
             ApplicationNotifications::didResignActive, std::nullopt},
            *monitor,
            nullptr,
            hotKeys,
            [machine] {
                return RivalAppInventory::snapshots(machine->rivalApps(), AppIdentity::bundleIdentifierString());
            },
            ApplicationNotifications::didBecomeActive});
        page =
            std::make_unique<ShortcutsSettingsView>(*controller, controller->preferences(), *services,
                                                    SettingsEnvironment{InterfaceTypography(QApplication::font()), {}});
        page->setGeometry(700, 60, 900, 760);
        page->show();
        page->activateWindow();
        ASSERT_TRUE(runUntil(
            [&] { return page->isActiveWindow() && QGuiApplication::applicationState() == Qt::ApplicationActive; }));
        ASSERT_TRUE(runUntil([&] { return monitor->shortcuts.value().has_value(); })) << "the probe ran";
    }

    // Records a chord for the row of `title` and waits until the binding is written.
    void record(const QString &title, std::initializer_list<xcb_keysym_t> chord)
    {
        // Rows are found by their displayed title; a wrong title gives null and fails here.
        ShortcutCaptureButton *recorder = page->recorder(title);
        ASSERT_NE(recorder, nullptr);
        recorder->toggleRecording();
        ASSERT_TRUE(recorder->coordinator().isRecording.value());
        auto *local = static_cast<X11LocalKeyMonitor *>(controller->shortcutCaptureEnvironment().localKeys);
        // Typing has to wait for this: until the keyboard is held, the chord could trigger a hot
        // key or another client's grab.
        ASSERT_TRUE(runUntil([&] { return local->holdsKeyboard(); }));
        typeChord(chord);
        ASSERT_TRUE(runUntil([&] { return !recorder->coordinator().isRecording.value(); }));
    }

    // Gives the text only while the label is shown, so a missing label and a hidden one with old
    // text both count as no note.
    QString note(const QString &title) const
    {
        QLabel *label = page->rowNote(title);
        return label && !label->isHidden() ? label->text() : QString();
    }

    // Declared in the order they are built, so that even without TearDown the page would go before
    // the services and these before the monitor.
    std::unique_ptr<SystemShortcutMonitor> monitor;
    std::unique_ptr<SettingsPageServices> services;
    std::unique_ptr<ShortcutsSettingsView> page;
    std::optional<X11TestClient> term;
    std::unique_ptr<X11Connection> helper;
};

// Covers a free combination from recording to placement first, then one that is taken, with the
// same page and xterm.
TEST_F(X11ShortcutsPageTest, ARecordedCombinationPlacesTheXtermAndAHeldOneIsNoted)
{
    auto started = desktop().startXterm({QStringLiteral("-geometry"), QStringLiteral("40x10+60+300")});
    ASSERT_TRUE(started) << started.error().toStdString();
    term = *started;

    // Another client holds Control+Alt+T, as many desktops bind it to a terminal.
    auto opened = X11Connection::connect(desktop().displayName());
    ASSERT_TRUE(opened);
    helper = std::move(*opened);
    // Set up before the page opens, so that its first probe can already find the grab.
    auto grab =
        xcb_request_check(helper->xcb(),
                          xcb_grab_key_checked(helper->xcb(), 1, helper->root(), XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1,
                                               keycodeOf(pageTSym), XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    ASSERT_EQ(grab, nullptr);
    helper->flush();

    controller->hotKeys().start();
    openPage();
    if (HasFatalFailure())
        return;
    // The grab exists by now, yet the count is 0: a held combination counts only once a row of the
    // page uses it, as Center Third does below.
    EXPECT_EQ(page->checksTitle(), QStringLiteral("Shortcut checks: 0 system layout matches \u00B7 0 apps to review"));

    record(QStringLiteral("Left Half"), {pageControlSym, pageAltSym, pageHSym});
    if (HasFatalFailure())
        return;
    EXPECT_EQ(controller->preferences().shortcuts.value().at(WindowAction::leftHalf),
              (ShortcutDefinition{4, pageControlAlt}));

    // On the xterm the new combination places it in the left half.
    const Rect termFrame = outerFrame(term->window);
    // The click takes the focus from the page, as the hot key places the window that is active.
    click(QPoint(int(termFrame.midX()), int(termFrame.midY())));
    ASSERT_TRUE(desktop().waitUntil([&] { return activeWindow() == term->window; }));
    ASSERT_TRUE(runUntil([&] { return !controller->isCapturingShortcut.value(); })) << "the hot keys resume";
    const Rect half = layoutFrame(WindowAction::leftHalf, 0);
    typeChord({pageControlSym, pageAltSym, pageHSym});
    // Only the origin is compared: an xterm sizes itself in whole character cells, so it need not
    // fill the half exactly.
    ASSERT_TRUE(runUntil([&] { return outerFrame(term->window).origin == half.origin; }))
        << toString(outerFrame(term->window)).toStdString() << " half " << toString(half).toStdString();

    // The held combination, recorded for Center Third, is noted there and counted in the checks.
    page->activateWindow();
    // Recording starts from the active page, and the xterm was active until now.
    ASSERT_TRUE(runUntil([&] { return page->isActiveWindow(); }));
    record(QStringLiteral("Center Third"), {pageControlSym, pageAltSym, pageTSym});
    if (HasFatalFailure())
        return;
    // Being held elsewhere does not stop the recording: the binding is written, and the page only
    // adds a note.
    EXPECT_EQ(controller->preferences().shortcuts.value().at(WindowAction::centerThird),
              (ShortcutDefinition{17, pageControlAlt}));
    // The note may come after the binding is written, hence the wait.
    EXPECT_TRUE(runUntil([&] {
        return note(QStringLiteral("Center Third"))
            == QStringLiteral("The system uses this combination for another program's shortcut.");
    })) << note(QStringLiteral("Center Third")).toStdString();
    // The count went from 0 to 1, and the wording from "matches" to "match".
    EXPECT_EQ(page->checksTitle(), QStringLiteral("Shortcut checks: 1 system layout match \u00B7 0 apps to review"));
}

} // namespace
