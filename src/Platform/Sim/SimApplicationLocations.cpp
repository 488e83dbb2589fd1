/*
 * Looks up installed applications in a table and records each lookup.
 */
#include "Platform/Sim/SimApplicationLocations.h"

namespace Vorazar {

std::optional<QString> SimApplicationLocations::location(const QString &bundleIdentifier) const
{
    // Recorded before the search, so identifiers that are not installed appear too.
    m_lookups << bundleIdentifier;
    const auto it = m_locations.constFind(bundleIdentifier);
    if (it == m_locations.cend())
        return std::nullopt;
    return *it;
}

void SimApplicationLocations::install(const QString &bundleIdentifier, QString location)
{
    // "com.example.editor" without a location gets "/Applications/com.example.editor.app".
    if (location.isEmpty())
        location = QStringLiteral("/Applications/%1.app").arg(bundleIdentifier);
    m_locations.insert(bundleIdentifier, std::move(location));
}

} // namespace Vorazar
