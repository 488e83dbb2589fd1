/*
 * Keeps one table that ties a feature to its raw name and kill-switch key, and answers the
 * conversions from it. Lookups by feature use the enum value as the row index, so rows must stand
 * in case order, which the static_assert checks while compiling. Lookup by name searches the rows
 * instead, and sidebar keys are derived rather than stored.
 */
#include "Features/Analytics/ProductFeature.h"

#include "Shared/EnumCases.h"
#include "Shared/EnumLookup.h"
#include "Shared/TableText.h"

#include <ostream>
#include <string_view>

namespace Vorazar {

namespace {

// The key has its own column because it cannot be built from the raw value: commandTab has
// "vorazar-feature-cmd-tab-plus".
struct FeatureInfo {
    ProductFeature feature;
    std::string_view rawValue;
    std::string_view flagKey;
};

constexpr std::array<FeatureInfo, productFeatureCount> featureTable{{
    {ProductFeature::layouts, "layouts", "vorazar-feature-layouts"},
    {ProductFeature::tiling, "tiling", "vorazar-feature-multi-window-tiling"},
    {ProductFeature::edgeSnap, "edgeSnap", "vorazar-feature-edge-snap"},
    {ProductFeature::snapIsland, "snapIsland", "vorazar-feature-snap-island"},
    {ProductFeature::commandTab, "commandTab", "vorazar-feature-cmd-tab-plus"},
    {ProductFeature::dockPreview, "dockPreview", "vorazar-feature-dock-preview"},
    {ProductFeature::flickDock, "flickDock", "vorazar-feature-flick-dock"},
    {ProductFeature::aeroShake, "aeroShake", "vorazar-feature-aero-shake"},
    {ProductFeature::missionControl, "missionControl", "vorazar-feature-mission-control-pro"},
}};

static_assert(rowsFollowCases(featureTable, allProductFeatures, &FeatureInfo::feature));

// There is no range check, so the argument must be one of the declared cases.
const FeatureInfo &info(ProductFeature feature) { return featureTable[static_cast<std::size_t>(feature)]; }

constexpr std::string_view featurePrefix = "vorazar-feature-";
constexpr std::string_view sidebarPrefix = "vorazar-sidebar-";

} // namespace

QString rawValue(ProductFeature feature) { return fromView(info(feature).rawValue); }

QString toString(ProductFeature feature) { return rawValue(feature); }

std::optional<ProductFeature> productFeatureFromRawValue(QStringView rawValue)
{
    // The raw values are plain ASCII, so a Latin-1 view over their bytes gives the right text
    // without building a QString.
    return caseWithRawValue(
        featureTable, rawValue,
        [](const FeatureInfo &row) { return QLatin1StringView(row.rawValue.data(), qsizetype(row.rawValue.size())); },
        &FeatureInfo::feature);
}

QString flagKey(ProductFeature feature) { return fromView(info(feature).flagKey); }

QString sidebarFlagKey(ProductFeature feature)
{
    // Every kill-switch key starts with the feature prefix; only that occurrence is replaced.
    const std::string_view key = info(feature).flagKey;
    // For tiling, dropping the 16 prefix characters leaves "multi-window-tiling", which gives
    // "vorazar-sidebar-multi-window-tiling".
    return fromView(sidebarPrefix) + fromView(key.substr(featurePrefix.size()));
}

// GoogleTest finds this overload by argument-dependent lookup and prints the case name instead of
// raw bytes.
void PrintTo(ProductFeature feature, std::ostream *os) { *os << toString(feature).toStdString(); }

} // namespace Vorazar
