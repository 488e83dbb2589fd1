#include "App/ControllerChangeRefresh.h"

#include "App/AppController.h"
#include "Preferences/PreferencesStore.h"

#include <QTimer>

namespace Vorazar {

ControllerChangeRefresh::ControllerChangeRefresh(QObject *context, AppController &controller,
                                                 std::function<void()> refresh)
    : m_context(context), m_refresh(std::move(refresh))
{
    m_changes = controller.objectWillChange.connect([this] { schedule(); });
    // The master switch is read from the preferences, which announce their own changes.
    m_preferenceChanges = controller.preferences().objectWillChange().connect([this] { schedule(); });
}

void ControllerChangeRefresh::schedule()
{
    if (m_scheduled)
        return;
    m_scheduled = true;
    QTimer::singleShot(0, m_context, [this] {
        m_scheduled = false;
        m_refresh();
    });
}

} // namespace Vorazar
