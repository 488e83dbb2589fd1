#pragma once

#include "Features/Layouts/WindowAction.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <map>

class QAction;
class QMenu;

namespace Vorazar {

class AppController;

// The "Window Layouts" menu: the quick actions; "All Layouts" with the six layout rows; the
// tiling actions; the workspace actions. Items carry no shortcut, are titled with the action's
// title and run the action through the controller. Their enabled state is read again each time
// the menu (or its submenu) opens, and on refresh().
class WindowLayoutsMenu final : public QObject {
    Q_OBJECT
public:
    struct Target {
        std::function<bool()> canPerformActions;
        std::function<bool(WindowAction)> canPerform;
        std::function<void(WindowAction)> perform;
    };

    WindowLayoutsMenu(Target target, QObject *parent = nullptr);
    ~WindowLayoutsMenu() override;

    static Target controllerTarget(AppController &controller);

    // The menu, owned by this object.
    QMenu *menu() const;
    QMenu *allLayoutsMenu() const;
    // Sets every item's enabled state from the target.
    void refresh();
    QAction *action(WindowAction action) const;

private:
    void build();

    Target m_target;
    QPointer<QMenu> m_menu;
    QPointer<QMenu> m_allLayouts;
    std::map<WindowAction, QAction *> m_actions;
};

} // namespace Vorazar
