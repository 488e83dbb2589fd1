#pragma once

#include "Features/Analytics/ProductFeature.h"
#include "Features/Settings/SettingsSection.h"

#include <QString>

#include <array>
#include <iosfwd>
#include <optional>

namespace Vorazar {

// The features the practice desktop can present in configuration mode.
enum class PracticeConfigurationFeature {
    edgeSnap,
    snapIsland,
    layouts,
    tiling,
    switcher,
};

inline constexpr std::array<PracticeConfigurationFeature, 5> allPracticeConfigurationFeatures{
    PracticeConfigurationFeature::edgeSnap, PracticeConfigurationFeature::snapIsland,
    PracticeConfigurationFeature::layouts, PracticeConfigurationFeature::tiling,
    PracticeConfigurationFeature::switcher};

// The settings page of the feature.
SettingsSection settingsSection(PracticeConfigurationFeature feature);
// The feature whose availability and sidebar visibility govern the configuration.
ProductFeature productFeature(PracticeConfigurationFeature feature);
// The line that invites the user to try the feature's settings on the practice desktop.
QString invitation(PracticeConfigurationFeature feature);

// The sentence under the sample windows; the Edge Snap one mentions Alt when it snaps from anywhere.
QString instruction(PracticeConfigurationFeature feature, bool edgeSnapAnywhereWithOption);

// From a feature page's identifier: only the pages that offer the practice desktop themselves
// ("edgeSnap", "snapIsland", "commandTab") give a feature.
std::optional<PracticeConfigurationFeature> practiceConfigurationFeatureFromFeatureID(QStringView featureID);
// From a settings page: the layouts and tiling pages too.
std::optional<PracticeConfigurationFeature> practiceConfigurationFeatureFromSettingsSection(SettingsSection section);

QString toString(PracticeConfigurationFeature feature);
void PrintTo(PracticeConfigurationFeature feature, std::ostream *os);

} // namespace Vorazar
