/*
 * Pins the fixed tables behind the settings sidebar and the rules that read them. A section may
 * belong to a product feature; flags resolve to a set of hidden features, and that set decides
 * which groups are listed and whether a stored selection can be restored. Sections without a
 * feature cannot be hidden, so General is there to fall back on. The last test covers the
 * operational status, which comes from two conditions and supplies the text for features that are
 * switched on.
 */
#include "Features/Settings/FeatureCatalog.h"
#include "Features/Settings/ProductFeatureSidebarVisibility.h"
#include "Features/Settings/SettingsOperationalStatus.h"
#include "Features/Settings/SettingsSection.h"

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {
using enum SettingsSection;

ProductFeatureSidebarVisibility hiding(QSet<ProductFeature> features)
{
    return ProductFeatureSidebarVisibility{std::move(features)};
}

// Hides every product feature, which leaves exactly the sections that belong to none.
ProductFeatureSidebarVisibility hidingEverything()
{
    return hiding(QSet<ProductFeature>(allProductFeatures.begin(), allProductFeatures.end()));
}
} // namespace

TEST(SettingsSection, TitlesSymbolsAndFeatures)
{
    struct Case {
        SettingsSection section;
        const char *rawValue;
        const char *title;
        const char *icon;
        std::optional<ProductFeature> productFeature;
        bool hasDescriptor;
    };
    // The rows stand in the order of allSettingsSections and are compared by index, so reordering
    // the sections means reordering them here. Layouts and Multi-window Tiling have a product
    // feature but no descriptor, so the one does not imply the other.
    const Case cases[] = {
        {general, "general", "General", "gearshape", std::nullopt, false},
        {appearance, "appearance", "Motion", "slider.horizontal.3", std::nullopt, false},
        {layouts, "layouts", "Layouts", "rectangle.split.2x2", ProductFeature::layouts, false},
        {tiling, "tiling", "Multi-window Tiling", "rectangle.split.3x1", ProductFeature::tiling, false},
        {edgeSnap, "edgeSnap", "Edge Snap", "arrow.down.left.and.arrow.up.right.square", ProductFeature::edgeSnap,
         true},
        {snapIsland, "snapIsland", "Snap Island", "capsule.portrait", ProductFeature::snapIsland, true},
        {commandTab, "commandTab", "Window Switcher", "command", ProductFeature::commandTab, true},
        {dockPreview, "dockPreview", "Panel Previews", "dock.rectangle", ProductFeature::dockPreview, true},
        {flickDock, "flickDock", "Panel Flick", "cursorarrow.click.2", ProductFeature::flickDock, true},
        {aeroShake, "aeroShake", "Shake to Minimize", "waveform.path", ProductFeature::aeroShake, true},
        {missionControl, "missionControl", "Mission Control Keys", "rectangle.3.group.bubble",
         ProductFeature::missionControl, true},
        {shortcuts, "shortcuts", "Shortcuts", "keyboard", std::nullopt, false},
        {about, "about", "App Information", "info.circle", std::nullopt, false},
        {diagnostics, "diagnostics", "Diagnostics", "stethoscope", std::nullopt, false},
    };
    // The loop uses one index for both lists, so different lengths have to stop the test first.
    ASSERT_EQ(std::size(cases), allSettingsSections.size());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.rawValue);
        EXPECT_EQ(allSettingsSections[i], c.section);
        EXPECT_EQ(rawValue(c.section), QString::fromLatin1(c.rawValue));
        // The raw name has to lead back to its section, because the stored selection is kept in
        // that form.
        EXPECT_EQ(settingsSectionFromRawValue(QString::fromLatin1(c.rawValue)), c.section);
        EXPECT_EQ(title(c.section), QString::fromLatin1(c.title));
        EXPECT_EQ(icon(c.section), QString::fromLatin1(c.icon));
        EXPECT_EQ(productFeature(c.section), c.productFeature);
        EXPECT_EQ(feature(c.section).has_value(), c.hasDescriptor);
        // Only a section with a descriptor takes its summary from it; for the others the optional
        // is empty and must not be read.
        if (c.hasDescriptor) {
            EXPECT_EQ(summary(c.section), feature(c.section)->detail);
        }
    }
    // Literal texts for both sources: Edge Snap's comes from its descriptor, while General and
    // Diagnostics have none and bring their own.
    EXPECT_EQ(summary(general), QStringLiteral("Permissions, startup, and privacy"));
    EXPECT_EQ(summary(edgeSnap), QStringLiteral("Drag a title bar to a screen edge or corner to snap it there."));
    EXPECT_EQ(summary(diagnostics), QStringLiteral("Record an issue, review window activity, and export diagnostics"));
}

TEST(SettingsSection, EveryCatalogFeatureTakesItsTitleFromItsSection)
{
    const auto features = FeatureCatalog::allFeatures();
    // An empty catalog would let the loop pass without checking anything.
    ASSERT_FALSE(features.isEmpty());
    for (const FeatureDescriptor &descriptor : features) {
        SCOPED_TRACE(descriptor.id.toStdString());
        // A descriptor's id is the raw name of its section, and this lookup depends on the two
        // being spelled alike.
        const auto section = settingsSectionFromRawValue(descriptor.id);
        ASSERT_TRUE(section.has_value()) << "a catalog feature without a section has no title source";
        EXPECT_EQ(descriptor.title, title(*section));
    }
}

TEST(SettingsSection, VisibleGroups)
{
    const auto allGroups = settingsSectionGroups();
    ASSERT_EQ(allGroups.size(), 5);
    EXPECT_EQ(allGroups[0], (SettingsSectionGroup{QStringLiteral("App"), {general, appearance, shortcuts}}));
    EXPECT_EQ(visibleSettingsSectionGroups({}), allGroups);

    // Arrange, Navigate and Focus lose all their sections and vanish with their headings, so five
    // groups become two and none is left empty.
    const auto minimal = visibleSettingsSectionGroups(hidingEverything());
    EXPECT_EQ(minimal,
              (QList<SettingsSectionGroup>{
                  {QStringLiteral("App"), {general, appearance, shortcuts}},
                  {QStringLiteral("Support"), {about, diagnostics}},
              }));

    // Hiding one of several sections keeps the group, with the remaining ones in their order.
    const auto withoutIsland = visibleSettingsSectionGroups(hiding({ProductFeature::snapIsland}));
    ASSERT_EQ(withoutIsland.size(), 5);
    EXPECT_EQ(withoutIsland[1], (SettingsSectionGroup{QStringLiteral("Arrange"), {layouts, tiling, edgeSnap}}));
}

TEST(SettingsSection, RestoringAStoredSelection)
{
    struct Case {
        const char *stored;
        ProductFeatureSidebarVisibility visibility;
        SettingsSection expected;
    };
    // The name must match exactly: "motion" is the title of the appearance section and not its
    // name, and " edgeSnap" is not trimmed, so both give General. "features" stands for Edge Snap
    // and is then checked for visibility like any other, which gives General when Edge Snap is
    // hidden. About and Diagnostics survive hiding everything.
    const Case cases[] = {
        {"features", {}, edgeSnap},
        {"features", hiding({ProductFeature::edgeSnap}), general},
        {"", {}, general},
        {"General", {}, general},
        {"motion", {}, general},
        {"appearance", {}, appearance},
        {"dockPreview", {}, dockPreview},
        {"dockPreview", hiding({ProductFeature::dockPreview}), general},
        {"about", hidingEverything(), about},
        {"diagnostics", hidingEverything(), diagnostics},
        {" edgeSnap", {}, general},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(restoredSettingsSection(QString::fromLatin1(c.stored), c.visibility), c.expected);
    }
}

TEST(ProductFeatureSidebarVisibility, ResolvesSidebarFlagsOnly)
{
    // Without a lookup nothing is hidden.
    EXPECT_TRUE(ProductFeatureSidebarVisibility::resolve({}).hiddenFeatures.isEmpty());
    // Answers false for one sidebar flag and one feature flag and hands back the fallback for
    // other keys. Only the sidebar flag may hide a section, so Edge Snap goes and Panel Previews
    // stays.
    const auto visibility = ProductFeatureSidebarVisibility::resolve([](const QString &key, bool fallback) {
        if (key == u"vorazar-sidebar-edge-snap" || key == u"vorazar-feature-dock-preview")
            return false;
        return fallback;
    });
    EXPECT_EQ(visibility.hiddenFeatures, QSet<ProductFeature>{ProductFeature::edgeSnap});
    EXPECT_FALSE(isVisible(edgeSnap, visibility));
    EXPECT_TRUE(isVisible(dockPreview, visibility));
}

TEST(SettingsOperationalStatus, ResolveTitlesAndLabels)
{
    using enum SettingsOperationalStatus;
    // A false first argument means paused whatever the second says; the second only decides
    // between setup required and running.
    EXPECT_EQ(resolveOperationalStatus(false, false), paused);
    EXPECT_EQ(resolveOperationalStatus(false, true), paused);
    EXPECT_EQ(resolveOperationalStatus(true, false), setupRequired);
    EXPECT_EQ(resolveOperationalStatus(true, true), running);

    struct Case {
        SettingsOperationalStatus status;
        const char *title;
        SettingsStatusStyle style;
        const char *enabledLabel;
    };
    // A feature that is switched on borrows the status title until the application runs, and only
    // then reads "On".
    const Case cases[] = {
        {paused, "Paused", SettingsStatusStyle::secondary, "Paused"},
        {setupRequired, "Setup required", SettingsStatusStyle::orange, "Setup required"},
        {running, "Running", SettingsStatusStyle::green, "On"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(title(c.status), QString::fromLatin1(c.title));
        EXPECT_EQ(foregroundStyle(c.status), c.style);
        EXPECT_EQ(featureLabel(c.status, true), QString::fromLatin1(c.enabledLabel));
        // A feature that is switched off says so in every status, so a pause or a missing setup
        // never covers it.
        EXPECT_EQ(featureLabel(c.status, false), QStringLiteral("Off"));
    }
}
