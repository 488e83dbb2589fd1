/*
 * Drives the Layouts settings page by clicks on an X server and checks how it reports a shortcut
 * that another client has already grabbed. A second connection takes the combination first, then
 * the page is built with services that probe such grabs, and a preset binding the same combination
 * is applied through menus and a confirmation dialog. The steps wait on visible state in between,
 * because server, window manager and page answer asynchronously. Removing the binding must hide
 * the conflict group again.
 */
#include "x11/app/X11AppWindowFixture.h"
#include "x11/app/X11SettingsPageServices.h"

#include "Shared/ApplicationNotifications.h"
#include "App/SettingsSectionContent.h"
#include "Features/Layouts/Settings/LayoutsSettingsView.h"
#include "Features/Layouts/Settings/SystemShortcutConflictRow.h"
#include "Features/Settings/Views/SettingsDisclosureGroup.h"
#include "Features/Shortcuts/SystemShortcutCatalog.h"
#include "Features/Shortcuts/SystemShortcutMonitor.h"
#include "Features/Shortcuts/Views/SettingsPageServices.h"
#include "Features/Shortcuts/Views/ShortcutConfirmationDialog.h"
#include "Platform/X11/X11Connection.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <xcb/xcb.h>

using namespace Vorazar;

namespace {

// Latin-1 keysyms equal the character code, so this is the lowercase t; keycodeOf turns it into
// the keycode the grab request needs.
constexpr xcb_keysym_t checksTSym = 0x74;

// Compares the whole text, ellipsis included. With no match the result is the point (0, 0), not an
// error: the click lands there and the wait that follows it runs out.
QPoint checksItemCentre(const QMenu &menu, const QString &text)
{
    for (QAction *action : menu.actions()) {
        if (action->text() == text)
            return menu.mapToGlobal(menu.actionGeometry(action).center());
    }
    return {};
}

// The Layouts page as the settings window routes to it, with the application's page services:
// the system rows are the X server's grabs of other clients.
class X11LayoutsChecksTest : public X11AppWindowFixture {
protected:
    // The page in the window was given a raw pointer to the services, so the window goes first.
    // All four go before the fixture's own teardown, since page and services were built on its
    // controller and platform.
    void TearDown() override
    {
        window.reset();
        services.reset();
        monitor.reset();
        helper.reset();
        X11AppWindowFixture::TearDown();
    }

    std::unique_ptr<SystemShortcutMonitor> monitor;
    std::unique_ptr<SettingsPageServices> services;
    std::unique_ptr<QWidget> window;
    // The server drops a client's grabs when its connection closes, so the combination stays held
    // only while this lives.
    std::unique_ptr<X11Connection> helper;
};

TEST_F(X11LayoutsChecksTest, MagnetsLeftTwoThirdsCollidesWithAHeldCombinationUntilRemoved)
{
    // Another client holds Control+Alt+T, as many desktops bind it to a terminal.
    auto opened = X11Connection::connect(desktop().displayName());
    ASSERT_TRUE(opened);
    helper = std::move(*opened);
    auto grab =
        xcb_request_check(helper->xcb(),
                          xcb_grab_key_checked(helper->xcb(), 1, helper->root(), XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1,
                                               keycodeOf(checksTSym), XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    // Null means the server accepted the grab; if another client already held this combination, it
    // would be a BadAccess error.
    ASSERT_EQ(grab, nullptr);
    helper->flush();

    auto made = makeX11SettingsPageServices(*controller, platform->keyboardLayout(), platform->symbolicHotKeys(),
                                            scheduler, notifications);
    monitor = std::move(made.monitor);
    services = std::move(made.services);

    const SettingsEnvironment environment{InterfaceTypography(QApplication::font()), {}};
    window = std::make_unique<QWidget>();
    auto *column = new QVBoxLayout(window.get());
    column->setContentsMargins(0, 0, 0, 0);
    QWidget *content = makeSettingsSectionContent(SettingsSection::layouts, *controller, environment, services.get());
    auto *page = qobject_cast<LayoutsSettingsView *>(content);
    ASSERT_NE(page, nullptr);
    column->addWidget(content);
    window->setGeometry(520, 40, 760, 900);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(runUntil(
        [&] { return window->isActiveWindow() && QGuiApplication::applicationState() == Qt::ApplicationActive; }));
    // A filled list gives the hidden check below its meaning: before the probe's results are in,
    // the group could be hidden merely for lack of data.
    ASSERT_TRUE(runUntil([&] { return !page->systemShortcuts().isEmpty(); })) << "the probe ran on show";
    EXPECT_TRUE(page->shortcutChecksSlot().isHidden()) << "the defaults hold no grabbed combination";

    // Shortcut options, Shortcut Presets…, Magnet, Apply Preset.
    ASSERT_TRUE(clickWidget(page->shortcutOptions(), page->scrollArea()));
    QMenu &options = page->shortcutOptionsMenu();
    ASSERT_TRUE(runUntil([&] { return options.isVisible(); }));
    click(checksItemCentre(options, QStringLiteral("Shortcut Presets\u2026")));
    QMenu &presets = page->shortcutPresetsMenu();
    ASSERT_TRUE(runUntil([&] { return presets.isVisible(); }));
    click(checksItemCentre(presets, QStringLiteral("Magnet")));
    ASSERT_TRUE(runUntil([&] { return page->presetDialog() && page->presetDialog()->isVisible(); }));
    EXPECT_EQ(page->presetDialog()->text(), QStringLiteral("Apply Magnet shortcuts?"));
    QPushButton *apply = shortcutConfirmationButton(*page->presetDialog());
    // The window manager places and focuses the dialog after it maps: click once it is active.
    ASSERT_TRUE(runUntil([&] {
        QWidget *dialog = page->presetDialog();
        return dialog && QApplication::activeWindow() == dialog && dialog->windowHandle()->isExposed();
    }));
    ASSERT_TRUE(clickWidget(*apply));
    ASSERT_TRUE(runUntil([&] { return page->presetDialog() == nullptr; }));

    ASSERT_TRUE(runUntil([&] { return !page->shortcutChecksSlot().isHidden(); }));
    EXPECT_EQ(page->shortcutChecksCount(), QStringLiteral("1 system match \u00B7 0 apps to review"));
    ASSERT_EQ(page->systemConflictRows().size(), 1u);
    EXPECT_EQ(page->systemConflictRows()[0]->title(), QStringLiteral("Left Two Thirds"));

    // Open the group, then "Remove".
    ASSERT_TRUE(runUntil([&] { return window->isActiveWindow(); }));
    ASSERT_TRUE(clickWidget(page->shortcutChecks().arrow(), page->scrollArea()));
    ASSERT_TRUE(runUntil([&] { return page->shortcutChecks().isExpanded(); }));
    // Use the reference only up to the click: the row goes away once the binding is removed.
    QPushButton &remove = page->systemConflictRows()[0]->removeButton();
    ASSERT_TRUE(clickWidget(remove, page->scrollArea()));
    // Remove edits the preferences and leaves the other client's grab alone. The helper still
    // holds it here, so the group hides because no binding matches it any more.
    ASSERT_TRUE(
        runUntil([&] { return !controller->preferences().shortcuts.value().contains(WindowAction::leftTwoThirds); }));
    EXPECT_TRUE(runUntil([&] { return page->shortcutChecksSlot().isHidden(); })) << "the row goes, and the group";
}

} // namespace
