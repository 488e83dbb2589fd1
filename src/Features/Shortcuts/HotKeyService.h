#pragma once

#include "Features/Analytics/ProductFeatureAvailability.h"
#include "Features/Layouts/WindowAction.h"
#include "Features/Shortcuts/ShortcutDefinition.h"
#include "Platform/HotKeys.h"
#include "Shared/Lifetime.h"
#include "Shared/Scheduler.h"
#include "Shared/Subscription.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace Vorazar {

class NotificationCenter;
class PreferencesStore;
class Scheduler;

// Turns the window-action bindings of the preferences into system-wide hot keys and hands each
// accepted press to the action handler.
//
// A registration pass (start, resumption after a shortcut capture, an availability change, and
// every shortcuts-did-change notification posted by this service's own store) releases every key
// and, while started and not suspended, registers one hot key per bound action in declaration
// order. The id of an action is its ordinal among the bound actions (1 for the first), taken
// also by an action whose feature is switched off or whose combination is refused. A refused
// combination is left out, listed in refusedShortcuts() until a pass registers it, warned about
// once per combination for the service's lifetime, and tried again by the next pass. One another
// program holds (usually the window manager, or another copy that ended) is also tried again
// while the service runs, under the id it was given, refusedRetrySeconds after the pass and then
// at doubling delays up to refusedRetryLimitSeconds, so a combination its holder lets go of is
// taken without a pass. Waiting clears no other refusal.
//
// A press is checked (our signature, a registration of the current pass) when it arrives and
// carried out on a later turn of the scheduler, and only if no pass ran in between: ids are
// reassigned by every pass, so a press that waited behind one could name another action.
//
// Main thread only. The store, notification centre, hot keys and scheduler must outlive it.
class HotKeyService {
public:
    using ActionHandler = std::function<void(WindowAction action)>;
    using FeatureUsageHandler = std::function<void(ProductFeature feature)>;

    // "QRVL": the signature every hot key of this service carries.
    static constexpr std::uint32_t signature = 0x5152564C;
    // The delay before the first try again of combinations another program holds; each further
    // try doubles it, up to the limit.
    static constexpr double refusedRetrySeconds = 2;
    static constexpr double refusedRetryLimitSeconds = 60;

    HotKeyService(PreferencesStore &preferences, NotificationCenter &notifications, Platform::HotKeys &hotKeys,
                  Scheduler &scheduler, ActionHandler actionHandler);
    ~HotKeyService(); // stops
    HotKeyService(const HotKeyService &) = delete;
    HotKeyService &operator=(const HotKeyService &) = delete;

    // Installs the handler (when none is installed yet), registers the keys and follows binding
    // changes. Does nothing when started already.
    void start();
    // Releases every key, the handler and the notification observer. Suspension, availability and
    // the usage handler survive. Safe to call twice.
    void stop();

    // True suspends every hot key while the settings record a shortcut; false registers them
    // again. Repeating the current state does nothing.
    void setShortcutCaptureActive(bool active);
    // Stores a different availability and runs a registration pass; an equal one does nothing.
    void setFeatureAvailability(const ProductFeatureAvailability &availability);
    void setFeatureUsageHandler(FeatureUsageHandler handler);
    // Runs a registration pass, so that a combination another program has freed since is taken.
    void registerAgain() { registerShortcuts(); }

    // Carries out a press of the hot key with this id in the current registration: nothing while
    // suspended, with the master switch off, for an id not registered or a switched-off feature.
    void handleHotKey(std::uint32_t id);

    // The feature an action belongs to: the five tilings are `tiling`, everything else `layouts`.
    static ProductFeature feature(WindowAction action);
    // Event-flag modifiers (Command, Option, Control, Shift; any other bit is dropped) as a
    // hot-key mask.
    static std::uint32_t hotKeyModifiers(std::uint64_t modifierFlags);
    // The action a bound shortcut triggers: with cycling on, the half actions step through their
    // side's split widths.
    static WindowAction shortcutAction(WindowAction action, bool cyclingEnabled);

    bool isStarted() const { return m_started; }
    bool isSuspended() const { return m_suspended; }
    const ProductFeatureAvailability &featureAvailability() const { return m_featureAvailability; }
    // The action of each id whose registration succeeded.
    const std::map<std::uint32_t, WindowAction> &actionsByID() const { return m_actionsByID; }
    // The bindings the last pass could not register and no later try has taken.
    std::map<WindowAction, ShortcutDefinition> refusedShortcuts() const;

private:
    void installHandlerIfNeeded();
    void registerShortcuts();
    void unregisterShortcuts();
    // Registers the binding under `id`; false when refused (listed and warned about then).
    bool registerShortcut(WindowAction action, const ShortcutDefinition &shortcut, std::uint32_t id);
    void retryRefused();
    void scheduleRetry();
    void reportRefusal(WindowAction action, const ShortcutDefinition &shortcut, Platform::HotKeyError error);
    void receive(const Platform::HotKeyEvent &event);
    void handleHotKey(std::uint32_t id, std::uint64_t generation);

    PreferencesStore &m_preferences;
    NotificationCenter &m_notifications;
    Platform::HotKeys &m_hotKeys;
    Scheduler &m_scheduler;
    ActionHandler m_actionHandler;

    std::vector<Platform::HotKeyReference> m_registeredHotKeys;
    std::map<std::uint32_t, WindowAction> m_actionsByID;
    std::map<std::uint32_t, Platform::HotKeyReference> m_referencesByID;
    struct Refusal {
        ShortcutDefinition shortcut;
        std::uint32_t id = 0; // kept for a later try
        bool held = false; // another program holds the combination: worth trying again
    };
    std::map<WindowAction, Refusal> m_refused;
    TimerId m_retryTimer;
    double m_retryDelay = refusedRetrySeconds; // before the next try; reset by every pass
    // Combinations (key code, hot-key mask) already warned about.
    std::set<std::pair<std::uint32_t, std::uint32_t>> m_warnedRefusals;
    std::optional<Platform::HotKeyHandlerReference> m_eventHandler;
    Subscription m_observer;
    bool m_started = false;
    bool m_suspended = false;
    ProductFeatureAvailability m_featureAvailability;
    FeatureUsageHandler m_onFeatureUsed;

    // Bumped by every release of the keys; a deferred press runs only in the pass it came from.
    std::uint64_t m_registrationGeneration = 0;
    // Deferred work holds a token of it, so none runs on a destroyed service.
    Lifetime m_lifetime;
};

} // namespace Vorazar
