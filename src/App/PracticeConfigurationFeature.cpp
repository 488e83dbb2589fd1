/*
 * Maps a practice feature to its product feature and to a text name, which PrintTo also writes to
 * a stream.
 */
#include "App/PracticeConfigurationFeature.h"

#include <ostream>

namespace Vorazar {

ProductFeature productFeature(PracticeConfigurationFeature feature)
{
    // No default case, so a compiler that warns about unhandled enumerators can point out a new
    // one here.
    switch (feature) {
    case PracticeConfigurationFeature::edgeSnap:
        return ProductFeature::edgeSnap;
    case PracticeConfigurationFeature::snapIsland:
        return ProductFeature::snapIsland;
    case PracticeConfigurationFeature::layouts:
        return ProductFeature::layouts;
    case PracticeConfigurationFeature::tiling:
        return ProductFeature::tiling;
    case PracticeConfigurationFeature::switcher:
        // Leaves the switch so that the function ends in a return on every path: switcher, and any
        // value outside the enumerators, gives commandTab.
        break;
    }
    return ProductFeature::commandTab;
}

QString toString(PracticeConfigurationFeature feature)
{
    switch (feature) {
    case PracticeConfigurationFeature::edgeSnap:
        return QStringLiteral("edgeSnap");
    case PracticeConfigurationFeature::snapIsland:
        return QStringLiteral("snapIsland");
    case PracticeConfigurationFeature::layouts:
        return QStringLiteral("layouts");
    case PracticeConfigurationFeature::tiling:
        return QStringLiteral("tiling");
    case PracticeConfigurationFeature::switcher:
        break;
    }
    return QStringLiteral("switcher");
}

void PrintTo(PracticeConfigurationFeature feature, std::ostream *os)
{
    *os << toString(feature).toStdString();
}

} // namespace Vorazar
