#pragma once

#include <QSet>
#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <iosfwd>
#include <optional>

namespace Vorazar {

// The features a remote kill switch can take away. The raw value is the case name.
enum class ProductFeature {
    layouts,
    tiling,
    edgeSnap,
    snapIsland,
    commandTab,
    dockPreview,
    flickDock,
    aeroShake,
    missionControl,
};

inline constexpr std::size_t productFeatureCount = 9;

// Every case in declaration order; flags are evaluated in this order.
inline constexpr std::array<ProductFeature, productFeatureCount> allProductFeatures{
    ProductFeature::layouts,    ProductFeature::tiling,     ProductFeature::edgeSnap,
    ProductFeature::snapIsland, ProductFeature::commandTab, ProductFeature::dockPreview,
    ProductFeature::flickDock,  ProductFeature::aeroShake,  ProductFeature::missionControl,
};

QString rawValue(ProductFeature feature);
QString toString(ProductFeature feature); // same as rawValue
std::optional<ProductFeature> productFeatureFromRawValue(QStringView rawValue);

// The kill-switch flag key ("vorazar-feature-...").
QString flagKey(ProductFeature feature);
// The flag key that hides the feature's settings section ("vorazar-sidebar-...").
QString sidebarFlagKey(ProductFeature feature);

inline size_t qHash(ProductFeature feature, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(feature), seed);
}

void PrintTo(ProductFeature feature, std::ostream *os);

} // namespace Vorazar
