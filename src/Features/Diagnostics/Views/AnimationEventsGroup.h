#pragma once

class QWidget;

namespace Vorazar {

class AnimationLogLaunchSink;
class Scheduler;
class SettingsDisclosureGroup;
class SystemPerformanceDiagnostics;
class UserDefaults;
struct SettingsEnvironment;

// The collapsed "Animation events" group of the Diagnostics page over the animation log section,
// which reads the animation event log and keeps its clearing mark in `defaults`. Collapsed, the
// section stays hidden and does not refresh. None without an animation event log.
SettingsDisclosureGroup *makeAnimationEventsGroup(AnimationLogLaunchSink *log, UserDefaults &defaults,
                                                  Scheduler &scheduler, const SettingsEnvironment &environment,
                                                  QWidget *parent = nullptr);

// The collapsed "System performance" group of the Diagnostics page over the performance monitor's
// section. None without a monitor.
SettingsDisclosureGroup *makeSystemPerformanceGroup(SystemPerformanceDiagnostics *monitor, Scheduler &scheduler,
                                                    const SettingsEnvironment &environment, QWidget *parent = nullptr);

} // namespace Vorazar
