/*
 * Translates boolean and numeric settings to their key strings and back through two tables. The
 * numeric value of a setting is the index of its key, so both directions rest on the order of the
 * tables.
 */
#include "Features/Settings/SettingKeyPath.h"

#include "Shared/TableText.h"

#include <ostream>
#include <string_view>

namespace Vorazar {

namespace {

// Entries must stand in the order of the enum's values, counted from 0: "masterEnabled" is 0 and
// "commandTabEnabled" is 7. A surplus entry does not compile, but a missing one leaves an empty
// key at the end.
constexpr std::array<std::string_view, booleanSettingCount> booleanKeys{
    "masterEnabled",
    "edgeSnapEnabled",
    "edgeSnapAnywhereWithOption",
    "edgeSnapRestoresSizeOnDragAway",
    "snapIslandOnlyNotchedDisplays",
    "snapIslandEnabled",
    "snapIslandOnlyNearNotch",
    "commandTabEnabled",
    "dockPreviewEnabled",
    "flickDockEnabled",
    "aeroShakeEnabled",
    "missionControlEnabled",
    "appExposeRestoreWindows",
    "switcherIncludesOtherSpaces",
    "switcherLargeAppIcons",
    "switcherAppColorTint",
    "switcherAppNameFirst",
    "switcherFullWindowPreview",
    "dockPreviewIncludesOtherSpaces",
    "dockPreviewFinderDisks",
    "dockPreviewSwapsMinimizedWindowClicks",
    "dockPreviewFullWindowPreview",
    "windowAnimationsEnabled",
    "preferNativeWindowTiling",
    "cycleSplitWidthsWithArrowShortcuts",
    "launchAtLogin",
    "openSettingsAtLaunch",
    "hasCompletedOnboarding",
    "onboardingReturnsToSettings",
    "analyticsEnabled",
    "analyticsDiagnosticsEnabled",
};

// Read across, then down: "snapGap" is 0 and "dockHoverDelay" is 4.
constexpr std::array<std::string_view, numericSettingCount> numericKeys{
    "snapGap",        "maximumTiledWindows", "edgeThreshold",           "edgeCornerZoneSize",
    "dockHoverDelay", "shakeSensitivity",    "windowAnimationDuration",
};

template <typename Setting, std::size_t N>
std::optional<Setting> fromKey(const std::array<std::string_view, N> &keys, QStringView key)
{
    for (std::size_t i = 0; i < N; ++i) {
        // The match is exact and case-sensitive, so "snapgap" finds nothing while "snapGap" gives
        // index 0.
        if (key == QLatin1StringView(keys[i].data(), qsizetype(keys[i].size())))
            return static_cast<Setting>(i);
    }
    return std::nullopt;
}

} // namespace

// The setting must lie within the table, from 0 to booleanSettingCount - 1; the index is not
// checked.
QString settingKey(BooleanSetting setting) { return fromView(booleanKeys[static_cast<std::size_t>(setting)]); }

QString settingKey(NumericSetting setting) { return fromView(numericKeys[static_cast<std::size_t>(setting)]); }

QString toString(BooleanSetting setting) { return settingKey(setting); }

QString toString(NumericSetting setting) { return settingKey(setting); }

std::optional<BooleanSetting> booleanSettingFromKey(QStringView key)
{
    return fromKey<BooleanSetting>(booleanKeys, key);
}

std::optional<NumericSetting> numericSettingFromKey(QStringView key)
{
    return fromKey<NumericSetting>(numericKeys, key);
}

// GoogleTest finds PrintTo by argument-dependent lookup, so a failed expectation shows the key
// instead of a number.
void PrintTo(BooleanSetting setting, std::ostream *os) { *os << toString(setting).toStdString(); }

void PrintTo(NumericSetting setting, std::ostream *os) { *os << toString(setting).toStdString(); }

} // namespace Vorazar
