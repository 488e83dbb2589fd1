#pragma once

#include "Features/Shortcuts/ShortcutDefinition.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace Vorazar {

// One shortcut another window manager is known to ship.
struct RivalBinding {
    // Where the application stores this shortcut in its preference domain; none: not looked up.
    std::optional<QString> preferenceKey;
    QString actionName; // the application's own name ("Left Half")
    std::optional<ShortcutDefinition> publishedDefault; // its standard set
    std::optional<ShortcutDefinition> publishedAlternateDefault; // its alternate set

    bool operator==(const RivalBinding &) const = default;

    // The combination of the chosen set; never falls back to the other set.
    std::optional<ShortcutDefinition> publishedDefaultFor(bool alternate) const
    {
        return alternate ? publishedAlternateDefault : publishedDefault;
    }
};

// Another window-management or hot-key application that may claim our combinations.
struct RivalApp {
    QStringList bundleIdentifiers; // never empty; the first is the identity
    QString name;
    QString guidance; // where to clear the clashing shortcuts in that application
    std::optional<QString> preferenceDomain;
    // A Boolean key in that domain: true means the application runs its alternate defaults.
    std::optional<QString> alternateDefaultsKey;
    QList<RivalBinding> bindings;

    bool operator==(const RivalApp &) const = default;

    QString id() const { return bundleIdentifiers.value(0); }
};

namespace RivalAppCatalog {

// The twelve known applications in catalog order; built once, then shared read-only.
const QList<RivalApp> &apps();

} // namespace RivalAppCatalog

} // namespace Vorazar
