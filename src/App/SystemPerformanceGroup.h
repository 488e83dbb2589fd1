#pragma once

class QWidget;

namespace Vorazar {

class AppController;
class SettingsDisclosureGroup;
struct SettingsEnvironment;

// The collapsed "System performance" group of the Diagnostics page over the performance monitor's
// section. None when the controller's monitor is not the application's own (a test's stand-in).
SettingsDisclosureGroup *makeSystemPerformanceGroup(AppController &controller, const SettingsEnvironment &environment,
                                                    QWidget *parent = nullptr);

} // namespace Vorazar
