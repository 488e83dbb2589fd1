/*
 * Tells whether the system tiles Option drags, by one key in a defaults domain. The source fetches
 * the domain on each call and hands it to the free function, which assumes tiling is on unless a
 * stored number or string reads as false.
 */
#include "Features/EdgeSnap/SystemOptionDragTiling.h"

#include "Shared/UserDefaults.h"
#include "Shared/UserDefaultsConversion.h"
#include "Shared/UserDefaultsDomains.h"

namespace Vorazar {

namespace SystemOptionDragTiling {

bool isEnabled(const UserDefaults *defaults)
{
    if (!defaults)
        return true;
    const QVariant value = defaults->objectForKey(key);
    if (UserDefaultsConversion::isNumber(value) || UserDefaultsConversion::isString(value))
        return UserDefaultsConversion::toBool(value);
    return true; // missing, or a date, data or a collection
}

} // namespace SystemOptionDragTiling

bool DomainOptionDragTilingSource::isEnabled() const
{
    // The local holds the domain while the bare pointer, which may be null, is in use.
    const auto defaults = m_domains.domain(SystemOptionDragTiling::domain);
    return SystemOptionDragTiling::isEnabled(defaults.get());
}

} // namespace Vorazar
