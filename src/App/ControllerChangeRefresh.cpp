#include "App/ControllerChangeRefresh.h"

#include "App/AppController.h"
#include "Preferences/PreferencesStore.h"

namespace Vorazar {

ControllerChangeRefresh::ControllerChangeRefresh(QObject *context, AppController &controller,
                                                 std::function<void()> refresh)
    : m_refresh(context, std::move(refresh))
{
    m_changes = controller.objectWillChange.connect([this] { schedule(); });
    // The master switch is read from the preferences, which announce their own changes.
    m_preferenceChanges = controller.preferences().objectWillChange().connect([this] { schedule(); });
}

} // namespace Vorazar
