/*
 * Restoring defaults is checked on three points: which settings a page puts back, what a restore
 * of everything spares, and that a restore writes even values that are already default. The first
 * two tests move every setting off its default, restore, and compare snapshots keyed by setting
 * name, in memory and after another launch. That move has to come first, because a setting still
 * at its default could not show up as restored. The third test counts recorded writes instead,
 * since comparing equal values would show nothing.
 */
#include "PreferencesStoreFixture.h"

#include <QJsonDocument>

using namespace Vorazar;
using namespace Vorazar::Testing;

namespace {

// One page and the keys its restore must change; any setting not listed in restored is thereby
// expected to keep its changed value.
struct SectionCase {
    SettingsSection section;
    QStringList restored;
};

// What each page's restore changes. No page touches masterEnabled, the login item, the onboarding
// progress or another page's settings.
const SectionCase sectionCases[] = {
    {SettingsSection::general, {"openSettingsAtLaunch", "analyticsEnabled", "analyticsDiagnosticsEnabled"}},
    {SettingsSection::appearance, {"windowAnimationsEnabled", "windowAnimationDuration", "preferNativeWindowTiling"}},
    {SettingsSection::layouts, {"snapGap", "cycleSplitWidthsWithArrowShortcuts"}},
    {SettingsSection::tiling, {"snapGap", "maximumTiledWindows"}},
    {SettingsSection::edgeSnap,
     {"edgeSnapEnabled", "edgeSnapAnywhereWithOption", "edgeSnapRestoresSizeOnDragAway", "edgeThreshold",
      "edgeCornerZoneSize", "snapGap", "edgeSnapAssignments"}},
    // The Snap Island page shows the gap control but does not restore the gap.
    {SettingsSection::snapIsland,
     {"snapIslandEnabled", "snapIslandOnlyNearNotch", "snapIslandOnlyNotchedDisplays", "snapIslandConfiguration"}},
    {SettingsSection::commandTab,
     {"commandTabEnabled", "switcherIncludesOtherSpaces", "switcherFullWindowPreview", "switcherLargeAppIcons",
      "switcherAppColorTint", "switcherAppNameFirst", "switcherPriorityApps"}},
    {SettingsSection::dockPreview,
     {"dockPreviewEnabled", "dockPreviewIncludesOtherSpaces", "dockPreviewSwapsMinimizedWindowClicks",
      "dockPreviewFullWindowPreview", "dockPreviewFinderDisks", "dockHoverDelay"}},
    {SettingsSection::flickDock, {"flickDockEnabled"}},
    {SettingsSection::aeroShake, {"aeroShakeEnabled", "shakeSensitivity"}},
    {SettingsSection::missionControl, {"missionControlEnabled", "appExposeRestoreWindows"}},
    {SettingsSection::shortcuts, {}}, // the shortcut tables only
    {SettingsSection::about, {}},
    {SettingsSection::diagnostics, {}},
};

// A suite of its own, because gtest instantiates parameterized tests by suite name: the
// instantiation at the end covers the tests here and not those defined on the base fixture.
class PreferencesStoreRestoreBackends : public PreferencesStoreBackends {};

// differingKeys() returns sorted keys while the table above does not list them sorted, so the
// expected side has to be sorted before the two are compared.
QStringList sorted(QStringList keys)
{
    keys.sort();
    return keys;
}

} // namespace

// Starting from a value other than the default everywhere, a page restore puts exactly its own
// settings back to the fresh-install values, in memory, in the domain and for the next launch.
TEST_P(PreferencesStoreRestoreBackends, RestoringAPageRestoresExactlyItsSettings)
{
    // Compares counts, so a page added to the enumeration needs a row in the table before this
    // compiles.
    static_assert(std::size(sectionCases) == settingsSectionCount);
    const QVariantMap fresh = freshSettingValues();
    for (const auto &c : sectionCases) {
        SCOPED_TRACE(toString(c.section).toStdString());
        // From the second round on, this launch starts from what the previous round stored. That
        // does not matter, as the next line overwrites every setting.
        PreferencesStore &store = launch();
        changeEverySetting(store);
        const QVariantMap changed = settingValues(store);
        const QVariantMap storedBefore = storedValues();

        store.restoreDefaults(c.section);

        const QVariantMap after = settingValues(store);
        // Every setting was off its default, so a restored key must differ from the changed
        // snapshot and an untouched one must not. For aeroShake that leaves aeroShakeEnabled and
        // shakeSensitivity.
        EXPECT_EQ(differingKeys(changed, after), sorted(c.restored));
        for (const QString &key : c.restored)
            EXPECT_EQ(after.value(key), fresh.value(key)) << key.toStdString();
        // The stored side must change under the same keys, so a restore that only updated memory,
        // or wrote some other page's key, fails here.
        EXPECT_EQ(differingKeys(storedBefore, storedValues()), sorted(c.restored));
        EXPECT_EQ(settingValues(launch()), after);
    }
}

TEST_P(PreferencesStoreRestoreBackends, RestoringEverythingKeepsLoginAndOnboardingState)
{
    PreferencesStore &store = launch();
    changeEverySetting(store);
    // Guards the check further down: masterEnabled is on by default, so finding it on after the
    // restore proves something only if it was off before. No single page restores it.
    ASSERT_FALSE(store.masterEnabled.value());
    const QVariantMap changed = settingValues(store);

    store.restoreAllDefaults();

    const QStringList kept{"launchAtLogin", "hasCompletedOnboarding", "onboardingReturnsToSettings",
                           "onboardingResumeChapter"};
    // Built from the fresh values with the kept keys put back to their changed ones, so a setting
    // that is wrongly spared and one that is wrongly reset both show as a difference.
    QVariantMap expected = freshSettingValues();
    for (const QString &key : kept)
        expected.insert(key, changed.value(key));
    EXPECT_EQ(settingValues(store), expected);
    EXPECT_TRUE(store.masterEnabled.value());
    EXPECT_EQ(settingValues(launch()), expected);
}

TEST(PreferencesStoreRestore, RestoresAssignEvenWhenTheValuesAreAlreadyDefault)
{
    RecordingUserDefaults domain;
    NotificationCenter notifications;
    PreferencesStore store(domain, notifications);
    domain.writes.clear(); // the shortcut tables written at construction

    // Both settings are at their defaults already, so these two writes come from the assignment
    // itself, the boolean before the number.
    store.restoreDefaults(SettingsSection::aeroShake);
    EXPECT_EQ(domain.writtenKeys(), (QStringList{"aeroShakeEnabled", "shakeSensitivity"}));

    domain.writes.clear();
    store.restoreDefaults(SettingsSection::commandTab);
    ASSERT_EQ(domain.writtenKeys().last(), "switcherPriorityApps");
    // Compact output makes the comparison independent of how the empty list was spaced when it was
    // written.
    EXPECT_EQ(QJsonDocument::fromJson(domain.writes.last().value.toByteArray()).toJson(QJsonDocument::Compact), "[]");

    domain.writes.clear();
    store.restoreDefaults(SettingsSection::about);
    store.restoreDefaults(SettingsSection::diagnostics);
    EXPECT_TRUE(domain.writes.isEmpty());

    // Each simple setting of the tables once, then the structured settings, then both shortcut
    // tables.
    domain.writes.clear();
    store.restoreAllDefaults();
    // Rebuilt from the store's own tables, in order: booleans, numbers, structured settings,
    // shortcut keys. The comparison is exact, so a key written twice or out of turn fails.
    QStringList expected;
    for (const BooleanSetting setting : PreferencesStore::booleanSettings())
        expected.append(settingKey(setting));
    for (const NumericSetting setting : PreferencesStore::numericSettings())
        expected.append(settingKey(setting));
    expected << "snapIslandConfiguration"
             << "edgeSnapAssignments"
             << "switcherPriorityApps";
    expected << "shortcuts"
             << "shortcutsKnownActions"
             << "commandShortcuts"
             << "shortcutKnownCommands";
    EXPECT_EQ(domain.writtenKeys(), expected);
    // 28 booleans, 7 numbers, 3 structured settings and 4 shortcut keys make 42 writes. The
    // expected list comes from the same tables as the restore, so only this count notices an entry
    // missing from them.
    EXPECT_EQ(expected.size(), 28 + 7 + 3 + 4);
}

INSTANTIATE_TEST_SUITE_P(Backends, PreferencesStoreRestoreBackends,
                         ::testing::Values(Backend::memory, Backend::iniFile), backendName);
