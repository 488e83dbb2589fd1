/*
 * Wraps the performance monitor's settings section in a titled disclosure group. The controller
 * hands out its monitor by a more general type, so the concrete one is recovered with a cast. When
 * that cast fails the result is null, which a caller must check for before using the group.
 */
#include "App/SystemPerformanceGroup.h"

#include "App/AppController.h"
#include "Features/Diagnostics/Monitors/SystemPerformanceDiagnostics.h"
#include "Features/Settings/Views/SettingsDisclosureGroup.h"
#include "Features/Settings/Views/SettingsRows.h"
#include "Features/Settings/Views/SystemPerformanceSection.h"

namespace Vorazar {

SettingsDisclosureGroup *makeSystemPerformanceGroup(AppController &controller, const SettingsEnvironment &environment,
                                                    QWidget *parent)
{
    // The pointer form of the cast gives null on a mismatch, where the reference form would throw.
    auto *monitor = dynamic_cast<SystemPerformanceDiagnostics *>(&controller.performanceDiagnostics());
    if (!monitor)
        return nullptr;
    auto *section = new SystemPerformanceSection({*monitor, controller.scheduler()}, environment);
    auto *group = new SettingsDisclosureGroup(
        makeSettingsText(QStringLiteral("System performance"), environment.typography.controlTitle(), false), section,
        false, 8, parent);
    group->setObjectName(QStringLiteral("systemPerformance"));
    return group;
}

} // namespace Vorazar
