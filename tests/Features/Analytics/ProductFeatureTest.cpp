/*
 * Pins the feature names and flag keys to literal strings and checks how flag answers turn into a
 * set of disabled features. The expected strings are written out rather than derived, so a renamed
 * or reordered feature shows up as a failure. The availability test hands resolve() a lookup
 * function that answers a key with a boolean or gives back the fallback, then reads the result
 * both as a set and through isAvailable().
 */
#include "Features/Analytics/ProductFeature.h"
#include "Features/Analytics/ProductFeatureAvailability.h"

#include <gtest/gtest.h>

#include <QHash>

using namespace Vorazar;

TEST(ProductFeature, RawValuesAndFlagKeys)
{
    struct Case {
        ProductFeature feature;
        const char *rawValue;
        const char *flagKey;
        const char *sidebarFlagKey;
    };
    // The rows must keep the order of allProductFeatures, as the two are compared by index. Keys
    // can't be formed from the raw value by rule: tiling has multi-window-tiling, commandTab has
    // cmd-tab-plus and missionControl has mission-control-pro.
    const Case cases[] = {
        {ProductFeature::layouts, "layouts", "vorazar-feature-layouts", "vorazar-sidebar-layouts"},
        {ProductFeature::tiling, "tiling", "vorazar-feature-multi-window-tiling",
         "vorazar-sidebar-multi-window-tiling"},
        {ProductFeature::edgeSnap, "edgeSnap", "vorazar-feature-edge-snap", "vorazar-sidebar-edge-snap"},
        {ProductFeature::snapIsland, "snapIsland", "vorazar-feature-snap-island", "vorazar-sidebar-snap-island"},
        {ProductFeature::commandTab, "commandTab", "vorazar-feature-cmd-tab-plus", "vorazar-sidebar-cmd-tab-plus"},
        {ProductFeature::dockPreview, "dockPreview", "vorazar-feature-dock-preview", "vorazar-sidebar-dock-preview"},
        {ProductFeature::flickDock, "flickDock", "vorazar-feature-flick-dock", "vorazar-sidebar-flick-dock"},
        {ProductFeature::aeroShake, "aeroShake", "vorazar-feature-aero-shake", "vorazar-sidebar-aero-shake"},
        {ProductFeature::missionControl, "missionControl", "vorazar-feature-mission-control-pro",
         "vorazar-sidebar-mission-control-pro"},
    };
    // An assertion that ends the test, because the loop below indexes both lists up to the number
    // of rows.
    ASSERT_EQ(std::size(cases), allProductFeatures.size());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.rawValue);
        EXPECT_EQ(allProductFeatures[i], c.feature);
        EXPECT_EQ(rawValue(c.feature), QString::fromLatin1(c.rawValue));
        EXPECT_EQ(productFeatureFromRawValue(QString::fromLatin1(c.rawValue)), c.feature);
        EXPECT_EQ(flagKey(c.feature), QString::fromLatin1(c.flagKey));
        EXPECT_EQ(sidebarFlagKey(c.feature), QString::fromLatin1(c.sidebarFlagKey));
    }
    // The match is case-sensitive: the valid raw value is edgeSnap. Text without an exact match
    // gives nullopt, not some default feature.
    EXPECT_EQ(productFeatureFromRawValue(u"EdgeSnap"), std::nullopt);
    EXPECT_EQ(productFeatureFromRawValue(u""), std::nullopt);
}

TEST(ProductFeatureAvailability, OnlyAnExplicitFalseSwitchesAFeatureOff)
{
    EXPECT_TRUE(ProductFeatureAvailability::resolve({}).disabledFeatures.isEmpty());

    // The service answers the fallback for keys it holds no boolean for (missing, variant).
    const QHash<QString, bool> flags{{QStringLiteral("vorazar-feature-edge-snap"), false},
                                     {QStringLiteral("vorazar-feature-layouts"), true}};
    QList<bool> fallbacks;
    // Of the nine keys asked for, edge-snap answers false, layouts answers true and the other
    // seven give back the fallback, so a single feature ends up disabled.
    const auto availability = ProductFeatureAvailability::resolve([&](const QString &key, bool fallback) {
        fallbacks << fallback;
        return flags.value(key, fallback);
    });
    EXPECT_EQ(availability.disabledFeatures, QSet<ProductFeature>{ProductFeature::edgeSnap});
    EXPECT_FALSE(availability.isAvailable(ProductFeature::edgeSnap));
    EXPECT_TRUE(availability.isAvailable(ProductFeature::layouts));
    // One entry per lookup: nine features, each asked for once with true as the fallback. This is
    // what keeps a feature on when its flag is missing.
    EXPECT_EQ(fallbacks, QList<bool>(9, true));

    // Sidebar keys are separate flags: they never switch a feature off.
    const auto sidebarOnly = ProductFeatureAvailability::resolve(
        [](const QString &key, bool fallback) { return key.startsWith(u"vorazar-sidebar-") ? false : fallback; });
    // The lookup would answer false for a sidebar key, but the feature keys get their fallback of
    // true, so the set stays empty.
    EXPECT_TRUE(sidebarOnly.disabledFeatures.isEmpty());
}
