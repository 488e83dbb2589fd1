#pragma once

#include <functional>

class QObject;

namespace Vorazar {

// Runs a refresh once, on the next turn of the event loop, after any number of requests: a
// source that announces a change before making it is read a turn later.
class DeferredRefresh {
public:
    // `context` owns this object; the refresh never runs after it is gone.
    DeferredRefresh(QObject *context, std::function<void()> refresh);
    DeferredRefresh(const DeferredRefresh &) = delete;
    DeferredRefresh &operator=(const DeferredRefresh &) = delete;

    void schedule();

private:
    QObject *m_context;
    std::function<void()> m_refresh;
    bool m_scheduled = false;
};

} // namespace Vorazar
