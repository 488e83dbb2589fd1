/*
 * Pins down the catalogue of features, options and tuning controls that the settings are built
 * from. The entries are tied together by names: a descriptor's id leads to a settings section and
 * a product feature, and an option's or control's key path leads to a stored setting, which has a
 * text key of its own. The tests follow these links and fix the order, the wording and the number
 * formats, so a renamed id or a moved entry shows up here.
 */
#include "Features/Settings/FeatureCatalog.h"

#include <gtest/gtest.h>

#include <QLocale>

using namespace Vorazar;

namespace {
using enum SettingsSection;

// Reduces controls to their ids in the same order, so a failed comparison prints short names and a
// change of order counts as a difference.
QStringList ids(const QList<TuningControl> &controls)
{
    QStringList result;
    for (const auto &control : controls)
        result << control.id;
    return result;
}
} // namespace

TEST(FeatureCatalog, FeaturesInGroupOrder)
{
    QStringList featureIds;
    for (const auto &descriptor : FeatureCatalog::allFeatures())
        featureIds << descriptor.id;
    EXPECT_EQ(featureIds,
              QStringList(
                  {"edgeSnap", "snapIsland", "commandTab", "dockPreview", "flickDock", "aeroShake", "missionControl"}));
    const auto &groups = FeatureCatalog::groups();
    // Stops the test on a wrong count, because the next lines index into the list.
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(groups[1].id, QStringLiteral("navigate"));
    EXPECT_EQ(groups[1].detail, QStringLiteral("Reach the window you want without hunting."));
    EXPECT_EQ(FeatureCatalog::feature(u"general"), std::nullopt);
    EXPECT_EQ(FeatureCatalog::feature(u"about"), std::nullopt);
    // Lookup is case-sensitive: "edgeSnap" is found further down, "EdgeSnap" is not. The two ids
    // before it are settings sections that have no feature descriptor.
    EXPECT_EQ(FeatureCatalog::feature(u"EdgeSnap"), std::nullopt);

    // Every descriptor's id is a settings section whose product feature case has the same name.
    for (const auto &descriptor : FeatureCatalog::allFeatures()) {
        SCOPED_TRACE(descriptor.id.toStdString());
        // Follows one id along both paths. For "edgeSnap", the section found by that name must map
        // to the same product feature as the name looked up directly, so renaming a case in just
        // one of the enumerations fails here.
        const auto section = settingsSectionFromRawValue(descriptor.id);
        ASSERT_TRUE(section.has_value());
        EXPECT_EQ(productFeature(*section), productFeatureFromRawValue(descriptor.id));
        EXPECT_EQ(descriptor.requiresScreenRecording,
                  descriptor.id == u"commandTab" || descriptor.id == u"dockPreview");
    }
    const auto edge = FeatureCatalog::feature(u"edgeSnap");
    EXPECT_EQ(edge->keyPath, BooleanSetting::edgeSnapEnabled);
    EXPECT_EQ(edge->snapZones.size(), 8);
    EXPECT_EQ(edge->snapZones.first(), EdgeSnapZone::left);
    EXPECT_EQ(edge->snapZones.last(), EdgeSnapZone::bottomRight);
    EXPECT_TRUE(FeatureCatalog::feature(u"flickDock")->options.isEmpty());
}

TEST(FeatureCatalog, OptionsReachSettingsThroughKeyPaths)
{
    // Pairs each accessor with the id and the setting it must carry. An option copied from another
    // with its old key path left in would switch the wrong setting, and the mismatch would show in
    // this table.
    struct Case {
        const FeatureOption &option;
        const char *id;
        BooleanSetting setting;
        bool isAppearance;
    };
    const Case cases[] = {
        {FeatureCatalog::switcherOtherSpaces(), "switcherOtherSpaces", BooleanSetting::switcherIncludesOtherSpaces,
         false},
        {FeatureCatalog::dockPreviewOtherSpaces(), "dockPreviewOtherSpaces",
         BooleanSetting::dockPreviewIncludesOtherSpaces, false},
        {FeatureCatalog::dockPreviewMinimizedWindowClicks(), "dockPreviewMinimizedWindowClicks",
         BooleanSetting::dockPreviewSwapsMinimizedWindowClicks, false},
        {FeatureCatalog::switcherLargeAppIcons(), "switcherLargeAppIcons", BooleanSetting::switcherLargeAppIcons, true},
        {FeatureCatalog::switcherAppColorTint(), "switcherAppColorTint", BooleanSetting::switcherAppColorTint, true},
        {FeatureCatalog::switcherAppNameFirst(), "switcherAppNameFirst", BooleanSetting::switcherAppNameFirst, true},
        {FeatureCatalog::appExposeRestoreWindows(), "appExposeRestoreWindows", BooleanSetting::appExposeRestoreWindows,
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(c.option.id, QString::fromLatin1(c.id));
        EXPECT_EQ(c.option.keyPath, c.setting);
        EXPECT_EQ(c.option.isAppearance, c.isAppearance);
    }
    // Same texts, different ids and settings.
    auto switcher = FeatureCatalog::switcherOtherSpaces();
    auto dock = FeatureCatalog::dockPreviewOtherSpaces();
    EXPECT_EQ(switcher.trueDetail, dock.trueDetail);
    switcher.id = dock.id;
    switcher.keyPath = dock.keyPath;
    EXPECT_EQ(switcher, dock);
    EXPECT_EQ(FeatureCatalog::appExposeRestoreWindows().detail,
              QStringLiteral("Add selectable windows that App Exposé leaves out. Screen Recording enables previews."));
    EXPECT_EQ(FeatureCatalog::edgeCornerZone().id, QStringLiteral("edgeCornerZone"));
    EXPECT_EQ(FeatureCatalog::edgeCornerZone().keyPath, NumericSetting::edgeCornerZoneSize);
}

TEST(FeatureCatalog, TuningPerSection)
{
    // A section can show a control without restoring it. The Snap Island section displays snapGap
    // but has an empty restore list, so restoring that section leaves the shared gap as it is,
    // while layouts, tiling and edgeSnap both show and restore it.
    struct Case {
        SettingsSection section;
        QStringList displayed;
        QStringList restored;
    };
    const Case cases[] = {
        {layouts, {"snapGap"}, {"snapGap"}},
        {tiling, {"snapGap"}, {"snapGap"}},
        {edgeSnap, {"edgeThreshold", "edgeCornerZone", "snapGap"}, {"edgeThreshold", "edgeCornerZone", "snapGap"}},
        {snapIsland, {"snapGap"}, {}},
        {dockPreview, {"dockHoverDelay"}, {"dockHoverDelay"}},
        {aeroShake, {"shakeSensitivity"}, {"shakeSensitivity"}},
        {general, {}, {}},
        {appearance, {}, {}},
        {commandTab, {}, {}},
        {shortcuts, {}, {}},
        {about, {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(toString(c.section).toStdString());
        EXPECT_EQ(ids(FeatureCatalog::displayedTuning(c.section)), c.displayed);
        EXPECT_EQ(ids(FeatureCatalog::tuning(c.section)), c.restored);
    }
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(FeatureCatalog::spacing().range, (TuningRange{0, 32}));
    EXPECT_EQ(FeatureCatalog::spacing().searchTerms, QStringLiteral("spacing gap margin"));
    EXPECT_EQ(FeatureCatalog::dockHoverDelay().step, std::nullopt);
}

TEST(FeatureCatalog, FormattingIgnoresTheLocale)
{
    // Holds the default locale so that it can be put back at the end. The checks between are
    // EXPECT and not ASSERT, which would return early on a failure and leave German set for the
    // tests that follow.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(FeatureCatalog::spacing().formatted(8), QStringLiteral("8 px"));
    EXPECT_EQ(FeatureCatalog::edgeCornerZone().formatted(22), QStringLiteral("22%"));
    // German writes a decimal comma, so a formatter that used the default locale would give "0,45
    // s".
    EXPECT_EQ(FeatureCatalog::dockHoverDelay().formatted(0.45), QStringLiteral("0.45 s"));
    EXPECT_EQ(FeatureCatalog::shakeSensitivity().formatted(1), QStringLiteral("1.00\u00D7"));
    // Pixels are shown as whole numbers, rounded and not cut off: 12.6 becomes 13.
    EXPECT_EQ(FeatureCatalog::edgeTrigger().formatted(12.6), QStringLiteral("13 px"));
    TuningControl bare = FeatureCatalog::spacing();
    // With no unit, the space that would separate it from the number has to go too.
    bare.unit.clear();
    EXPECT_EQ(bare.formatted(4), QStringLiteral("4"));
    QLocale::setDefault(previous);
}

TEST(SettingKeyPath, KeysRoundTrip)
{
    // Goes from setting to key and back. If two settings had the same key, the lookup could return
    // only one of them, and the other would fail.
    for (const BooleanSetting setting : allBooleanSettings)
        EXPECT_EQ(booleanSettingFromKey(settingKey(setting)), setting);
    for (const NumericSetting setting : allNumericSettings)
        EXPECT_EQ(numericSettingFromKey(settingKey(setting)), setting);
    EXPECT_EQ(settingKey(BooleanSetting::analyticsDiagnosticsEnabled), QStringLiteral("analyticsDiagnosticsEnabled"));
    EXPECT_EQ(settingKey(NumericSetting::windowAnimationDuration), QStringLiteral("windowAnimationDuration"));
    EXPECT_EQ(booleanSettingFromKey(u"snapGap"), std::nullopt);
}
