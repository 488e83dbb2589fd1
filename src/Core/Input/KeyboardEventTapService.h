#pragma once

#include "Core/Input/AppControllerLifecycleService.h"
#include "Features/Shortcuts/MissionControlSurfaceCommand.h"
#include "Features/WindowSwitcher/SwitcherActivationState.h"
#include "Platform/KeyboardTap.h"
#include "Shared/Geometry.h"
#include "Shared/Lifetime.h"
#include "Shared/Scheduler.h"
#include "Shared/Subscription.h"

#include <QMap>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Vorazar {

namespace Platform {
class Displays;
class Permissions;
class Workspace;
} // namespace Platform

class DockHitTesterInterface;
class NotificationCenter;
class PreferencesStore;
class WindowManagerService;
class WindowSwitcherControllerInterface;
struct WindowDescriptor;

// The window commands the Mission Control keys use; each answers whether it was carried out.
struct MissionControlWindowCommands {
    using Command = std::function<bool(const WindowDescriptor &window)>;
    Command close;
    Command minimize;
    Command quitApplication;

    // The window service's commands, holding it weakly (a gone service refuses).
    static MissionControlWindowCommands of(std::weak_ptr<WindowManagerService> windowManager);
};

// Watches the session's key events at the head of the stream for the keyboard window switcher
// and the Mission Control keys. The tap only decides, at once, whether a key goes on; switcher
// actions run later in chained main-thread work items, strictly in key order, and Mission Control
// commands in work items of their own. Two generations drop queued work on every reset.
// Main thread only.
class KeyboardEventTapService final : public AppControllerKeyboardLifecycleService {
public:
    // Key down, key up and flags changed.
    static constexpr std::uint64_t eventMask = 0x1C00;

    struct System {
        Platform::KeyboardTap *keyboardTap = nullptr; // none: the service runs without a tap
        Platform::Permissions &permissions;
        Platform::Workspace &workspace;
        Platform::Displays &displays;
        Scheduler &scheduler;
        NotificationCenter &notifications;
    };

    KeyboardEventTapService(PreferencesStore &preferences, WindowSwitcherControllerInterface &switcher,
                            MissionControlWindowCommands windowCommands, DockHitTesterInterface &dockHitTester,
                            System system);
    ~KeyboardEventTapService() override; // stops
    KeyboardEventTapService(const KeyboardEventTapService &) = delete;
    KeyboardEventTapService &operator=(const KeyboardEventTapService &) = delete;

    // --- AppControllerKeyboardLifecycleService ---
    void start() override;
    void stop() override;
    void setShortcutCaptureActive(bool active) override;
    void setFeatureAvailability(const ProductFeatureAvailability &availability) override;
    void setFeatureUsageHandler(FeatureUsageHandler handler) override;
    void endSwitcherSessionBeforeModifierRelease() override;

    // The tap's verdict on one event: true lets it go on, false swallows it.
    bool handle(Platform::KeyEventType type, const Platform::KeyEventRecord &event);

    bool isCommandTabEnabled() const;
    bool isMissionControlEnabled() const;
    bool hasTap() const { return m_eventTap.has_value(); }
    bool isSuspended() const { return m_isSuspended; }
    const SwitcherActivationState &switcherState() const { return m_switcherState; }

    // "show_forward", "move_selection_-1", "select_number_3", "close_selection", ...
    static QString diagnosticName(const SwitcherActivationState::Action &action);

private:
    void enqueueSwitcherAction(const std::optional<SwitcherActivationState::Action> &action);
    void performSwitcherAction(const SwitcherActivationState::Action &action);
    void cancelSwitcherAfterFailedPresentation(const SwitcherActivationState::Action &action);
    void invalidatePendingSwitcherActions();
    void resetSwitcher();
    void handleMissionControlAction(const WindowDescriptor &window, MissionControlSurface::Command action,
                                    Point pointer);
    bool handleMissionControlKey(const Platform::KeyEventRecord &event);
    void diagnose(const QString &name, const QMap<QString, QString> &details);
    void interruptSwitcherState();
    // Tells a tap that sees keys only by grabbing them what to watch now.
    void updateLaunchKeys();
    void scheduleLaunchKeysUpdate();
    // Names each launch combination another program holds, once for the service's life.
    void reportHeldLaunchKeys();
    void updateTapSession();

    PreferencesStore &m_preferences;
    WindowSwitcherControllerInterface &m_switcher;
    MissionControlWindowCommands m_windowCommands;
    DockHitTesterInterface &m_dockHitTester;
    System m_system;

    std::optional<Platform::KeyboardTapReference> m_eventTap;
    std::optional<TimerId> m_switcherActionTask;
    std::int64_t m_switcherActionGeneration = 0;
    std::int64_t m_missionControlActionGeneration = 0;
    bool m_isSuspended = false;
    ProductFeatureAvailability m_featureAvailability;
    FeatureUsageHandler m_onFeatureUsed;
    SwitcherActivationState m_switcherState;

    std::vector<Platform::KeyCombination> m_launchKeys;
    std::vector<Platform::KeyCombination> m_reportedHeldKeys;
    bool m_tapSessionActive = false;
    std::optional<TimerId> m_launchKeysUpdate;
    std::vector<Subscription> m_observers;
    // Work items hold a token of it, so one that outlives the service does nothing.
    Lifetime m_lifetime;
};

} // namespace Vorazar
