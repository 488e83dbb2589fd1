#pragma once

#include "Shared/EnumCases.h"

#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <iosfwd>
#include <optional>

namespace Vorazar {

// References to the simple settings of the preferences store, so catalogs and restore tables can
// name a setting without looking it up by a string. The raw value is the setting's key, which is
// also its property name. Cases follow the store's declaration order.
enum class BooleanSetting {
    masterEnabled,
    edgeSnapEnabled,
    edgeSnapAnywhereWithOption,
    edgeSnapRestoresSizeOnDragAway,
    snapIslandOnlyNotchedDisplays,
    snapIslandEnabled,
    snapIslandOnlyNearNotch,
    commandTabEnabled,
    dockPreviewEnabled,
    flickDockEnabled,
    aeroShakeEnabled,
    missionControlEnabled,
    appExposeRestoreWindows,
    switcherIncludesOtherSpaces,
    switcherLargeAppIcons,
    switcherAppColorTint,
    switcherAppNameFirst,
    switcherFullWindowPreview,
    dockPreviewIncludesOtherSpaces,
    dockPreviewFinderDisks,
    dockPreviewSwapsMinimizedWindowClicks,
    dockPreviewFullWindowPreview,
    windowAnimationsEnabled,
    preferNativeWindowTiling,
    cycleSplitWidthsWithArrowShortcuts,
    launchAtLogin,
    openSettingsAtLaunch,
    hasCompletedOnboarding,
    onboardingReturnsToSettings,
    analyticsEnabled,
    analyticsDiagnosticsEnabled,
};

inline constexpr std::size_t booleanSettingCount = 31;

enum class NumericSetting {
    snapGap,
    maximumTiledWindows,
    edgeThreshold,
    edgeCornerZoneSize,
    dockHoverDelay,
    shakeSensitivity,
    windowAnimationDuration,
};

inline constexpr std::size_t numericSettingCount = 7;

inline constexpr std::array<BooleanSetting, booleanSettingCount> allBooleanSettings =
    enumCases<BooleanSetting, booleanSettingCount>();

inline constexpr std::array<NumericSetting, numericSettingCount> allNumericSettings =
    enumCases<NumericSetting, numericSettingCount>();

QString settingKey(BooleanSetting setting);
QString settingKey(NumericSetting setting);
QString toString(BooleanSetting setting); // the key
QString toString(NumericSetting setting); // the key
std::optional<BooleanSetting> booleanSettingFromKey(QStringView key);
std::optional<NumericSetting> numericSettingFromKey(QStringView key);

void PrintTo(BooleanSetting setting, std::ostream *os);
void PrintTo(NumericSetting setting, std::ostream *os);

} // namespace Vorazar
