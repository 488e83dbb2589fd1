/*
 * Builds a menu of window actions once from the LayoutCatalog lists, then only switches its items
 * on and off. Each item carries its WindowAction twice: in its triggered handler, which hands it
 * to the target's perform, and as integer data, which refresh() turns back into the action to ask
 * whether it can run.
 */
#include "App/WindowLayoutsMenu.h"

#include "App/AppController.h"
#include "Features/Layouts/LayoutCatalog.h"

#include <QAction>
#include <QMenu>

namespace Vorazar {

WindowLayoutsMenu::WindowLayoutsMenu(Target target, QObject *parent)
    : QObject(parent)
    , m_target(std::move(target))
{
    build();
}

WindowLayoutsMenu::~WindowLayoutsMenu()
{
    // The menu is created without a parent, so it is deleted here; if something else deleted it
    // first, the QPointer is null and this does nothing.
    delete m_menu; // the submenu and the actions are its children
}

WindowLayoutsMenu::Target WindowLayoutsMenu::controllerTarget(AppController &controller)
{
    // Once the controller is gone, both questions answer false and perform does nothing.
    QPointer<AppController> weak(&controller);
    return Target{
        [weak] { return weak && weak->canPerformActions(); },
        [weak](WindowAction action) { return weak && weak->canPerform(action); },
        [weak](WindowAction action) {
            if (weak)
                weak->perform(action);
        },
    };
}

QMenu *WindowLayoutsMenu::menu() const { return m_menu; }

QMenu *WindowLayoutsMenu::allLayoutsMenu() const { return m_allLayouts; }

// Gives null for an action that none of the catalogue's lists holds.
QAction *WindowLayoutsMenu::action(WindowAction action) const
{
    const auto found = m_actions.find(action);
    return found == m_actions.end() ? nullptr : found->second;
}

void WindowLayoutsMenu::build()
{
    m_menu = new QMenu(QStringLiteral("Window Layouts"));
    m_actions.clear();
    // A quick action appears again in its row; action() gives the first item, both work.
    auto add = [this](QMenu &menu, WindowAction windowAction) {
        QAction *item = menu.addAction(title(windowAction));
        item->setMenuRole(QAction::NoRole);
        item->setData(int(windowAction));
        connect(item, &QAction::triggered, this, [this, windowAction] {
            if (m_target.perform)
                m_target.perform(windowAction);
        });
        // emplace keeps an entry that is already there. The quick actions are added first, so
        // their top-level items stay the ones found; plain assignment would leave the last item
        // instead.
        m_actions.emplace(windowAction, item);
    };

    for (const WindowAction windowAction : LayoutCatalog::quickActions)
        add(*m_menu, windowAction);
    m_menu->addSeparator();
    m_allLayouts = m_menu->addMenu(QStringLiteral("All Layouts"));
    for (std::size_t row = 0; row < LayoutCatalog::gridRows.size(); ++row) {
        // Separators go between rows only: three rows would get two.
        if (row > 0)
            m_allLayouts->addSeparator();
        for (const WindowAction windowAction : LayoutCatalog::gridRows[row])
            add(*m_allLayouts, windowAction);
    }
    m_menu->addSeparator();
    for (const WindowAction windowAction : LayoutCatalog::tilingActions)
        add(*m_menu, windowAction);
    m_menu->addSeparator();
    for (const WindowAction windowAction : LayoutCatalog::workspaceActions)
        add(*m_menu, windowAction);

    connect(m_menu, &QMenu::aboutToShow, this, &WindowLayoutsMenu::refresh);
    connect(m_allLayouts, &QMenu::aboutToShow, this, &WindowLayoutsMenu::refresh);
    // Sets the states before the menu is first opened.
    refresh();
}

void WindowLayoutsMenu::refresh()
{
    if (!m_menu)
        return;
    // Asked once for the whole pass. When it is false, or its callback is empty, every item is
    // disabled without asking canPerform.
    const bool any = m_target.canPerformActions && m_target.canPerformActions();
    auto update = [&](QMenu &menu) {
        for (QAction *item : menu.actions()) {
            // Separators and the submenu's entry hold no action; their missing data would read as
            // 0 and be taken for a WindowAction.
            if (item->isSeparator() || item->menu())
                continue;
            const auto windowAction = WindowAction(item->data().toInt());
            item->setEnabled(any && m_target.canPerform && m_target.canPerform(windowAction));
        }
    };
    update(*m_menu);
    update(*m_allLayouts);
    // The whole menu's contents follow the controller, the submenu entry included.
    m_allLayouts->menuAction()->setEnabled(any);
}

} // namespace Vorazar
