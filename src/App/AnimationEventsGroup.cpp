/*
 * Builds two panels for the diagnostics settings: it takes the source of the data from the
 * controller, puts a section over it and hands that section to a shared helper, which wraps it in
 * a titled, collapsed group. Where the controller lacks the source, both makers return null before
 * they create a widget, so callers must check the result.
 */
#include "App/AnimationEventsGroup.h"

#include "App/AppController.h"
#include "Features/Diagnostics/AnimationLogReader.h"
#include "Features/Diagnostics/Monitors/SystemPerformanceDiagnostics.h"
#include "Features/Settings/Views/AnimationLogSection.h"
#include "Features/Settings/Views/SettingsDisclosureGroup.h"
#include "Features/Settings/Views/SettingsRows.h"
#include "Features/Settings/Views/SystemPerformanceSection.h"
#include "Preferences/PreferencesStore.h"

#include <QLabel>

namespace Vorazar {

namespace {

// A diagnostics panel under its title, collapsed.
SettingsDisclosureGroup *collapsedDiagnosticsGroup(const QString &title, const char *name, QWidget *content,
                                                   const SettingsEnvironment &environment, QWidget *parent)
{
    auto *group = new SettingsDisclosureGroup(makeSettingsText(title, environment.typography.controlTitle(), false),
                                              content, false, 8, parent);
    // The name identifies the group whatever its title says. Both callers pass plain ASCII
    // literals, which fromLatin1() keeps unchanged.
    group->setObjectName(QString::fromLatin1(name));
    return group;
}

} // namespace

SettingsDisclosureGroup *makeAnimationEventsGroup(AppController &controller, const SettingsEnvironment &environment,
                                                  QWidget *parent)
{
    AnimationLogLaunchSink *log = controller.animationLog();
    if (!log)
        return nullptr;
    // Created without a parent here; it goes to the group as its content.
    auto *section =
        new AnimationLogSection({controller.preferences().defaults(), controller.scheduler(),
                                 AnimationLogReader::loader(*log)},
                                environment);
    return collapsedDiagnosticsGroup(QStringLiteral("Animation events"), "animationEvents", section, environment,
                                     parent);
}

SettingsDisclosureGroup *makeSystemPerformanceGroup(AppController &controller, const SettingsEnvironment &environment,
                                                    QWidget *parent)
{
    // On a pointer, dynamic_cast gives null when the monitor is another implementation, and no
    // group is made then.
    auto *monitor = dynamic_cast<SystemPerformanceDiagnostics *>(&controller.performanceDiagnostics());
    if (!monitor)
        return nullptr;
    auto *section = new SystemPerformanceSection({*monitor, controller.scheduler()}, environment);
    return collapsedDiagnosticsGroup(QStringLiteral("System performance"), "systemPerformance", section, environment,
                                     parent);
}

} // namespace Vorazar
