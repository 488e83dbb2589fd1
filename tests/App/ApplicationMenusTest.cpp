/*
 * Checks the window layouts menu and the shortcut commands that other menus take in. The layouts
 * menu asks a target made of callbacks what may be performed and calls it when an item is
 * triggered; the tests pass it either lambdas or the controller's own target. The shortcut
 * commands derive their key sequences from the stored bindings, the keyboard layout and the system
 * shortcut list, which arrives once the virtual clock has passed the monitor's delay. Menus are
 * flattened to lists of strings, so that order and grouping are compared in one step.
 */
#include "ApplicationShellFixture.h"

#include "App/VorazarShortcutCommands.h"
#include "App/WindowLayoutsMenu.h"
#include "Features/Layouts/LayoutCatalog.h"
#include "Features/Shortcuts/ShortcutDefinition.h"
#include "Features/Shortcuts/SystemShortcutMonitor.h"
#include "Platform/Sim/SimKeyboardLayout.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QUuid>

#include <set>

using namespace Vorazar;
using namespace Vorazar::Testing;

namespace {

// Becomes Qt::META in the key sequences that the commands build from a binding.
constexpr std::uint64_t command = ModifierFlag::command;

// The menu's entries as text: item titles, "-" for a divider, "> title" for a submenu.
QStringList entries(const QMenu &menu)
{
    QStringList result;
    for (const QAction *action : menu.actions()) {
        if (action->isSeparator())
            result << QStringLiteral("-");
        else if (action->menu())
            result << QStringLiteral("> ") + action->text();
        else
            result << action->text();
    }
    return result;
}

// Keeps the order given, so that catalog lists can be joined and compared with entries().
QStringList titles(std::span<const WindowAction> actions)
{
    QStringList result;
    for (const WindowAction action : actions)
        result << title(action);
    return result;
}

TEST(WindowLayoutsMenuTest, HoldsTheQuickActionsAllLayoutsTilingAndWorkspaceActions)
{
    // An empty target is enough, since this test reads the structure and neither refreshes the
    // menu nor triggers an item.
    WindowLayoutsMenu menu({});
    ASSERT_EQ(menu.menu()->title(), QStringLiteral("Window Layouts"));

    // Titles come from the same catalog as the menu's groups, so this fixes the order of the
    // groups and the dividers between them, not the wording.
    const QStringList expected = titles(LayoutCatalog::quickActions) + QStringList{"-", "> All Layouts", "-"}
        + titles(LayoutCatalog::tilingActions) + QStringList{"-"} + titles(LayoutCatalog::workspaceActions);
    EXPECT_EQ(entries(*menu.menu()), expected);

    QStringList rows;
    for (std::size_t row = 0; row < LayoutCatalog::gridRows.size(); ++row) {
        // Dividers go between rows: three rows would give two, with none before the first.
        if (row > 0)
            rows << QStringLiteral("-");
        rows << titles(LayoutCatalog::gridRows[row]);
    }
    EXPECT_EQ(entries(*menu.allLayoutsMenu()), rows);
    EXPECT_FALSE(entries(*menu.menu()).contains(title(WindowAction::cycleLeftSplit))) << "split cycles are not offered";
    for (const QAction *action : menu.menu()->actions())
        EXPECT_TRUE(action->shortcut().isEmpty()) << action->text().toStdString();
}

TEST(WindowLayoutsMenuTest, ItemsFollowTheController)
{
    struct Case {
        const char *name;
        bool canPerformActions;
        // Actions the second callback turns down although the first one still says that actions
        // can be performed.
        std::set<WindowAction> refused;
    };
    const Case cases[] = {
        {"running", true, {}},
        {"paused or terminating", false, {}},
        {"tiling switched off", true, {LayoutCatalog::tilingActions.begin(), LayoutCatalog::tilingActions.end()}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QList<WindowAction> performed;
        // The lambdas refer to performed and the current case, so the menu has to end with this
        // iteration; performed is declared first and therefore outlives it.
        WindowLayoutsMenu menu(WindowLayoutsMenu::Target{
            [&] { return c.canPerformActions; },
            [&](WindowAction action) { return c.canPerformActions && !c.refused.contains(action); },
            [&](WindowAction action) { performed << action; },
        });
        menu.refresh();
        for (const QMenu *each : {menu.menu(), menu.allLayoutsMenu()}) {
            for (QAction *item : each->actions()) {
                // An item carries its WindowAction as an int in data(). Dividers and the submenu
                // entry are passed over, because an empty QVariant also converts to 0 and would be
                // taken for an action.
                if (item->isSeparator() || item->menu())
                    continue;
                const auto action = WindowAction(item->data().toInt());
                EXPECT_EQ(item->isEnabled(), c.canPerformActions && !c.refused.contains(action))
                    << item->text().toStdString();
            }
        }
        // The submenu entry follows the general switch alone: with tiling refused it stays
        // enabled.
        EXPECT_EQ(menu.allLayoutsMenu()->menuAction()->isEnabled(), c.canPerformActions);
        // Maximize is not refused in the tiling case, so it is performed there as well; while
        // paused, the third callback must not be reached.
        menu.action(WindowAction::maximize)->trigger();
        EXPECT_EQ(performed, c.canPerformActions ? QList<WindowAction>{WindowAction::maximize} : QList<WindowAction>{});
    }
}

class ControllerMenusTest : public ApplicationShellFixture {};

TEST_F(ControllerMenusTest, TheMasterSwitchDisablesEveryLayoutItem)
{
    // Has to come before runningController(), which creates the controller: the settings must
    // already be stored, as after an earlier run.
    storeRunningSettings();
    AppController &app = runningController();
    WindowLayoutsMenu menu(WindowLayoutsMenu::controllerTarget(app));
    menu.refresh();
    EXPECT_TRUE(menu.action(WindowAction::leftHalf)->isEnabled());
    EXPECT_TRUE(menu.action(WindowAction::tileGrid)->isEnabled());

    app.preferences().masterEnabled = false;
    emit menu.menu()->aboutToShow(); // read again as the menu opens
    EXPECT_FALSE(menu.action(WindowAction::leftHalf)->isEnabled());
    EXPECT_FALSE(menu.action(WindowAction::hideOthers)->isEnabled());
}

class ShortcutCommandsTest : public ApplicationShellFixture {
protected:
    // Separate from the keyboardLayout given to the controller, so switching it to German below
    // changes what the commands see and leaves the controller's layout alone.
    SimKeyboardLayout layout;
    SystemShortcutMonitor monitor{scheduler, notifications, {}};
};

TEST_F(ShortcutCommandsTest, ItemsFollowTheBindingsTheLayoutAndTheSystemList)
{
    AppController &app = controller();
    int settingsShown = 0;
    app.mainWindowOpener = [&] { ++settingsShown; };
    int quits = 0;
    VorazarShortcutCommands commands(app.preferences(), notifications, layout, monitor, false,
                                     VorazarShortcutCommands::controllerActions(app, [&] { ++quits; }));
    QMenu menu;
    commands.addTo(menu);
    EXPECT_EQ(entries(menu), QStringList({"Settings\u2026", "Search Settings", "-", "Quit Vorazar"}));
    EXPECT_TRUE(commands.quitAction()->shortcut().isEmpty()) << "the system list has not arrived";

    // Passing the monitor's delay on the virtual clock brings in the system list; the event pass
    // then lets the commands update their items.
    scheduler.advance(SystemShortcutMonitor::defaultDelaySeconds);
    QCoreApplication::processEvents();
    EXPECT_EQ(commands.settingsAction()->shortcut(), QKeySequence(Qt::META | Qt::Key_Comma));
    EXPECT_EQ(commands.quitAction()->shortcut(), QKeySequence(Qt::META | Qt::Key_Q));
    // QMenu shows text after a tab in its shortcut column, which is how the item can read Super+Q
    // while its key sequence is still Qt's Meta+Q.
    EXPECT_EQ(commands.quitAction()->text(), QStringLiteral("Quit Vorazar\tSuper+Q")) << "never Qt's Meta+Q";

    // The key that types ";" in the US layout types "ö" in the German one.
    app.preferences().setShortcut(ShortcutDefinition{41, command}, ShortcutCommand::searchSettings);
    QCoreApplication::processEvents();
    EXPECT_EQ(commands.searchAction()->shortcut(), QKeySequence(Qt::META | Qt::Key_Semicolon));
    layout.setLayout(SimKeyboardLayout::Layout::german);
    QCoreApplication::processEvents();
    // The binding stores key code 41 and no character, so the sequence changes with the layout
    // without being set again.
    EXPECT_EQ(commands.searchAction()->shortcut(), QKeySequence(Qt::META | Qt::Key_Odiaeresis));
    EXPECT_TRUE(monitor.isRefreshPending()) << "a layout change reloads the system list";

    // The search command does two things: it has the settings window opened, and it leaves a
    // request ID for the search.
    commands.searchAction()->trigger();
    EXPECT_EQ(settingsShown, 1) << "no settings window is open, so the opener ran";
    EXPECT_TRUE(app.settingsSearchRequestID.value().has_value());
    commands.quitAction()->trigger();
    EXPECT_EQ(quits, 1);
}

} // namespace
