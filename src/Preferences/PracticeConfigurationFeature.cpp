#include "Preferences/PracticeConfigurationFeature.h"

#include <ostream>

namespace Vorazar {

ProductFeature productFeature(PracticeConfigurationFeature feature)
{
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
        break;
    }
    return ProductFeature::commandTab;
}

QString invitation(PracticeConfigurationFeature feature)
{
    switch (feature) {
    case PracticeConfigurationFeature::edgeSnap:
        return QStringLiteral("Drag a sample window into the edges and corners, and change the distances beside the desktop.");
    case PracticeConfigurationFeature::snapIsland:
        return QStringLiteral("Drag a sample window up to the island and edit its layouts beside the desktop.");
    case PracticeConfigurationFeature::layouts:
        return QStringLiteral("Press your layout shortcuts on sample windows, with the same gap you set here.");
    case PracticeConfigurationFeature::tiling:
        return QStringLiteral("Tile the sample windows with your shortcut, gap, and window limit.");
    case PracticeConfigurationFeature::switcher:
        return QStringLiteral("Open the switcher on sample windows and change how the cards look.");
    }
    return {};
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
