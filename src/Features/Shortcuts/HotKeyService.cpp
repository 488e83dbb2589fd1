/*
 * Registers the bound window actions as system hot keys and turns their presses into calls of the
 * action handler. registerShortcuts always makes a whole new pass: it drops the old keys, numbers
 * the bindings and files each result by id, while keys held elsewhere are retried on a timer. A
 * press goes through receive, which matches it to the current pass, and one scheduler turn later
 * through handleHotKey, which checks the switches again before acting. Each pass raises
 * m_registrationGeneration, which voids presses still waiting from the one before.
 */
#include "Features/Shortcuts/HotKeyService.h"

#include "Features/Layouts/SplitCycleResolver.h"
#include "Features/Shortcuts/HeldShortcutMessage.h"

#include "Preferences/PreferencesStore.h"
#include "Shared/Logging.h"
#include "Shared/NotificationCenter.h"
#include "Shared/Scheduler.h"

#include <algorithm>

namespace Vorazar {

namespace HotKeyModifier = Platform::HotKeyModifier;

HotKeyService::HotKeyService(PreferencesStore &preferences, NotificationCenter &notifications,
                             Platform::HotKeys &hotKeys, Scheduler &scheduler, ActionHandler actionHandler)
    : m_preferences(preferences)
    , m_notifications(notifications)
    , m_hotKeys(hotKeys)
    , m_scheduler(scheduler)
    , m_actionHandler(std::move(actionHandler))
{
}

HotKeyService::~HotKeyService() { stop(); }

ProductFeature HotKeyService::feature(WindowAction action)
{
    return isWindowTiling(action) ? ProductFeature::tiling : ProductFeature::layouts;
}

std::uint32_t HotKeyService::hotKeyModifiers(std::uint64_t modifierFlags)
{
    // The key code 0 is only a filler, as just the modifiers of this temporary definition are
    // read.
    const std::uint64_t flags = ShortcutDefinition{0, modifierFlags}.normalizedModifiers();
    std::uint32_t mask = 0;
    if (flags & ModifierFlag::command)
        mask |= HotKeyModifier::command;
    if (flags & ModifierFlag::option)
        mask |= HotKeyModifier::option;
    if (flags & ModifierFlag::control)
        mask |= HotKeyModifier::control;
    if (flags & ModifierFlag::shift)
        mask |= HotKeyModifier::shift;
    return mask;
}

WindowAction HotKeyService::shortcutAction(WindowAction action, bool cyclingEnabled)
{
    return SplitCycleResolver::shortcutAction(action, cyclingEnabled);
}

void HotKeyService::start()
{
    if (m_started)
        return;
    // Set before the first pass, because registerShortcuts registers nothing while it is false.
    // The handler goes in before the keys so that the first press has a receiver.
    m_started = true;
    installHandlerIfNeeded();
    registerShortcuts();
    // Only our own store's bindings concern us; the pass runs on a later turn, after the
    // poster has finished.
    m_observer = m_notifications.observe(
        PreferencesStore::shortcutsDidChangeNotification, &m_preferences,
        [this, alive = Lifetime::Token(m_lifetime), &scheduler = m_scheduler](const Notification &) {
            // The scheduler is captured by itself, so this callback need not touch the service;
            // the token is checked when the later turn runs, since the service may be gone by
            // then.
            scheduler.after(0, [this, alive] {
                if (!alive.expired())
                    registerShortcuts();
            });
        });
}

void HotKeyService::stop()
{
    // Cleared first: a pass already queued by the observer survives the cancel below, and it must
    // find the service stopped.
    m_started = false;
    unregisterShortcuts();
    if (m_eventHandler) {
        m_hotKeys.removeHandler(*m_eventHandler);
        m_eventHandler.reset();
    }
    m_observer.cancel();
}

void HotKeyService::setShortcutCaptureActive(bool active)
{
    if (active == m_suspended)
        return;
    // While capture is active no key is registered and every requested pass stops early. Ending it
    // registers whatever bindings are stored by then.
    m_suspended = active;
    if (active)
        unregisterShortcuts();
    else
        registerShortcuts();
}

void HotKeyService::setFeatureAvailability(const ProductFeatureAvailability &availability)
{
    if (availability == m_featureAvailability)
        return;
    m_featureAvailability = availability;
    // Before start this registers nothing; the availability is kept for the first pass.
    registerShortcuts();
}

void HotKeyService::setFeatureUsageHandler(FeatureUsageHandler handler) { m_onFeatureUsed = std::move(handler); }

void HotKeyService::installHandlerIfNeeded()
{
    if (m_eventHandler)
        return;
    m_eventHandler =
        m_hotKeys.installHandler([this, alive = Lifetime::Token(m_lifetime)](const Platform::HotKeyEvent &event) {
            if (!alive.expired())
                receive(event);
        });
}

void HotKeyService::registerShortcuts()
{
    // Comes before the check, so a call while stopped or suspended still leaves no key registered.
    unregisterShortcuts();
    if (!m_started || m_suspended)
        return;
    const WindowActionShortcuts &bindings = m_preferences.shortcuts.value();
    std::uint32_t nextID = 1;
    for (const WindowAction action : allWindowActions) {
        const auto binding = bindings.find(action);
        if (binding == bindings.end())
            continue;
        // With three bound actions, the second of an unavailable feature, the keys get the ids 1
        // and 3.
        const std::uint32_t id = nextID++; // taken whatever happens below
        if (!m_featureAvailability.isAvailable(feature(action)))
            continue;
        registerShortcut(action, binding->second, id);
    }
    scheduleRetry();
}

bool HotKeyService::registerShortcut(WindowAction action, const ShortcutDefinition &shortcut, std::uint32_t id)
{
    const auto reference =
        m_hotKeys.registerHotKey(shortcut.keyCode, hotKeyModifiers(shortcut.modifiers), {signature, id});
    if (!reference) {
        reportRefusal(action, shortcut, reference.error());
        // Only a key that already exists elsewhere counts as held and is tried again; other errors
        // stay listed as refused until the next pass.
        m_refused[action] = {shortcut, id, reference.error() == Platform::HotKeyError::hotKeyExists};
        return false;
    }
    m_registeredHotKeys.push_back(*reference);
    m_actionsByID[id] = action;
    m_referencesByID[id] = *reference;
    return true;
}

void HotKeyService::retryRefused()
{
    m_retryTimer = {};
    // A new id joins the pass in force: presses waiting behind the retry keep their meaning.
    const auto refused = m_refused;
    // Loops over a copy because registerShortcut writes to m_refused and a success erases from it.
    // A renewed refusal replaces the entry, and one with a different error ends the retries for
    // that key.
    for (const auto &[action, refusal] : refused) {
        if (refusal.held && registerShortcut(action, refusal.shortcut, refusal.id))
            m_refused.erase(action);
    }
    // The wait doubles up to the limit: if it began at 5 s with a limit of 60 s, the waits would
    // be 5, 10, 20, 40 and then 60 s.
    m_retryDelay = std::min(2 * m_retryDelay, refusedRetryLimitSeconds);
    scheduleRetry();
}

void HotKeyService::scheduleRetry()
{
    // One timer serves all held keys, and none runs when no key is held.
    if (std::ranges::any_of(m_refused, [](const auto &entry) { return entry.second.held; }))
        m_retryTimer = m_scheduler.after(m_retryDelay, [this, alive = Lifetime::Token(m_lifetime)] {
            if (!alive.expired())
                retryRefused();
        });
}

std::map<WindowAction, ShortcutDefinition> HotKeyService::refusedShortcuts() const
{
    std::map<WindowAction, ShortcutDefinition> shortcuts;
    for (const auto &[action, refusal] : m_refused)
        shortcuts.emplace(action, refusal.shortcut);
    return shortcuts;
}

void HotKeyService::unregisterShortcuts()
{
    // Raised even when nothing was registered, so that a press queued earlier can no longer match.
    ++m_registrationGeneration;
    for (const Platform::HotKeyReference reference : m_registeredHotKeys)
        m_hotKeys.unregisterHotKey(reference);
    m_registeredHotKeys.clear();
    m_actionsByID.clear();
    m_referencesByID.clear();
    m_refused.clear();
    // A new pass starts with the short delay again, and a pending retry must not add keys of the
    // old bindings to it.
    m_scheduler.cancel(std::exchange(m_retryTimer, {}));
    m_retryDelay = refusedRetrySeconds;
}

void HotKeyService::reportRefusal(WindowAction action, const ShortcutDefinition &shortcut, Platform::HotKeyError error)
{
    const std::uint32_t mask = hotKeyModifiers(shortcut.modifiers);
    // Warns once per key code and modifier mask. The passes leave this set alone, so a retry or a
    // new pass does not repeat the message, even if the same keys now belong to another action.
    if (!m_warnedRefusals.emplace(shortcut.keyCode, mask).second)
        return;
    const QString combination = shortcut.displayString(nullptr);
    if (error == Platform::HotKeyError::hotKeyExists) {
        const QString message = heldShortcutMessage(combination, title(action));
        qCWarning(lcWindowing).noquote() << message;
        postHeldShortcut(m_notifications, this, message);
    } else
        qCWarning(lcWindowing).noquote() << QStringLiteral("The shortcut %1 for \"%2\" could not be registered: %3.")
                                                .arg(combination, title(action), Platform::description(error));
}

void HotKeyService::receive(const Platform::HotKeyEvent &event)
{
    // Act only on our own keys of the current pass: the signature is ours and the id still
    // belongs to the registration that fired.
    if (event.identity.signature != signature)
        return;
    const auto registered = m_referencesByID.find(event.identity.id);
    if (registered == m_referencesByID.end() || registered->second != event.hotKey)
        return;
    const std::uint32_t id = event.identity.id;
    // Ids start at 1 in each pass, so id 2 may mean another action by the next turn. A press taken
    // in generation 7 is dropped if a new pass has made it 8.
    const std::uint64_t generation = m_registrationGeneration;
    m_scheduler.after(0, [this, alive = Lifetime::Token(m_lifetime), id, generation] {
        if (!alive.expired())
            handleHotKey(id, generation);
    });
}

// Uses the current generation, so a direct call cannot be turned away as outdated.
void HotKeyService::handleHotKey(std::uint32_t id) { handleHotKey(id, m_registrationGeneration); }

void HotKeyService::handleHotKey(std::uint32_t id, std::uint64_t generation)
{
    if (generation != m_registrationGeneration)
        return; // the keys were registered anew since the press
    if (m_suspended)
        return;
    if (!m_preferences.masterEnabled.value())
        return;
    const auto it = m_actionsByID.find(id);
    if (it == m_actionsByID.end())
        return;
    // Taken from the registered action, before the cycling preference may swap it for another.
    const ProductFeature usedFeature = feature(it->second);
    if (!m_featureAvailability.isAvailable(usedFeature))
        return;
    // Usage is reported before the action runs, and also when no action handler is set.
    if (m_onFeatureUsed)
        m_onFeatureUsed(usedFeature);
    const WindowAction action = shortcutAction(it->second, m_preferences.cycleSplitWidthsWithArrowShortcuts.value());
    if (m_actionHandler)
        m_actionHandler(action);
}

} // namespace Vorazar
