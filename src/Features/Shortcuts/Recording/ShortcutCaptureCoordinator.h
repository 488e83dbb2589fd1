#pragma once

#include "Features/Shortcuts/Recording/ShortcutTarget.h"
#include "Platform/KeyboardTap.h"
#include "Platform/LocalKeyMonitor.h"
#include "Shared/Lifetime.h"
#include "Shared/Published.h"

#include <functional>
#include <memory>
#include <optional>

namespace Vorazar {

class PreferencesStore;
class ShortcutCaptureCoordinator;

// What a recorder captures keys with, handed to every coordinator by the application.
struct ShortcutCaptureEnvironment {
    // The session's key tap; none where the desktop cannot filter every key (X11): the local
    // monitor then records alone.
    Platform::KeyboardTap *keyboardTap = nullptr;
    // Our windows' keys and whether we are active; none: nothing is recorded.
    Platform::LocalKeyMonitor *localKeys = nullptr;
    Platform::AlertSound *alertSound = nullptr;
    // What every recorder spells its keys for.
    const Platform::KeyboardLayout &keyboardLayout;
    // The system's shortcuts, for the application-menu commands' check.
    ShortcutTarget::SystemShortcutsLoader loadSystemShortcuts;
};

// The one recorder that records now, shared by every recorder of the application: starting one
// ends the other. Main thread only.
class ShortcutCaptureRegistry {
public:
    ShortcutCaptureRegistry() = default;
    ShortcutCaptureRegistry(const ShortcutCaptureRegistry &) = delete;
    ShortcutCaptureRegistry &operator=(const ShortcutCaptureRegistry &) = delete;

    ShortcutCaptureCoordinator *listening() const { return m_listening; }
    bool hasActiveRecorder() const { return m_listening != nullptr; }

private:
    friend class ShortcutCaptureCoordinator;
    // A coordinator clears itself here when it stops or goes away, so this never dangles.
    ShortcutCaptureCoordinator *m_listening = nullptr;
};

// Records the next key combination for one target: a head tap on the session's keys and a local
// monitor on our windows' both capture key-downs while we are active; the capture rule below
// clears (Delete), cancels (Escape), refuses with a flag or message and the alert sound, or
// writes the binding through the store and ends the recording. Keys typed while another program
// is active always pass. Main thread only.
class ShortcutCaptureCoordinator {
public:
    static constexpr std::uint16_t deleteKeyCode = 51;
    static constexpr std::uint16_t escapeKeyCode = 53;

    ShortcutCaptureCoordinator(ShortcutCaptureRegistry &registry, ShortcutCaptureEnvironment environment);
    // Releases the tap, the monitor and the keyboard, even without stop().
    ~ShortcutCaptureCoordinator();
    ShortcutCaptureCoordinator(const ShortcutCaptureCoordinator &) = delete;
    ShortcutCaptureCoordinator &operator=(const ShortcutCaptureCoordinator &) = delete;

    Published<bool> isRecording{false};
    // The last key was refused for lacking a modifier.
    Published<bool> needsModifier{false};
    // Why the last combination was refused; never set together with needsModifier.
    Published<std::optional<QString>> rejectionMessage;
    // Why the last recording ended without a combination (the keyboard could not be taken);
    // cleared when the next one starts.
    Published<std::optional<QString>> failureMessage;

    // Ends any other recorder first (without writing), then records for `target`.
    void start(ShortcutTarget target, PreferencesStore &preferences);
    // Ends recording and releases every capture resource; safe when not recording.
    void stop();

    // The tap's verdict for one event: true lets it go on, false swallows it.
    bool handle(Platform::KeyEventType type, const Platform::KeyEventRecord &event);

    const std::optional<ShortcutTarget> &target() const { return m_target; }
    bool hasTap() const { return m_tap.has_value(); }

private:
    void receive(const ShortcutDefinition &shortcut);
    void keyboardRefused();
    void releaseCaptureResources();
    void playAlertSound();

    ShortcutCaptureRegistry &m_registry;
    ShortcutCaptureEnvironment m_environment;
    // The tap and the monitor hold tokens of it: events after the coordinator is gone pass. The
    // destructor ends it first, so a handler still running sees the coordinator go.
    Lifetime m_lifetime;
    std::optional<ShortcutTarget> m_target;
    PreferencesStore *m_preferences = nullptr; // set while recording
    std::optional<Platform::KeyboardTapReference> m_tap;
    std::optional<Platform::LocalKeyMonitorReference> m_monitor;
};

} // namespace Vorazar
