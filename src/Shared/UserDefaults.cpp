/*
 * Answers typed reads and writes of settings from two layers: the values a derived class stores,
 * and registered fallbacks kept in memory. The protected storage hooks run with the one mutex
 * held, so a hook must not call a public method back: the mutex is not recursive and the thread
 * would block itself. Plain typed reads fetch a copy through lookup() and convert it after the
 * lock is released. The readFlag() family goes further, falling back to older lines of the key and
 * reporting what it cannot read.
 */
#include "Shared/UserDefaults.h"

#include "Shared/Logging.h"
#include "Shared/SettingsIniFormat.h"
#include "Shared/UserDefaultsConversion.h"

namespace Vorazar {

UserDefaults::~UserDefaults() = default;

// A later call replaces the fallback of a key already registered. An invalid value is skipped, so
// it cannot withdraw an earlier fallback.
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

// A stored value hides the registered one even where the caller's conversion cannot use it: with
// "abc" stored and 5 registered, integerForKey() gives 0, not 5.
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
    // Invalid means absent, so the key is removed and its registered fallback, if any, answers
    // again.
    if (!value.isValid()) {
        removeStoredValue(key);
        return {};
    }
    // One rule for every domain: what a settings file could not hold is refused in memory too.
    if (const auto refused = SettingsIniFormat::notStorable(value).or_else([&] { return refusal(value); })) {
        // One arg() call fills both places, so a key that itself contains "%2" is inserted as it
        // stands.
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
    // Held for the whole write: reads and writes from other threads wait until flush() returns.
    std::lock_guard lock(m_mutex);
    return flush();
}

// The log speaks once a key for the life of this object: m_loggedDamage is shared with
// takeEarlierValue(), and no key is taken out of it.
void UserDefaults::reportDamagedValue(const QString &key, const QString &problem, const QString &usedInstead)
{
    if (key.isEmpty())
        return;
    std::lock_guard lock(m_mutex);
    // Whatever the reader: a value it cannot take is damage of the file, told once (a domain with a file
    // keeps the file aside with it).
    if (m_loggedDamage.insert(key).second) {
        qCWarning(lcPreferences).noquote()
            << QStringLiteral("unreadable setting \"%1\" (%2)%3")
                   .arg(key, problem, usedInstead.isEmpty() ? QString() : QStringLiteral(": using ") + usedInstead);
    }
    // Outside the check above, so the domain hears of a report even when its key was logged
    // before.
    valueDamaged(key, problem, usedInstead);
}

QVariantList UserDefaults::earlierValues(const QString &key) const
{
    std::lock_guard lock(m_mutex);
    return earlierStoredValues(key);
}

void UserDefaults::takeEarlierValue(const QString &key, const QString &problem, const QVariant &earlier)
{
    std::lock_guard lock(m_mutex);
    if (m_loggedDamage.insert(key).second) {
        qCWarning(lcPreferences).noquote()
            << QStringLiteral("unreadable setting \"%1\" (%2): using the value of an earlier line of it")
                   .arg(key, problem);
    }
    earlierValueTaken(key, problem, earlier);
}

namespace {

// The stored value as `read` takes it; one it cannot take is damage, and where the key is set on
// several lines the last one it can take holds.
template <typename Value, typename Read>
std::optional<Value> readTelling(UserDefaults &defaults, const QString &key, Read read, const QString &problem,
                                 const QString &usedInstead)
{
    // Must run without the lock, since each call on `defaults` takes it. `read` works on a
    // returned value and may itself use the domain.
    if (std::optional<Value> value = read(defaults.objectForKey(key)))
        return value;
    // What failed was a registered fallback or nothing at all, and neither is damage of the stored
    // values.
    if (!defaults.hasStoredValue(key))
        return std::nullopt;
    const QVariantList earlier = defaults.earlierValues(key);
    // The list is oldest first, so it is walked from the back. With earlier values "7", "8", "x"
    // and a stored "y", readNumber() fails on "y" and "x", takes "8" and does not try "7".
    for (auto it = earlier.crbegin(); it != earlier.crend(); ++it) {
        if (std::optional<Value> value = read(*it)) {
            defaults.takeEarlierValue(key, problem, *it);
            return value;
        }
    }
    defaults.reportDamagedValue(key, problem, usedInstead);
    return std::nullopt;
}

} // namespace

std::optional<bool> UserDefaults::readFlag(const QString &key, const QString &usedInstead)
{
    return readTelling<bool>(
        *this, key,
        [](const QVariant &stored) {
            // The test is needed because toBool() has an answer for everything: a stored "maybe"
            // would pass as false and its damage go untold.
            return UserDefaultsConversion::readsAsBool(stored) ? std::optional(UserDefaultsConversion::toBool(stored))
                                                               : std::nullopt;
        },
        QStringLiteral("not a boolean"), usedInstead);
}

std::optional<double> UserDefaults::readNumber(const QString &key, const QString &usedInstead)
{
    return readTelling<double>(
        *this, key,
        [](const QVariant &stored) {
            // Stricter than doubleForKey(): "12px" reads as 12 there, but counts as damage here.
            return UserDefaultsConversion::readsAsNumber(stored)
                ? std::optional(UserDefaultsConversion::toDouble(stored))
                : std::nullopt;
        },
        QStringLiteral("not a number"), usedInstead);
}

std::optional<QDateTime> UserDefaults::readDate(const QString &key, const QString &usedInstead)
{
    return readTelling<QDateTime>(*this, key, &UserDefaultsConversion::toDate, QStringLiteral("not a date"),
                                  usedInstead);
}

std::optional<QString> UserDefaults::readText(const QString &key, const std::function<bool(const QString &)> &accepts,
                                              const QString &problem, const QString &usedInstead)
{
    return readTelling<QString>(
        *this, key,
        [&accepts](const QVariant &stored) {
            // Numbers and booleans arrive as text too, so `accepts` sees a stored true as "1".
            std::optional<QString> text = UserDefaultsConversion::toString(stored);
            if (text && !accepts(*text))
                text.reset();
            return text;
        },
        problem, usedInstead);
}

bool UserDefaults::storedValuesDamaged() const
{
    std::lock_guard lock(m_mutex);
    return storedValuesFoundDamaged();
}

// Unless a domain overrides damageTook(), the key makes no difference and the answer is that of
// storedValuesDamaged().
bool UserDefaults::damageMayHaveTaken(const QString &key) const
{
    std::lock_guard lock(m_mutex);
    return damageTook(key);
}

} // namespace Vorazar
