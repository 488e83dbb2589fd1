#pragma once

#include "Platform/SymbolicHotKeys.h"
#include "Shared/UserDefaultsDomains.h"

namespace Vorazar {

// The system's shortcut tables as a test sets them up: the stored hot keys and the key
// equivalents come from the domains given (none given: all absent), the hot keys in force are a
// scripted list or a failure.
class SimSymbolicHotKeys final : public Platform::SymbolicHotKeys {
public:
    inline static const QString symbolicHotKeysDomain = QStringLiteral("com.apple.symbolichotkeys");
    inline static const QString globalDomain = QStringLiteral("NSGlobalDomain");

    // `applicationDomain` names this application's own domain.
    explicit SimSymbolicHotKeys(const UserDefaultsDomains &domains, QString applicationDomain);

    std::optional<QVariantMap> storedHotKeys() const override;
    std::expected<QList<Platform::SymbolicHotKeyInForce>, Platform::SymbolicHotKeysError> hotKeysInForce() override;
    std::optional<QVariantMap> globalKeyEquivalents() const override;
    std::optional<QVariantMap> applicationKeyEquivalents() const override;
    bool systemTablesApply() const override { return true; }
    void invalidate() override { ++m_invalidations; }

    // None scripts a failure (the default).
    void setHotKeysInForce(std::optional<QList<Platform::SymbolicHotKeyInForce>> hotKeys);
    int invalidations() const { return m_invalidations; }
    int queries() const { return m_queries; }

private:
    std::optional<QVariantMap> dictionary(const QString &domain, const QString &key) const;

    const UserDefaultsDomains &m_domains;
    QString m_applicationDomain;
    std::optional<QList<Platform::SymbolicHotKeyInForce>> m_inForce;
    int m_invalidations = 0;
    int m_queries = 0;
};

} // namespace Vorazar
