#pragma once

#include "Platform/ApplicationLocations.h"

#include <QHash>
#include <QStringList>

namespace Vorazar {

// The installed applications a test registers; nothing is installed until it does.
class SimApplicationLocations final : public Platform::ApplicationLocations {
public:
    std::optional<QString> location(const QString &bundleIdentifier) const override;

    // Default location: /Applications/<identifier>.app.
    void install(const QString &bundleIdentifier, QString location = QString());
    void uninstall(const QString &bundleIdentifier) { m_locations.remove(bundleIdentifier); }
    // Every identifier asked for, in order.
    const QStringList &lookups() const { return m_lookups; }

private:
    QHash<QString, QString> m_locations;
    mutable QStringList m_lookups;
};

} // namespace Vorazar
