#include "Shared/UserDefaults.h"

#include "Shared/Logging.h"
#include "Shared/SettingsIniFormat.h"
#include "Shared/UserDefaultsConversion.h"

namespace Vorazar {

UserDefaults::~UserDefaults() = default;

void UserDefaults::registerDefaults(const QVariantMap &defaults)
{
    std::lock_guard lock(m_mutex);
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it) {
        if (!it.key().isEmpty() && it.value().isValid())
            m_registered.insert(it.key(), it.value());
    }
}

QVariantMap UserDefaults::registeredDefaults() const
{
    std::lock_guard lock(m_mutex);
    return m_registered;
}

QVariant UserDefaults::lookup(const QString &key) const
{
    std::lock_guard lock(m_mutex);
    if (key.isEmpty())
        return {};
    QVariant value = storedValue(key);
    if (value.isValid())
        return value;
    return m_registered.value(key);
}

QVariant UserDefaults::objectForKey(const QString &key) const { return lookup(key); }

bool UserDefaults::contains(const QString &key) const { return lookup(key).isValid(); }

bool UserDefaults::hasStoredValue(const QString &key) const
{
    std::lock_guard lock(m_mutex);
    return !key.isEmpty() && storedValue(key).isValid();
}

bool UserDefaults::storedValuesRead() const
{
    std::lock_guard lock(m_mutex);
    return storedValuesReadable();
}

bool UserDefaults::readStoredValuesAgain()
{
    std::lock_guard lock(m_mutex);
    return readAgain();
}

QStringList UserDefaults::storedKeys() const
{
    std::lock_guard lock(m_mutex);
    return storedKeyList();
}

bool UserDefaults::boolForKey(const QString &key) const { return UserDefaultsConversion::toBool(lookup(key)); }
qint64 UserDefaults::integerForKey(const QString &key) const { return UserDefaultsConversion::toInteger(lookup(key)); }
double UserDefaults::doubleForKey(const QString &key) const { return UserDefaultsConversion::toDouble(lookup(key)); }

std::optional<QString> UserDefaults::stringForKey(const QString &key) const
{
    return UserDefaultsConversion::toString(lookup(key));
}

std::optional<QByteArray> UserDefaults::dataForKey(const QString &key) const
{
    return UserDefaultsConversion::toData(lookup(key));
}

std::optional<QStringList> UserDefaults::stringArrayForKey(const QString &key) const
{
    return UserDefaultsConversion::toStringArray(lookup(key));
}

std::optional<QVariantList> UserDefaults::arrayForKey(const QString &key) const
{
    return UserDefaultsConversion::toArray(lookup(key));
}

std::optional<QVariantMap> UserDefaults::dictionaryForKey(const QString &key) const
{
    return UserDefaultsConversion::toDictionary(lookup(key));
}

std::optional<QDateTime> UserDefaults::dateForKey(const QString &key) const
{
    return UserDefaultsConversion::toDate(lookup(key));
}

std::expected<void, QString> UserDefaults::set(const QString &key, const QVariant &value)
{
    if (key.isEmpty())
        return {};
    std::lock_guard lock(m_mutex);
    if (!value.isValid()) {
        removeStoredValue(key);
        return {};
    }
    // One rule for every domain: what a settings file could not hold is refused in memory too.
    if (const auto refused = SettingsIniFormat::notStorable(value).or_else([&] { return refusal(value); })) {
        const QString problem = QStringLiteral("setting \"%1\" not stored: %2").arg(key, *refused);
        qCCritical(lcPreferences).noquote() << problem;
        return std::unexpected(problem);
    }
    storeValue(key, value);
    return {};
}

void UserDefaults::remove(const QString &key)
{
    if (key.isEmpty())
        return;
    std::lock_guard lock(m_mutex);
    removeStoredValue(key);
}

bool UserDefaults::synchronize()
{
    std::lock_guard lock(m_mutex);
    return flush();
}

void UserDefaults::reportDamagedValue(const QString &key, const QString &problem, const QString &usedInstead)
{
    if (key.isEmpty())
        return;
    std::lock_guard lock(m_mutex);
    // Whatever the reader: a value it cannot take is damage of the file, kept aside with it and told once.
    if (m_loggedDamage.insert(key).second) {
        qCWarning(lcPreferences).noquote()
            << QStringLiteral("unreadable setting \"%1\" (%2)%3; the settings file is kept aside with it")
                   .arg(key, problem, usedInstead.isEmpty() ? QString() : QStringLiteral(": using ") + usedInstead);
    }
    valueDamaged(key, problem, usedInstead);
}

namespace {

template <typename Value>
std::optional<Value> readTelling(UserDefaults &defaults, const QString &key, std::optional<Value> value,
                                 const QString &problem, const QString &usedInstead)
{
    if (!value && defaults.hasStoredValue(key))
        defaults.reportDamagedValue(key, problem, usedInstead);
    return value;
}

} // namespace

std::optional<bool> UserDefaults::readFlag(const QString &key, const QString &usedInstead)
{
    const QVariant stored = lookup(key);
    return readTelling(*this, key,
                       UserDefaultsConversion::readsAsBool(stored)
                           ? std::optional(UserDefaultsConversion::toBool(stored))
                           : std::nullopt,
                       QStringLiteral("not a boolean"), usedInstead);
}

std::optional<double> UserDefaults::readNumber(const QString &key, const QString &usedInstead)
{
    const QVariant stored = lookup(key);
    return readTelling(*this, key,
                       UserDefaultsConversion::readsAsNumber(stored)
                           ? std::optional(UserDefaultsConversion::toDouble(stored))
                           : std::nullopt,
                       QStringLiteral("not a number"), usedInstead);
}

std::optional<QDateTime> UserDefaults::readDate(const QString &key, const QString &usedInstead)
{
    return readTelling(*this, key, dateForKey(key), QStringLiteral("not a date"), usedInstead);
}

std::optional<QString> UserDefaults::readText(const QString &key, const std::function<bool(const QString &)> &accepts,
                                              const QString &problem, const QString &usedInstead)
{
    std::optional<QString> text = stringForKey(key);
    if (text && !accepts(*text))
        text.reset();
    return readTelling(*this, key, std::move(text), problem, usedInstead);
}

bool UserDefaults::storedValuesDamaged() const
{
    std::lock_guard lock(m_mutex);
    return storedValuesFoundDamaged();
}

bool UserDefaults::damageMayHaveTaken(const QString &key) const
{
    std::lock_guard lock(m_mutex);
    return damageTook(key);
}

} // namespace Vorazar
