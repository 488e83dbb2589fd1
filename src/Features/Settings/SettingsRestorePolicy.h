#pragma once

#include "Features/Settings/SettingsSection.h"

#include <QString>

#include <optional>

namespace Vorazar {

// The texts and rules of the settings window's restore menu: which items it offers and when,
// what the confirmation says, and what a confirmed restore does beyond the preferences store.
namespace SettingsRestorePolicy {

// "Restore " + title + " Defaults…"; none on the Diagnostics page.
std::optional<QString> pageItemTitle(SettingsSection section);
QString allItemTitle(); // "Restore All Settings…"

bool isPageItemEnabled(bool isSearching, bool updateSessionInProgress, bool recordingShortcut);
bool isAllItemEnabled(bool updateSessionInProgress, bool recordingShortcut);

QString confirmationTitle(bool resetAll, SettingsSection section);
// What is kept names the system's permissions only where the user grants them.
QString confirmationMessage(bool resetAll, SettingsSection section, bool userGrantsPermissions);

// The steps after the store's restore.
struct Steps {
    bool turnsLoginItemOff = false; // never in the development copy
    bool restoresUpdateDefaults = false;
    bool operator==(const Steps &) const = default;
};
Steps steps(bool resetAll, SettingsSection section, bool isDevelopment);

} // namespace SettingsRestorePolicy

} // namespace Vorazar
