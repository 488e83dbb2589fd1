#pragma once

#include "Shared/Subscription.h"

#include <functional>

class QObject;

namespace Vorazar {

class AppController;

// Refreshes a view of the controller once, on the next turn of the event loop, after any number
// of changes of the controller or of the preferences. Both announce a change before making it, so
// the view reads the new state a turn later.
class ControllerChangeRefresh {
public:
    // `context` owns this object; the refresh never runs after it is gone.
    ControllerChangeRefresh(QObject *context, AppController &controller, std::function<void()> refresh);

    void schedule();

private:
    QObject *m_context;
    std::function<void()> m_refresh;
    bool m_scheduled = false;
    Subscription m_changes;
    Subscription m_preferenceChanges;
};

} // namespace Vorazar
