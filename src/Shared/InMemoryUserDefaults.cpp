/*
 * Backs the storage hooks of UserDefaults with a map that lasts as long as the object.
 */
#include "Shared/InMemoryUserDefaults.h"

namespace Vorazar {

InMemoryUserDefaults::InMemoryUserDefaults(const QVariantMap &stored)
{
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        // An invalid value is left out because storedValue() answers a missing key with one too.
        if (!it.key().isEmpty() && it.value().isValid())
            m_stored.insert(it.key(), it.value());
    }
}

QVariant InMemoryUserDefaults::storedValue(const QString &key) const { return m_stored.value(key); }
void InMemoryUserDefaults::storeValue(const QString &key, const QVariant &value) { m_stored.insert(key, value); }
void InMemoryUserDefaults::removeStoredValue(const QString &key) { m_stored.remove(key); }
// QVariantMap is sorted, so the keys come in ascending order, not in the order they were stored.
QStringList InMemoryUserDefaults::storedKeyList() const { return m_stored.keys(); }

} // namespace Vorazar
