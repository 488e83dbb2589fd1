#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <set>

namespace Vorazar {

// One user-defaults domain: a persistent store of key-value pairs plus a volatile registration
// domain that answers for keys with no stored value. Typed reads convert whatever is stored the
// way the platform's typed reads do (see UserDefaultsConversion.h).
//
// Values are QVariants of the kinds a settings file holds: bool, numbers, characters, QString,
// QByteArray, dates and times, QRect/QSize/QPoint, and QVariantList/QStringList, QVariantMap and
// QVariantHash of them (SettingsIniFormat::notStorable). An invalid QVariant means "absent".
// All operations are thread-safe.
class UserDefaults {
public:
    UserDefaults() = default;
    UserDefaults(const UserDefaults &) = delete;
    UserDefaults &operator=(const UserDefaults &) = delete;
    virtual ~UserDefaults();

    // Merges into the registration domain. Kept in memory only, never written.
    void registerDefaults(const QVariantMap &defaults);
    QVariantMap registeredDefaults() const;

    // The stored value, else the registered one, else an invalid QVariant.
    QVariant objectForKey(const QString &key) const;
    bool contains(const QString &key) const; // objectForKey would give a value
    bool hasStoredValue(const QString &key) const;
    QStringList storedKeys() const;

    bool boolForKey(const QString &key) const; // absent: false
    qint64 integerForKey(const QString &key) const; // absent: 0
    double doubleForKey(const QString &key) const; // absent: 0
    std::optional<QString> stringForKey(const QString &key) const;
    std::optional<QByteArray> dataForKey(const QString &key) const;
    std::optional<QStringList> stringArrayForKey(const QString &key) const;
    std::optional<QVariantList> arrayForKey(const QString &key) const;
    std::optional<QVariantMap> dictionaryForKey(const QString &key) const;
    std::optional<QDateTime> dateForKey(const QString &key) const;

    // Stores a value; an invalid value removes the key. An empty key is ignored. A value a settings
    // file cannot hold (SettingsIniFormat::notStorable, the same rule for every domain) or one the
    // domain refuses (a file only read here) is refused: logged here, the stored value stays, and
    // the error says why. A caller whose value is the user's own change tells the user.
    [[nodiscard]] std::expected<void, QString> set(const QString &key, const QVariant &value);
    void remove(const QString &key);

    // Writes pending changes now. Stores write in their own time otherwise. False on failure.
    bool synchronize();

    // False while the stored values could not be read (the file is there but the system refused
    // it): what the domain holds then is defaults, which must not be written as if chosen.
    bool storedValuesRead() const;
    // Where the stored values could not be read, reads them again now and takes them where this
    // domain changed nothing, as a write does. True once the domain holds them.
    bool readStoredValuesAgain();

    // The stored value of `key`, as read, is damaged (a reader cannot take it, whole or in part):
    // damage of the file, as a value cut off is. A domain with a file keeps the file aside whole,
    // tells the user once and leaves the value out of what it writes; until the key is set, it
    // reads as a value no typed read takes. `usedInstead`: what the reader uses in its place,
    // which the note says.
    // Logged once a key.
    void reportDamagedValue(const QString &key, const QString &problem, const QString &usedInstead = {});
    // Reads that tell: a stored value the reader cannot take is damage, reported as above with what
    // the reader uses instead, and reads as none; so does an absent one.
    std::optional<bool> readFlag(const QString &key, const QString &usedInstead);
    std::optional<double> readNumber(const QString &key, const QString &usedInstead);
    std::optional<QDateTime> readDate(const QString &key, const QString &usedInstead);
    // Text that `accepts` takes; `problem` says why one it refuses does not read.
    std::optional<QString> readText(const QString &key, const std::function<bool(const QString &)> &accepts,
                                    const QString &problem, const QString &usedInstead);
    // The values of the key's earlier lines in the stored values as read, oldest first, where it is
    // set on several: for a reader that cannot take the stored one (see the reads above, which
    // take the last one they can and tell the one they could not).
    QVariantList earlierValues(const QString &key) const;
    // A reader cannot take the stored value of `key` and takes `earlier`, of an earlier line of it:
    // the line it could not take is damage, told as reportDamagedValue tells it, and the domain
    // holds `earlier` from now on.
    void takeEarlierValue(const QString &key, const QString &problem, const QVariant &earlier);
    // The stored values as read held damaged ones: a setting missing from them may have been lost,
    // so its absence says nothing of what the user chose.
    bool storedValuesDamaged() const;
    // The damage of the stored values may have taken the line of `key`: its absence or its value
    // says nothing of what the user chose.
    bool damageMayHaveTaken(const QString &key) const;

protected:
    // Storage of the persistent domain; always called with the domain's lock held.
    virtual QVariant storedValue(const QString &key) const = 0;
    virtual void storeValue(const QString &key, const QVariant &value) = 0;
    virtual void removeStoredValue(const QString &key) = 0;
    virtual QStringList storedKeyList() const = 0;
    virtual bool flush() { return true; }
    // Why this domain refuses `value` beyond the rule of every domain; nothing where it takes it.
    virtual std::optional<QString> refusal(const QVariant &) const { return std::nullopt; }
    virtual void valueDamaged(const QString &, const QString &, const QString &) {}
    virtual QVariantList earlierStoredValues(const QString &) const { return {}; }
    virtual void earlierValueTaken(const QString &, const QString &, const QVariant &) {}
    virtual bool storedValuesFoundDamaged() const { return false; }
    virtual bool damageTook(const QString &) const { return storedValuesFoundDamaged(); }
    virtual bool storedValuesReadable() const { return true; }
    virtual bool readAgain() { return storedValuesReadable(); }

private:
    QVariant lookup(const QString &key) const;

    mutable std::mutex m_mutex;
    QVariantMap m_registered;
    std::set<QString> m_loggedDamage; // keys whose damage was logged
};

} // namespace Vorazar
