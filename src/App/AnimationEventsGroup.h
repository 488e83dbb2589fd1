#pragma once

class QWidget;

namespace Vorazar {

class AppController;
class SettingsDisclosureGroup;
struct SettingsEnvironment;

// The collapsed "Animation events" group of the Diagnostics page over the animation log section,
// which reads the controller's animation event log and keeps its clearing mark in the settings
// defaults. Collapsed, the section stays hidden and does not refresh. None when the controller
// has no animation event log.
SettingsDisclosureGroup *makeAnimationEventsGroup(AppController &controller, const SettingsEnvironment &environment,
                                                  QWidget *parent = nullptr);

// The collapsed "System performance" group of the Diagnostics page over the performance monitor's
// section. None when the controller's monitor is not the application's own (a test's stand-in).
SettingsDisclosureGroup *makeSystemPerformanceGroup(AppController &controller, const SettingsEnvironment &environment,
                                                    QWidget *parent = nullptr);

} // namespace Vorazar
