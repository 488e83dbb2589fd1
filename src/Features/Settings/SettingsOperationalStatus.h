#pragma once

#include <QString>

#include <iosfwd>

namespace Vorazar {

// The state of the whole system as the settings window and the menu-bar window show it.
enum class SettingsOperationalStatus {
    paused, // the master switch is off
    setupRequired, // on, but Accessibility is missing
    running,
};

// The colour role of the status text; views map it to the platform's label colours.
enum class SettingsStatusStyle {
    secondary,
    orange,
    green,
};

SettingsOperationalStatus resolveOperationalStatus(bool masterEnabled, bool accessibilityGranted);

QString toString(SettingsOperationalStatus status);
QString title(SettingsOperationalStatus status);
SettingsStatusStyle foregroundStyle(SettingsOperationalStatus status);
// The short state word beside one feature's switch under this status.
QString featureLabel(SettingsOperationalStatus status, bool enabled);

QString toString(SettingsStatusStyle style);

void PrintTo(SettingsOperationalStatus status, std::ostream *os);

} // namespace Vorazar
