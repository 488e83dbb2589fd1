/*
 * Gives each permission its name, display texts and symbol, and works out from a snapshot which
 * permissions are still missing. The texts are plain switches over the enum. The missing lists
 * walk all permissions in case order and sort them by isRequired, so that one function decides
 * which list a permission can appear in. The header's canRunCoreFeatures and isFullyConfigured
 * rest on these lists being empty.
 */
#include "Preferences/PermissionRequirement.h"

namespace Vorazar {

QString toString(PermissionRequirement requirement)
{
    switch (requirement) {
    case PermissionRequirement::accessibility:
        return QStringLiteral("accessibility");
    case PermissionRequirement::screenRecording:
        return QStringLiteral("screenRecording");
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler that
    // checks enum switches can point out a case that was added but not handled here.
    return {};
}

// The single place that separates required from optional. A permission added to the enum is
// optional until it is named here.
bool isRequired(PermissionRequirement requirement) { return requirement == PermissionRequirement::accessibility; }

QString title(PermissionRequirement requirement)
{
    switch (requirement) {
    case PermissionRequirement::accessibility:
        return QStringLiteral("Accessibility");
    case PermissionRequirement::screenRecording:
        return QStringLiteral("Screen Recording");
    }
    return {};
}

QString systemImage(PermissionRequirement requirement)
{
    switch (requirement) {
    case PermissionRequirement::accessibility:
        return QStringLiteral("hand.tap");
    case PermissionRequirement::screenRecording:
        return QStringLiteral("rectangle.dashed.badge.record");
    }
    return {};
}

QString purpose(PermissionRequirement requirement)
{
    switch (requirement) {
    case PermissionRequirement::accessibility:
        return QStringLiteral("Lets Vorazar move and resize windows, and read keyboard shortcuts.");
    case PermissionRequirement::screenRecording:
        return QStringLiteral("Lets Vorazar show live window thumbnails and animate layout changes smoothly.");
    }
    return {};
}

QString consequence(PermissionRequirement requirement)
{
    switch (requirement) {
    case PermissionRequirement::accessibility:
        return QStringLiteral("Without it nothing works \u2014 no layouts, no shortcuts, no switcher.");
    case PermissionRequirement::screenRecording:
        return QStringLiteral("Windows still snap without it. Thumbnails use app icons and animations use a simpler "
                              "fallback.");
    }
    return {};
}

bool PermissionSnapshot::isGranted(PermissionRequirement requirement) const
{
    switch (requirement) {
    case PermissionRequirement::accessibility:
        return accessibilityGranted;
    case PermissionRequirement::screenRecording:
        return screenRecordingGranted;
    }
    // A value that is no known case counts as not granted, so it would be listed as missing rather
    // than passed as present.
    return false;
}

QList<PermissionRequirement> PermissionSnapshot::missingRequired() const
{
    // With both flags false this gives accessibility alone, and missingOptional gives
    // screenRecording alone. With only accessibility granted this list is empty, which is enough
    // for canRunCoreFeatures but not for isFullyConfigured.
    QList<PermissionRequirement> missing;
    for (const auto requirement : allPermissionRequirements)
        if (isRequired(requirement) && !isGranted(requirement))
            missing.append(requirement);
    return missing;
}

QList<PermissionRequirement> PermissionSnapshot::missingOptional() const
{
    // The complement of missingRequired: the tests differ only in isRequired, so a missing
    // permission is in exactly one of the two lists.
    QList<PermissionRequirement> missing;
    for (const auto requirement : allPermissionRequirements)
        if (!isRequired(requirement) && !isGranted(requirement))
            missing.append(requirement);
    return missing;
}

QString toString(const PermissionSnapshot &snapshot)
{
    return QStringLiteral("PermissionSnapshot(accessibilityGranted: %1, screenRecordingGranted: %2)")
        .arg(snapshot.accessibilityGranted ? QStringLiteral("true") : QStringLiteral("false"),
             snapshot.screenRecordingGranted ? QStringLiteral("true") : QStringLiteral("false"));
}

} // namespace Vorazar
