#pragma once

class QWidget;

namespace Vorazar {

class AppController;
struct SettingsEnvironment;

// The "Priority apps" editor of the Window Switcher page over the controller's store, workspace
// and application files, off while remote flags switch the switcher off.
QWidget *makeSwitcherPriorityAppsEditor(AppController &controller, const SettingsEnvironment &environment);

} // namespace Vorazar
