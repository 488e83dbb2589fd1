#pragma once

#include "Shared/EnumCases.h"

#include "Features/Analytics/ProductFeature.h"
#include "Features/Settings/ProductFeatureSidebarVisibility.h"

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <iosfwd>
#include <optional>

namespace Vorazar {

struct FeatureDescriptor;

// The fourteen pages of the settings window. The raw value (the case name) is the section's
// stable identifier: it is stored as the selection and prefixes search result identifiers.
enum class SettingsSection {
    general,
    appearance,
    layouts,
    tiling,
    edgeSnap,
    snapIsland,
    commandTab,
    dockPreview,
    flickDock,
    aeroShake,
    missionControl,
    shortcuts,
    about,
    diagnostics,
};

inline constexpr std::size_t settingsSectionCount = 14;

inline constexpr std::array<SettingsSection, settingsSectionCount> allSettingsSections =
    enumCases<SettingsSection, settingsSectionCount>();

// One group of the sidebar.
struct SettingsSectionGroup {
    QString title;
    QList<SettingsSection> sections;
    bool operator==(const SettingsSectionGroup &) const = default;
};

QString rawValue(SettingsSection section);
QString toString(SettingsSection section); // same as rawValue
// Exact, case-sensitive match of a raw value.
std::optional<SettingsSection> settingsSectionFromRawValue(QStringView rawValue);

QString title(SettingsSection section);
QString icon(SettingsSection section); // the symbol name
// The catalog descriptor's detail where the section has one, else the section's fixed line.
QString summary(SettingsSection section);
// The summary as the section's page shows it: where the desktop decides the permissions itself,
// General names no permission.
QString summary(SettingsSection section, bool userGrantsPermissions);
// The feature catalog entry whose id equals the raw value.
std::optional<FeatureDescriptor> feature(SettingsSection section);
std::optional<ProductFeature> productFeature(SettingsSection section);
bool isVisible(SettingsSection section, const ProductFeatureSidebarVisibility &visibility);

// The sidebar groups in sidebar order (which differs from the declaration order).
const QList<SettingsSectionGroup> &settingsSectionGroups();
// The groups with only their visible sections; a group left empty is omitted.
QList<SettingsSectionGroup> visibleSettingsSectionGroups(const ProductFeatureSidebarVisibility &visibility);

// Turns a stored selection back into a section: the obsolete "features" means Edge Snap, an
// unknown identifier means General, and so does a section the sidebar hides.
SettingsSection restoredSettingsSection(QStringView stored, const ProductFeatureSidebarVisibility &visibility);

inline size_t qHash(SettingsSection section, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(section), seed);
}

void PrintTo(SettingsSection section, std::ostream *os);

} // namespace Vorazar
