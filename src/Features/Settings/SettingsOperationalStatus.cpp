/*
 * Turns the master switch and the Accessibility grant into one state, then maps that state to its
 * key, title, text style and the word beside each feature's switch. The functions keep nothing
 * between calls, so callers resolve the status again whenever either input changes.
 */
#include "Features/Settings/SettingsOperationalStatus.h"

#include <ostream>

namespace Vorazar {

SettingsOperationalStatus resolveOperationalStatus(bool masterEnabled, bool accessibilityGranted)
{
    // The switch is tested before the permission, so with both absent the answer is paused;
    // setupRequired appears only once the switch is on.
    if (!masterEnabled)
        return SettingsOperationalStatus::paused;
    if (!accessibilityGranted)
        return SettingsOperationalStatus::setupRequired;
    return SettingsOperationalStatus::running;
}

QString toString(SettingsOperationalStatus status)
{
    // No default case, so a compiler with switch warnings on can point out a state added without
    // its text.
    switch (status) {
    case SettingsOperationalStatus::paused:
        return QStringLiteral("paused");
    case SettingsOperationalStatus::setupRequired:
        return QStringLiteral("setupRequired");
    case SettingsOperationalStatus::running:
        return QStringLiteral("running");
    }
    // Reached only by a value outside the enumerators, which gives a null string.
    return {};
}

QString title(SettingsOperationalStatus status)
{
    switch (status) {
    case SettingsOperationalStatus::paused:
        return QStringLiteral("Paused");
    case SettingsOperationalStatus::setupRequired:
        return QStringLiteral("Setup required");
    case SettingsOperationalStatus::running:
        return QStringLiteral("Running");
    }
    return {};
}

SettingsStatusStyle foregroundStyle(SettingsOperationalStatus status)
{
    switch (status) {
    case SettingsOperationalStatus::paused:
        return SettingsStatusStyle::secondary;
    case SettingsOperationalStatus::setupRequired:
        return SettingsStatusStyle::orange;
    case SettingsOperationalStatus::running:
        return SettingsStatusStyle::green;
    }
    // Falls back to the neutral style, since an enum has no empty value to return.
    return SettingsStatusStyle::secondary;
}

QString featureLabel(SettingsOperationalStatus status, bool enabled)
{
    // The feature's own switch wins over the system state: a disabled feature reads Off even while
    // the system is paused, and On needs both enabled and running.
    if (!enabled)
        return QStringLiteral("Off");
    switch (status) {
    case SettingsOperationalStatus::paused:
        return QStringLiteral("Paused");
    case SettingsOperationalStatus::setupRequired:
        return QStringLiteral("Setup required");
    case SettingsOperationalStatus::running:
        return QStringLiteral("On");
    }
    return {};
}

QString toString(SettingsStatusStyle style)
{
    switch (style) {
    case SettingsStatusStyle::secondary:
        return QStringLiteral("secondary");
    case SettingsStatusStyle::orange:
        return QStringLiteral("orange");
    case SettingsStatusStyle::green:
        return QStringLiteral("green");
    }
    return {};
}

void PrintTo(SettingsOperationalStatus status, std::ostream *os) { *os << toString(status).toStdString(); }

} // namespace Vorazar
