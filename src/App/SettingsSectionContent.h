#pragma once

#include "Features/Updates/Views/AppVariantSwitchButton.h"
#include "Features/MenuBar/Views/MenuBarContentView.h"
#include "Features/MenuBar/Views/MenuBarExtra.h"
#include "Features/Onboarding/Views/PracticeConfigurationPanel.h"
#include "Features/Settings/Views/SettingsRestoreMenu.h"
#include "Features/Updates/Views/AboutSettingsView.h"
#include "Features/Settings/General/GeneralSettingsView.h"
#include "Features/Settings/Root/SettingsRootView.h"
#include "Features/Diagnostics/Views/DiagnosticsSettingsView.h"
#include "Features/Settings/SettingsSection.h"
#include "Features/Settings/Views/SettingsPage.h"
#include "Features/WindowSwitcher/Settings/SwitcherPriorityAppsSettingsView.h"

#include <optional>

class QWidget;

namespace Vorazar {

class AppController;
struct SettingsEnvironment;
struct SettingsPageServices;

// The page the settings window shows for a section, built afresh on each call. The one place
// that decides which page a section gets: a page that lands replaces its stand-in here.
// A feature section without a catalog entry gets an empty widget. Without the application's page
// services the pages that need them keep their stand-ins.
// With `practice` the pages are the practice panel's: their recorders and actions reach it. The
// services given then carry the same context in their recorder (the panel makes them so).
QWidget *makeSettingsSectionContent(SettingsSection section, AppController &controller,
                                    const SettingsEnvironment &environment,
                                    const SettingsPageServices *services = nullptr,
                                    std::optional<PracticeSettingsContext> practice = std::nullopt);

// What the Diagnostics page reads of the application.
DiagnosticsSettingsView::Services diagnosticsPageServices(AppController &controller);

// What the General page reads of the application.
GeneralSettingsView::Services generalPageServices(AppController &controller);

// What the Window Switcher page's "Priority apps" editor reads of the application: its store,
// workspace and application files, off while remote flags switch the switcher off.
SwitcherPriorityAppsSettingsView::Services switcherPriorityAppsServices(AppController &controller);

// What the switch to the other copy reads of the application.
AppVariantSwitchButton::Services switchCopyServices(AppController &controller);

// What the App Information page reads of the application.
AboutSettingsView::Services aboutPageServices(AppController &controller);

// What the "Restore defaults" menu reads and restores of the application.
SettingsRestoreMenu::Services restoreMenuServices(AppController &controller, bool isDevelopment);

// What the settings window's root view reads of the application. `pages` reach the pages that
// need them; none: those pages keep their stand-ins. The view must not outlive the controller.
SettingsRootView::Services settingsRootServices(AppController &controller, bool isDevelopment,
                                                const SettingsPageServices *pages = nullptr);

// What the menu-bar panel reads of the application, and the menu session it keeps open. The
// panel must not outlive the controller.
MenuBarContentView::Services menuBarPanelServices(AppController &controller);

// What the menu-bar extra reads of the application: its panel's services, its label's state and
// what it tells the user of. The extra must not outlive the controller.
MenuBarExtra::Services menuBarExtraServices(AppController &controller);

// What the practice desktop's settings panel reads of the application: its section pages are the
// settings window's, in practice form.
PracticeConfigurationPanel::Services practicePanelServices(AppController &controller);

} // namespace Vorazar
