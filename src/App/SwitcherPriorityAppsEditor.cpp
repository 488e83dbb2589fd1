/*
 * Builds the priority-apps settings view from parts of the controller. Availability is passed as a
 * callback and not as a value, so it can be asked again later, through a reference to the
 * controller.
 */
#include "App/SwitcherPriorityAppsEditor.h"

#include "App/AppController.h"
#include "Features/WindowSwitcher/Settings/SwitcherPriorityAppsSettingsView.h"

namespace Vorazar {

QWidget *makeSwitcherPriorityAppsEditor(AppController &controller, const SettingsEnvironment &environment)
{
    return new SwitcherPriorityAppsSettingsView(
        {controller.preferences(), controller.workspace(), controller.applicationFiles(),
         [&controller] { return controller.isFeatureAvailable(ProductFeature::commandTab); }},
        environment);
}

} // namespace Vorazar
