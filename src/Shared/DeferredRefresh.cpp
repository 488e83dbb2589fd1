/*
 * Folds any number of requests into one zero-delay timer shot, with a flag marking a shot as
 * pending.
 */
#include "Shared/DeferredRefresh.h"

#include <QTimer>

namespace Vorazar {

DeferredRefresh::DeferredRefresh(QObject *context, std::function<void()> refresh)
    : m_context(context)
    , m_refresh(std::move(refresh))
{
}

void DeferredRefresh::schedule()
{
    if (m_scheduled)
        return;
    m_scheduled = true;
    QTimer::singleShot(0, m_context, [this] {
        // Cleared before the call, so that a request made during the refresh schedules another
        // run.
        m_scheduled = false;
        m_refresh();
    });
}

} // namespace Vorazar
