#pragma once

#include "Shared/UserDefaults.h"

namespace Vorazar {

// A user-defaults domain held in memory: for tests, and for other applications' domains that a
// test provides.
class InMemoryUserDefaults final : public UserDefaults {
public:
    InMemoryUserDefaults() = default;
    explicit InMemoryUserDefaults(const QVariantMap &stored);

protected:
    QVariant storedValue(const QString &key) const override;
    void storeValue(const QString &key, const QVariant &value) override;
    void removeStoredValue(const QString &key) override;
    QStringList storedKeyList() const override;

private:
    QVariantMap m_stored;
};

} // namespace Vorazar
