/*
 * Keeps provided domains in a hash by bundle identifier; providing null takes one out again, so no
 * null is stored.
 */
#include "Shared/UserDefaultsDomains.h"

namespace Vorazar {

UserDefaultsDomains::~UserDefaultsDomains() = default;

void InMemoryUserDefaultsDomains::provide(const QString &bundleIdentifier, std::shared_ptr<const UserDefaults> domain)
{
    if (domain)
        m_domains.insert(bundleIdentifier, std::move(domain));
    else
        m_domains.remove(bundleIdentifier);
}

std::shared_ptr<const UserDefaults> InMemoryUserDefaultsDomains::domain(const QString &bundleIdentifier) const
{
    // For an unknown key value() returns a default-constructed pointer, which is null.
    return m_domains.value(bundleIdentifier);
}

} // namespace Vorazar
