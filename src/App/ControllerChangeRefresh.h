#pragma once

#include "Shared/DeferredRefresh.h"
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

    void schedule() { m_refresh.schedule(); }

private:
    DeferredRefresh m_refresh;
    Subscription m_changes;
    Subscription m_preferenceChanges;
};

} // namespace Vorazar
