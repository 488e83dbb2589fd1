/*
 * Reads shortcut dictionaries out of preference domains through one shared lookup, and keeps the
 * hot keys in force apart as a scripted value. The stored tables are read afresh on each call, so
 * they follow what the domains hold at that moment.
 */
#include "Platform/Sim/SimSymbolicHotKeys.h"

namespace Vorazar {

using Platform::SymbolicHotKeyInForce;
using Platform::SymbolicHotKeysError;

SimSymbolicHotKeys::SimSymbolicHotKeys(const UserDefaultsDomains &domains, QString applicationDomain)
    : m_domains(domains)
    , m_applicationDomain(std::move(applicationDomain))
{
}

std::optional<QVariantMap> SimSymbolicHotKeys::dictionary(const QString &domain, const QString &key) const
{
    const auto defaults = m_domains.domain(domain);
    // An absent domain gives the same empty answer as a domain without the key.
    if (!defaults)
        return std::nullopt;
    return defaults->dictionaryForKey(key);
}

std::optional<QVariantMap> SimSymbolicHotKeys::storedHotKeys() const
{
    return dictionary(symbolicHotKeysDomain, QStringLiteral("AppleSymbolicHotKeys"));
}

std::expected<QList<SymbolicHotKeyInForce>, SymbolicHotKeysError> SimSymbolicHotKeys::hotKeysInForce()
{
    // Counted before the outcome is known, so failed queries count too.
    ++m_queries;
    if (!m_inForce)
        return std::unexpected(SymbolicHotKeysError::unavailable);
    return *m_inForce;
}

std::optional<QVariantMap> SimSymbolicHotKeys::globalKeyEquivalents() const
{
    return dictionary(globalDomain, QStringLiteral("NSUserKeyEquivalents"));
}

std::optional<QVariantMap> SimSymbolicHotKeys::applicationKeyEquivalents() const
{
    return dictionary(m_applicationDomain, QStringLiteral("NSUserKeyEquivalents"));
}

void SimSymbolicHotKeys::setHotKeysInForce(std::optional<QList<SymbolicHotKeyInForce>> hotKeys)
{
    m_inForce = std::move(hotKeys);
}

} // namespace Vorazar
