/*
 * Builds two optional Diagnostics panels, each a settings section wrapped in a collapsed
 * disclosure group. Both factories go the same way: give back null when the data source is
 * missing, else build the section over it and pass it to one shared helper for title and object
 * name.
 */
#include "Features/Diagnostics/Views/AnimationEventsGroup.h"

#include "Features/Diagnostics/AnimationLogReader.h"
#include "Features/Diagnostics/Monitors/SystemPerformanceDiagnostics.h"
#include "Features/Settings/Views/AnimationLogSection.h"
#include "Features/Settings/Views/SettingsDisclosureGroup.h"
#include "Features/Settings/Views/SettingsRows.h"
#include "Features/Settings/Views/SystemPerformanceSection.h"

#include <QLabel>

namespace Vorazar {

namespace {

// A diagnostics panel under its title, collapsed.
SettingsDisclosureGroup *collapsedDiagnosticsGroup(const QString &title, const char *name, QWidget *content,
                                                   const SettingsEnvironment &environment, QWidget *parent)
{
    auto *group = new SettingsDisclosureGroup(makeSettingsText(title, environment.typography.controlTitle(), false),
                                              content, false, 8, parent);
    // The name goes through Latin-1, so callers must pass plain ASCII literals.
    group->setObjectName(QString::fromLatin1(name));
    return group;
}

} // namespace

SettingsDisclosureGroup *makeAnimationEventsGroup(AnimationLogLaunchSink *log, UserDefaults &defaults,
                                                  Scheduler &scheduler, const SettingsEnvironment &environment,
                                                  QWidget *parent)
{
    // Must stay ahead of the section, whose loader takes the log by dereferencing this pointer.
    // Callers have to test the result before adding it to a layout.
    if (!log)
        return nullptr;
    auto *section = new AnimationLogSection({defaults, scheduler, AnimationLogReader::loader(*log)}, environment);
    return collapsedDiagnosticsGroup(QStringLiteral("Animation events"), "animationEvents", section, environment,
                                     parent);
}

SettingsDisclosureGroup *makeSystemPerformanceGroup(SystemPerformanceDiagnostics *monitor, Scheduler &scheduler,
                                                    const SettingsEnvironment &environment, QWidget *parent)
{
    if (!monitor)
        return nullptr;
    // The section gets the monitor by dereference, hence the null test above it.
    auto *section = new SystemPerformanceSection({*monitor, scheduler}, environment);
    return collapsedDiagnosticsGroup(QStringLiteral("System performance"), "systemPerformance", section, environment,
                                     parent);
}

} // namespace Vorazar
