#pragma once

#include "Features/Shortcuts/Recording/ShortcutCaptureCoordinator.h"
#include "Platform/Sim/SimKeyboardLayout.h"
#include "Platform/Sim/SimKeyboardTap.h"
#include "Platform/Sim/SimLocalKeyMonitor.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/NotificationCenter.h"

#include <gtest/gtest.h>

namespace Vorazar {

namespace RecordingKeys {
inline constexpr std::uint16_t keyA = 0;
inline constexpr std::uint16_t keyH = 4;
inline constexpr std::uint16_t keyQ = 12;
inline constexpr std::uint16_t returnKey = 36;
inline constexpr std::uint16_t deleteKey = 51;
inline constexpr std::uint16_t escapeKey = 53;
inline constexpr std::uint16_t rightArrow = 124;
inline constexpr std::uint64_t controlOption = ModifierFlag::control | ModifierFlag::option;
} // namespace RecordingKeys

// The simulated desktop's key path (head taps, then our windows' monitors while we are active),
// the store and the environment every recorder shares.
class ShortcutCaptureFixture : public ::testing::Test {
protected:
    ShortcutCaptureFixture()
    {
        tap.setLocalKeyMonitor(&localKeys);
        localKeys.setApplicationActive(true);
    }

    ShortcutCaptureEnvironment environment()
    {
        return {&tap, &localKeys, &alertSound, layout, [this] { return systemShortcuts; }};
    }

    // A key-down typed on the desktop; false when something swallowed it.
    bool press(std::uint16_t keyCode, std::uint64_t flags = 0)
    {
        return tap.post(Platform::KeyEventType::keyDown, {keyCode, flags});
    }

    InMemoryUserDefaults defaults;
    NotificationCenter notifications;
    PreferencesStore preferences{defaults, notifications};
    SimKeyboardTap tap;
    SimLocalKeyMonitor localKeys;
    SimAlertSound alertSound;
    SimKeyboardLayout layout;
    std::optional<QList<SystemShortcut>> systemShortcuts = QList<SystemShortcut>{};
    ShortcutCaptureRegistry registry;
};

} // namespace Vorazar
