#pragma once

#include "Shared/EnumCases.h"

#include <QList>
#include <QString>

#include <array>

namespace Vorazar {

// The two privacy permissions, in the order they are shown. Accessibility is required: without
// it no window moves and no key is read. Screen Recording only adds live thumbnails and the
// captured animations.
enum class PermissionRequirement {
    accessibility,
    screenRecording,
};
inline constexpr std::size_t permissionRequirementCount = 2;
inline constexpr std::array<PermissionRequirement, permissionRequirementCount> allPermissionRequirements =
    enumCases<PermissionRequirement, permissionRequirementCount>();

// The case name, which is also its identifier.
QString toString(PermissionRequirement requirement);
inline QString id(PermissionRequirement requirement) { return toString(requirement); }

bool isRequired(PermissionRequirement requirement);
QString title(PermissionRequirement requirement);
QString systemImage(PermissionRequirement requirement); // a symbol name
QString purpose(PermissionRequirement requirement);
QString consequence(PermissionRequirement requirement);

// Both flags as read at one moment.
struct PermissionSnapshot {
    bool accessibilityGranted = false;
    bool screenRecordingGranted = false;

    bool isGranted(PermissionRequirement requirement) const;
    // Not granted, in case order.
    QList<PermissionRequirement> missingRequired() const;
    QList<PermissionRequirement> missingOptional() const;
    bool canRunCoreFeatures() const { return missingRequired().isEmpty(); }
    bool isFullyConfigured() const { return missingRequired().isEmpty() && missingOptional().isEmpty(); }

    bool operator==(const PermissionSnapshot &) const = default;
};
QString toString(const PermissionSnapshot &snapshot);

} // namespace Vorazar
