/*
 * Plays a user adding a running program to the switcher's priority apps, on a desktop with real X
 * clients. An xclock and an xterm start first so that the menu has clients to offer. The
 * controller then opens the settings window, and clicks lead from the sidebar to the page, its add
 * button and the menu. Each step waits for the state the next one needs, and the choice is checked
 * both in the stored preferences and in the editor's list.
 */
#include "x11/app/X11AppWindowFixture.h"

#include "Features/Settings/Root/SettingsRootView.h"
#include "App/SettingsSectionContent.h"
#include "App/SettingsWindow.h"
#include "Features/Settings/Views/SettingsPage.h"
#include "Features/WindowSwitcher/Settings/SwitcherPriorityAppsSettingsView.h"
#include "Platform/Workspace.h"

#include <QListWidget>
#include <QMenu>
#include <QScrollArea>
#include <QToolButton>

using namespace Vorazar;

namespace {

class X11PriorityAppsTest : public X11AppWindowFixture {
protected:
    void SetUp() override
    {
        withOverlayWindows = true; // as the application runs
        X11AppWindowFixture::SetUp();
    }
};

TEST_F(X11PriorityAppsTest, AddMenuOffersTheRunningClientsAndAddsTheChosenOne)
{
    auto clock = desktop().startXclock({420, 300, 160, 160});
    ASSERT_TRUE(clock) << clock.error().toStdString();
    auto term = desktop().startXterm({QStringLiteral("-geometry"), QStringLiteral("60x15+80+300")});
    ASSERT_TRUE(term) << term.error().toStdString();

    SettingsWindow window(QStringLiteral("Vorazar"));
    auto *root = new SettingsRootView(settingsRootServices(*controller, false), false);
    window.setContent(root);
    window.resize(1000, 800);
    // Has to be in place before start(true): the test never shows the window itself, so the wait
    // below depends on this opener being called.
    controller->mainWindowOpener = [&window] {
        window.show();
        window.raise();
        window.activateWindow();
    };
    controller->start(true); // as --open-settings
    ASSERT_TRUE(runUntil([&] { return window.isVisible() && window.isActiveWindow(); }))
        << desktop().describeWindows().toStdString();

    QListWidgetItem *row = root->sidebarItem(SettingsSection::commandTab);
    ASSERT_TRUE(row);
    QListWidget &sidebar = root->sidebarList();
    sidebar.scrollToItem(row);
    // The point is passed as a function, so it can be worked out again while the scrolled list
    // settles. visualItemRect is in viewport coordinates, hence the viewport does the mapping.
    ASSERT_TRUE(clickSettled(*sidebar.viewport(),
                             [&] { return sidebar.viewport()->mapToGlobal(sidebar.visualItemRect(row).center()); }));
    ASSERT_TRUE(runUntil([&] { return root->selection() == SettingsSection::commandTab; }));
    auto *page = qobject_cast<SettingsPage *>(root->content());
    ASSERT_TRUE(page);
    auto *editor = page->findChild<SwitcherPriorityAppsSettingsView *>();
    ASSERT_TRUE(editor);
    QToolButton &add = editor->addButton();
    page->scrollArea()->ensureWidgetVisible(&add);
    ASSERT_TRUE(runUntil([&] { return add.isVisible() && add.isEnabled(); }));
    ASSERT_TRUE(clickWidget(add, page->scrollArea()));
    QMenu &menu = editor->addMenu();
    ASSERT_TRUE(runUntil([&] { return menu.isVisible(); }));
    QStringList titles;
    QAction *xclock = nullptr;
    for (QAction *action : menu.actions()) {
        titles << action->text();
        if (action->text() == QStringLiteral("XClock"))
            xclock = action;
    }
    EXPECT_TRUE(titles.contains(QStringLiteral("Running apps"))) << titles.join(", ").toStdString();
    EXPECT_TRUE(titles.contains(QStringLiteral("XTerm"))) << titles.join(", ").toStdString();
    EXPECT_TRUE(titles.contains(QStringLiteral("Other App…")));
    const Platform::Workspace &workspace = controller->workspace();
    // Skipped when the workspace has no entry or no name for this process, as there is then no
    // title to look for.
    if (const auto own = workspace.application(workspace.currentProcessIdentifier()); own && own->localizedName) {
        EXPECT_FALSE(titles.contains(*own->localizedName)) << "this process is never offered";
    }
    ASSERT_TRUE(xclock) << titles.join(", ").toStdString();

    click(menu.mapToGlobal(menu.actionGeometry(xclock).center()));
    // The emptiness check comes first because last() needs an element. The menu shows "XClock",
    // but the stored identifier is the lowercase "xclock".
    ASSERT_TRUE(runUntil([&] {
        const auto apps = controller->preferences().switcherPriorityApps.value();
        return !apps.isEmpty() && apps.last().bundleIdentifier == QStringLiteral("xclock");
    }));
    EXPECT_EQ(editor->selection(), QStringLiteral("xclock"));
    // The new app is the last row and the current one: with three rows, that is row 2.
    EXPECT_EQ(editor->list().currentRow(), editor->list().count() - 1);
    EXPECT_TRUE(editor->list().currentItem()->isSelected());

    // Stopped while the local window that the opener refers to still exists, and before the
    // clients go.
    controller->stop();
    ASSERT_TRUE(desktop().killClient(*term));
    ASSERT_TRUE(desktop().killClient(*clock));
}

} // namespace
