#pragma once

#include "Features/Shortcuts/MenuKeyboardShortcut.h"
#include "Features/Shortcuts/ShortcutCommand.h"
#include "Features/Shortcuts/ShortcutDefinition.h"
#include "Platform/KeyboardTap.h"
#include "Platform/LocalKeyMonitor.h"
#include "Platform/ModifierState.h"
#include "Shared/Lifetime.h"
#include "Shared/Published.h"

#include <QList>
#include <QSet>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace Vorazar {

namespace Platform {
class KeyboardLayout;
class SymbolicHotKeys;
} // namespace Platform

// Captures the keyboard for the practice desktop: every key press and every change of the held
// modifiers goes to the guide, and practised combinations reach nothing else. Two sources: the
// keys of our own windows (a local monitor), and, when asked, a head tap that sees the switcher
// shortcuts before the rest of the desktop and swallows them while we are active. The held
// modifiers follow the keyboard's own state as well, so a release the window manager kept (its
// binding holds the keyboard while it runs) still puts the keycaps out. Main thread only.
class OnboardingKeyboardMonitor {
public:
    static constexpr std::uint16_t escapeKeyCode = 53;
    static constexpr std::uint16_t leftArrowKeyCode = 123;
    static constexpr std::uint16_t rightArrowKeyCode = 124;

    struct Environment {
        Platform::LocalKeyMonitor *localKeys = nullptr; // none: nothing is heard
        Platform::KeyboardTap *keyboardTap = nullptr; // none: the switcher is practised by clicks
        Platform::ModifierState *modifierState = nullptr;
        // The layout the menu shortcuts' keys are read in; none: US key names.
        const Platform::KeyboardLayout *keyboardLayout = nullptr;
        // The combinations other programs hold; none: none is known to be held.
        Platform::SymbolicHotKeys *hotKeysInForce = nullptr;
    };

    explicit OnboardingKeyboardMonitor(Environment environment);
    // Releases the monitor and the tap.
    ~OnboardingKeyboardMonitor();
    OnboardingKeyboardMonitor(const OnboardingKeyboardMonitor &) = delete;
    OnboardingKeyboardMonitor &operator=(const OnboardingKeyboardMonitor &) = delete;

    // The switcher's default launch binding (Super-Tab when the table has none).
    static ShortcutDefinition defaultSwitchShortcut();
    static std::optional<ShortcutDefinition> defaultReverseSwitchShortcut();
    // The application-menu commands' menu shortcuts, as their menu items carry them.
    static QList<MenuKeyboardShortcut> applicationMenuShortcutsToCapture(const CommandShortcuts &commands,
                                                                         const Platform::KeyboardLayout *layout);

    Published<int> eventNumber{0}; // one more for every recorded key press
    Published<std::uint64_t> heldModifiers{0}; // Shift, Control, Option and Command only
    Published<bool> isListening{false}; // the local monitor is installed
    Published<bool> canCaptureAppSwitch{false}; // the tap is installed and enabled

    std::optional<ShortcutDefinition> lastKey;
    std::optional<ShortcutDefinition> switchShortcut = defaultSwitchShortcut();
    std::optional<ShortcutDefinition> reverseSwitchShortcut = defaultReverseSwitchShortcut();
    QSet<ShortcutDefinition> capturedShortcuts;
    QList<MenuKeyboardShortcut> capturedApplicationMenuShortcuts;
    const Platform::KeyboardLayout *keyboardLayout = nullptr; // for the menu shortcuts' keys

    std::function<bool()> shouldHandlePracticeInput; // false lets every event through
    std::function<bool()> shouldCaptureSwitcherNavigation; // Left and Right go to the practice switcher
    std::function<void(const ShortcutDefinition &)> onShortcut;
    std::function<void(std::uint64_t)> onModifiersChanged;

    // Installs the local monitor and, when asked and possible, the tap. Nothing while listening:
    // changing the capture mode takes stop() first.
    void start(bool capturingAppSwitch);
    // Removes both and forgets the keys and modifiers.
    void stop();

    // Whether another program (the window manager, mostly) holds the combination, so that it
    // never reaches the practice.
    bool isHeldElsewhere(const ShortcutDefinition &shortcut) const;

    // The verdicts, true to let the event go on.
    bool handleLocal(Platform::KeyEventType type, const Platform::KeyEventRecord &event);
    bool handleTap(Platform::KeyEventType type, const Platform::KeyEventRecord &event, bool applicationActive);

private:
    void record(const ShortcutDefinition &key);
    void updateModifiers(std::uint64_t flags);
    bool shouldHandle() const { return !shouldHandlePracticeInput || shouldHandlePracticeInput(); }
    bool isNavigation(std::uint16_t keyCode) const;
    bool matchesApplicationMenuShortcut(const ShortcutDefinition &key) const;
    void releaseSources();
    // The keyboard's own modifier state changed: releases always count, presses while we are
    // active.
    void followKeyboard(std::uint64_t flags);

    Environment m_environment;
    // The monitor and the tap hold tokens of it: events after the monitor is gone pass.
    Lifetime m_lifetime;
    std::optional<Platform::LocalKeyMonitorReference> m_monitor;
    std::optional<Platform::KeyboardTapReference> m_tap;
    std::vector<Platform::ModifierMonitorReference> m_modifierMonitors;
    std::set<std::uint16_t> m_swallowedKeyCodes; // key downs the tap took: their key ups go too
};

} // namespace Vorazar
