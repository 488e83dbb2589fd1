#pragma once

#include "Features/Shortcuts/RivalApp.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

namespace Vorazar {

class UserDefaultsDomains;

namespace Platform {
class ApplicationLocations;
class EventTaps;
class Workspace;
} // namespace Platform

// One shortcut a rival application uses.
struct ResolvedRivalBinding {
    QString actionName;
    ShortcutDefinition shortcut; // normalized
    bool wasRead = false; // from its saved preferences, not what it ships

    bool operator==(const ResolvedRivalBinding &) const = default;
};

// One catalog application at the moment of the call.
struct RivalAppSnapshot {
    RivalApp app;
    bool isInstalled = false;
    bool isRunning = false;
    bool interceptsKeyboard = false; // one of its identifiers owns a key-intercepting tap
    QList<ResolvedRivalBinding> bindings; // empty unless installed

    bool operator==(const RivalAppSnapshot &) const = default;
};

// Which catalog applications are installed, running and intercepting keys, and which
// combinations they use. Keeps nothing: each call reads the machine afresh.
namespace RivalAppInventory {

// Where the machine is read; each must outlive the call.
struct Sources {
    const Platform::EventTaps &eventTaps;
    const Platform::Workspace &workspace;
    const Platform::ApplicationLocations &locations;
    const UserDefaultsDomains &domains;
};

// All twelve catalog applications, in catalog order.
QList<RivalAppSnapshot> snapshots(const Sources &sources, const std::optional<QString> &ownBundleIdentifier);
// The shortcuts `app` uses: stored ones where its domain has them, else the shipped ones.
QList<ResolvedRivalBinding> bindings(const RivalApp &app, const UserDefaultsDomains &domains);
// A stored {"keyCode", "modifierFlags"} dictionary as a normalized combination with a modifier;
// none for anything else.
std::optional<ShortcutDefinition> shortcut(const QVariant &preferenceValue);
// `storedValue` invalid: nothing stored, so the chosen shipped set applies. A stored value that
// is not a readable shortcut gives nothing (never the shipped combination).
std::optional<ResolvedRivalBinding> resolve(const RivalBinding &binding, const QVariant &storedValue,
                                            bool usesAlternateDefaults);

} // namespace RivalAppInventory

} // namespace Vorazar
