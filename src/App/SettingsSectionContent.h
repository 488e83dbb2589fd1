#pragma once

#include "Features/Settings/SettingsSection.h"

class QWidget;

namespace Vorazar {

class AppController;
struct SettingsEnvironment;
struct SettingsPageServices;

// The page the settings window shows for a section, built afresh on each call. The one place
// that decides which page a section gets: a page that lands replaces its stand-in here.
// A feature section without a catalog entry gets an empty widget. Without the application's page
// services the pages that need them keep their stand-ins.
QWidget *makeSettingsSectionContent(SettingsSection section, AppController &controller,
                                    const SettingsEnvironment &environment,
                                    const SettingsPageServices *services = nullptr);

} // namespace Vorazar
