/*
 * Combines four readings of the machine, the event taps, the workspace, application locations and
 * preference domains, into a list of rival snapshots. snapshots() loads the taps and the running
 * applications once, then walks the catalog and asks bindings() for the combinations of an
 * installed application. bindings() hands what the preference domain holds for a binding to
 * resolve(), which takes the shipped combination when nothing is stored and otherwise relies on
 * shortcut() to parse the value. No state survives a call.
 */
#include "Features/Shortcuts/RivalAppInventory.h"

#include "Features/Shortcuts/EventTapInventory.h"
#include "Platform/ApplicationLocations.h"
#include "Platform/Workspace.h"
#include "Shared/UserDefaultsConversion.h"
#include "Shared/UserDefaultsDomains.h"

#include <algorithm>

namespace Vorazar::RivalAppInventory {

namespace {

// Highest value the std::uint16_t cast in shortcut() keeps intact: 65536 would wrap to key code 0.
constexpr qint64 largestRivalKeyCode = 65535;

// A set without a combination for this binding gives no entry; the false at the end marks the
// result as shipped, not read.
std::optional<ResolvedRivalBinding> published(const RivalBinding &binding, bool alternate)
{
    const auto shipped = binding.publishedDefaultFor(alternate);
    if (!shipped)
        return std::nullopt;
    return ResolvedRivalBinding{binding.actionName, *shipped, false};
}

// An entry marked terminated does not count, even when its identifier matches.
bool isRunningAny(const QList<Platform::RunningApplication> &running, const QStringList &bundleIdentifiers)
{
    return std::any_of(bundleIdentifiers.cbegin(), bundleIdentifiers.cend(), [&](const QString &identifier) {
        return std::any_of(running.cbegin(), running.cend(), [&](const Platform::RunningApplication &application) {
            return !application.isTerminated && application.bundleIdentifier == identifier;
        });
    });
}

} // namespace

QList<RivalAppSnapshot> snapshots(const Sources &sources, const std::optional<QString> &ownBundleIdentifier)
{
    const QSet<QString> interceptors = EventTapInventory::keyboardInterceptorBundleIdentifiers(
        EventTapInventory::load(sources.eventTaps), sources.workspace, ownBundleIdentifier);
    // Reading the running applications reads every window's properties: once for the whole catalog.
    const QList<Platform::RunningApplication> running = sources.workspace.runningApplications();
    QList<RivalAppSnapshot> result;
    for (const RivalApp &app : RivalAppCatalog::apps()) {
        // Fields not named here keep their defaults, so an application that is not installed ends
        // with empty bindings.
        RivalAppSnapshot snapshot{.app = app};
        snapshot.isInstalled =
            std::any_of(app.bundleIdentifiers.cbegin(), app.bundleIdentifiers.cend(),
                        [&](const QString &identifier) { return sources.locations.location(identifier).has_value(); });
        snapshot.isRunning = isRunningAny(running, app.bundleIdentifiers);
        snapshot.interceptsKeyboard =
            std::any_of(app.bundleIdentifiers.cbegin(), app.bundleIdentifiers.cend(),
                        [&](const QString &identifier) { return interceptors.contains(identifier); });
        // The preferences of an application that is not installed are never touched.
        if (snapshot.isInstalled)
            snapshot.bindings = bindings(app, sources.domains);
        result << std::move(snapshot);
    }
    return result;
}

QList<ResolvedRivalBinding> bindings(const RivalApp &app, const UserDefaultsDomains &domains)
{
    // Null when the application names no domain; both reads below test for it, and the shipped
    // standard set then applies.
    const std::shared_ptr<const UserDefaults> domain =
        app.preferenceDomain ? domains.domain(*app.preferenceDomain) : nullptr;
    const bool usesAlternateDefaults =
        domain && app.alternateDefaultsKey && domain->boolForKey(*app.alternateDefaultsKey);
    QList<ResolvedRivalBinding> result;
    for (const RivalBinding &binding : app.bindings) {
        // An invalid QVariant tells resolve() that nothing is stored, which differs from a stored
        // value it can't read.
        const QVariant stored =
            domain && binding.preferenceKey ? domain->objectForKey(*binding.preferenceKey) : QVariant();
        if (auto resolved = resolve(binding, stored, usesAlternateDefaults))
            result << std::move(*resolved);
    }
    return result;
}

std::optional<ShortcutDefinition> shortcut(const QVariant &preferenceValue)
{
    namespace Conversion = UserDefaultsConversion;
    const auto dictionary = Conversion::toDictionary(preferenceValue);
    if (!dictionary)
        return std::nullopt;
    const QVariant keyCode = dictionary->value(QStringLiteral("keyCode"));
    const QVariant flags = dictionary->value(QStringLiteral("modifierFlags"));
    if (!Conversion::isNumber(keyCode) || !Conversion::isNumber(flags))
        return std::nullopt;
    const qint64 key = Conversion::toInteger(keyCode);
    const qint64 modifiers = Conversion::toInteger(flags);
    // A negative flags word is as malformed as a negative key code: read as unsigned it would
    // claim every modifier.
    if (key < 0 || key > largestRivalKeyCode || modifiers < 0)
        return std::nullopt;
    const ShortcutDefinition combination =
        ShortcutDefinition{std::uint16_t(key), std::uint64_t(modifiers)}.normalized();
    // Tested after normalized(), so a flags word that normalizes to no modifier is refused as
    // well.
    if (combination.modifiers == 0)
        return std::nullopt;
    return combination;
}

std::optional<ResolvedRivalBinding> resolve(const RivalBinding &binding, const QVariant &storedValue,
                                            bool usesAlternateDefaults)
{
    if (!storedValue.isValid())
        return published(binding, usesAlternateDefaults);
    // A stored keyCode of 70000, for example, fails the range check, so bindings() lists no entry
    // for this binding even when a shipped combination exists.
    const auto stored = shortcut(storedValue);
    if (!stored)
        return std::nullopt;
    return ResolvedRivalBinding{binding.actionName, *stored, true};
}

} // namespace Vorazar::RivalAppInventory
