#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

// How a stored user-defaults value of any kind reads through each typed getter. The rules follow
// the desktop platform's typed reads: booleans are numbers 0 and 1, numbers convert to each other
// and to strings, strings parse their leading number, and anything else reads as false, 0 or
// absent. An invalid QVariant is an absent value. Pure functions, locale-independent.
namespace Vorazar::UserDefaultsConversion {

bool isNumber(const QVariant &value); // bool or any integer or floating-point type
bool isString(const QVariant &value);

bool toBool(const QVariant
                &value); // numbers: non-zero; strings: "YES"/"true" (any case), "NO"/"false", else leading integer != 0
qint64 toInteger(const QVariant &value); // doubles truncate toward zero and saturate; NaN 0; strings: leading integer
double toDouble(const QVariant &value); // strings: leading decimal number, else 0
std::optional<QString> toString(const QVariant &value); // strings; numbers as text (true "1"); else absent
std::optional<QByteArray> toData(const QVariant &value); // byte arrays only
std::optional<QStringList> toStringArray(const QVariant &value); // a list whose every element is a string
std::optional<QVariantList> toArray(const QVariant &value); // any list
std::optional<QVariantMap> toDictionary(const QVariant &value); // a string-keyed map
std::optional<QDateTime> toDate(const QVariant &value); // a valid date-time only

// Whether a value present reads as what it holds rather than through a fallback: a number, or a
// string that is wholly one ("YES", "true", "NO" and "false" in any case also for booleans).
bool readsAsBool(const QVariant &value);
bool readsAsNumber(const QVariant &value);

// Text parsing as the platform's string reads do it: leading white space, an optional sign, then
// as much of a number as there is; nothing numeric reads 0. Integers saturate.
qint64 leadingInteger(QStringView text);
double leadingDouble(QStringView text);

} // namespace Vorazar::UserDefaultsConversion
