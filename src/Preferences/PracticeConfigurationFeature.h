#pragma once

#include "Features/Analytics/ProductFeature.h"

#include <QString>

#include <iosfwd>

namespace Vorazar {

// The features the practice desktop can present in configuration mode.
enum class PracticeConfigurationFeature {
    edgeSnap,
    snapIsland,
    layouts,
    tiling,
    switcher,
};

// The feature whose availability and sidebar visibility govern the configuration.
ProductFeature productFeature(PracticeConfigurationFeature feature);
// The line that invites the user to try the feature's settings on the practice desktop.
QString invitation(PracticeConfigurationFeature feature);

QString toString(PracticeConfigurationFeature feature);
void PrintTo(PracticeConfigurationFeature feature, std::ostream *os);

} // namespace Vorazar
