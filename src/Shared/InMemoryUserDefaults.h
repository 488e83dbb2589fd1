#pragma once

#include "Shared/UserDefaults.h"

namespace Vorazar {

// A user-defaults domain held in memory: for tests, and for other applications' domains that a
// test provides.
class InMemoryUserDefaults final : public UserDefaults {
public:
    InMemoryUserDefaults() = default;
    explicit InMemoryUserDefaults(const QVariantMap &stored);

    // As a domain whose file could not be read: storedValuesRead() is false.
    void setStoredValuesReadable(bool readable) { m_readable = readable; }
    // As a domain whose file was found damaged: storedValuesDamaged() is true.
    void setStoredValuesDamaged(bool damaged) { m_damaged = damaged; }
    // The keys a reader reported damaged (reportDamagedValue), first report first.
    const QStringList &damageReported() const { return m_damageReported; }

protected:
    QVariant storedValue(const QString &key) const override;
    void storeValue(const QString &key, const QVariant &value) override;
    void removeStoredValue(const QString &key) override;
    QStringList storedKeyList() const override;
    bool storedValuesReadable() const override { return m_readable; }
    bool storedValuesFoundDamaged() const override { return m_damaged; }
    void valueDamaged(const QString &key, const QString &, const QString &) override
    {
        if (!m_damageReported.contains(key))
            m_damageReported.append(key);
    }

private:
    QVariantMap m_stored;
    bool m_readable = true;
    bool m_damaged = false;
    QStringList m_damageReported;
};

} // namespace Vorazar
