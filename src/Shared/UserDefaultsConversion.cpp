/*
 * Turns a stored QVariant into the kind a typed read asks for, keeping no state. The conversions
 * look at the exact type id first and use QVariant's own conversion only within kinds they accept;
 * other kinds fall through to false, 0 or none. Strings read as numbers go through
 * leadingInteger() and leadingDouble(), which take the longest numeric start they find.
 * readsAsBool() and readsAsNumber() are the strict counterparts, by which a caller can tell a real
 * value from such a fallback.
 */
#include "Shared/UserDefaultsConversion.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace Vorazar::UserDefaultsConversion {

namespace {

// Char, SChar and UChar are not listed, so a value of those types reads as 0 or false and has no
// text.
bool isIntegerType(int id)
{
    switch (id) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

bool isFloatType(int id) { return id == QMetaType::Double || id == QMetaType::Float; }

// The bounds are tested first because casting a double outside the range of qint64 is undefined.
// 1e19 gives the largest qint64, -1e19 the smallest, and -2.9 gives -2.
qint64 saturatingInteger(double value)
{
    if (std::isnan(value))
        return 0;
    constexpr double maxValue = 9223372036854775807.0; // rounds to 2^63
    if (value >= maxValue)
        return std::numeric_limits<qint64>::max();
    if (value <= -maxValue)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(value); // truncates toward zero
}

qint64 integerOf(const QVariant &value)
{
    // Unsigned values above 2^63 - 1 would turn negative in a plain conversion, so they stop at
    // the largest qint64.
    if (value.typeId() == QMetaType::ULongLong || value.typeId() == QMetaType::ULong) {
        const auto u = value.toULongLong();
        return u > quint64(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max() : qint64(u);
    }
    return value.toLongLong();
}

// Returns the index where digits should start: "  -42" gives 3 and sets `negative`. Only one sign
// is taken, so "--4" leaves a '-' there and both callers read 0.
qsizetype skipSpaceAndSign(QStringView text, bool *negative)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    *negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        *negative = text[i] == u'-';
        ++i;
    }
    return i;
}

// ASCII only: QChar::isDigit() also admits digits of other scripts, for which subtracting '0' does
// not give the value.
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

QString shortestText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    char buffer[64];
    // Without a precision, to_chars() writes the shortest text that reads back as the same double,
    // so 0.1 gives "0.1".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

} // namespace

bool isNumber(const QVariant &value)
{
    const int id = value.typeId();
    return id == QMetaType::Bool || isIntegerType(id) || isFloatType(id);
}

bool isString(const QVariant &value) { return value.typeId() == QMetaType::QString; }

qint64 leadingInteger(QStringView text)
{
    bool negative = false;
    qsizetype i = skipSpaceAndSign(text, &negative);
    quint64 magnitude = 0;
    bool overflow = false;
    for (; i < text.size() && isDigit(text[i]); ++i) {
        const unsigned digit = text[i].unicode() - u'0';
        // Tested before multiplying, as the new magnitude could pass 2^64 - 1 and wrap. Once set,
        // `overflow` decides the result whatever digits follow.
        if (magnitude > (std::numeric_limits<quint64>::max() - digit) / 10)
            overflow = true;
        else
            magnitude = magnitude * 10 + digit;
    }
    constexpr quint64 limit = quint64(std::numeric_limits<qint64>::max());
    // For "-9223372036854775808" the magnitude is one above `limit`, and the smallest qint64
    // returned for it is exactly that value.
    if (negative)
        return (overflow || magnitude > limit) ? std::numeric_limits<qint64>::min() : -qint64(magnitude);
    return (overflow || magnitude > limit) ? std::numeric_limits<qint64>::max() : qint64(magnitude);
}

double leadingDouble(QStringView text)
{
    bool negative = false;
    qsizetype i = skipSpaceAndSign(text, &negative);
    // The longest prefix of the form digits [. digits] [e [sign] digits]; only ASCII is kept.
    std::string number;
    const qsizetype start = i;
    while (i < text.size() && isDigit(text[i]))
        number += char(text[i++].unicode());
    if (i < text.size() && text[i] == u'.') {
        number += '.';
        ++i;
        while (i < text.size() && isDigit(text[i]))
            number += char(text[i++].unicode());
    }
    if (number.empty() || number == "." || i == start)
        return 0;
    // The exponent is gathered aside and added only if it has a digit: "2e3x" gives 2000, while
    // "2em" gives 2.
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        std::string exponent = "e";
        qsizetype j = i + 1;
        if (j < text.size() && (text[j] == u'+' || text[j] == u'-'))
            exponent += char(text[j++].unicode());
        if (j < text.size() && isDigit(text[j])) {
            while (j < text.size() && isDigit(text[j]))
                exponent += char(text[j++].unicode());
            number += exponent;
        }
    }
    double value = 0;
    // from_chars() ignores the locale, so '.' is the decimal point everywhere. It accepts no
    // leading '+', one reason the sign was taken off before.
    const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        // Too large saturates to infinity, too small to zero, as strtod does.
        value = number.find_first_of("123456789") != std::string::npos && number.find("e-") == std::string::npos
            ? std::numeric_limits<double>::infinity()
            : 0.0;
    } else if (result.ec != std::errc()) {
        return 0;
    }
    return negative ? -value : value;
}

bool toBool(const QVariant &value)
{
    const int id = value.typeId();
    if (id == QMetaType::Bool)
        return value.toBool();
    if (isIntegerType(id))
        return integerOf(value) != 0;
    if (isFloatType(id))
        return value.toDouble() != 0; // NaN is true, as a C conversion
    if (id == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        if (text.compare(u"YES", Qt::CaseInsensitive) == 0 || text.compare(u"true", Qt::CaseInsensitive) == 0)
            return true;
        if (text.compare(u"NO", Qt::CaseInsensitive) == 0 || text.compare(u"false", Qt::CaseInsensitive) == 0)
            return false;
        // Other text counts by its leading integer: "2 items" is true, "on" is false.
        return leadingInteger(text) != 0;
    }
    return false;
}

qint64 toInteger(const QVariant &value)
{
    const int id = value.typeId();
    if (id == QMetaType::Bool)
        return value.toBool() ? 1 : 0;
    if (isIntegerType(id))
        return integerOf(value);
    if (isFloatType(id))
        return saturatingInteger(value.toDouble());
    if (id == QMetaType::QString)
        return leadingInteger(value.toString());
    return 0;
}

double toDouble(const QVariant &value)
{
    const int id = value.typeId();
    if (id == QMetaType::Bool)
        return value.toBool() ? 1.0 : 0.0;
    // Integers beyond 2^53 may be rounded here, as a double cannot hold them all exactly.
    if (isIntegerType(id) || isFloatType(id))
        return value.toDouble();
    if (id == QMetaType::QString)
        return leadingDouble(value.toString());
    return 0;
}

std::optional<QString> toString(const QVariant &value)
{
    const int id = value.typeId();
    if (id == QMetaType::QString)
        return value.toString();
    if (id == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    // Apart from the signed case and without integerOf(), so the largest quint64 prints in full
    // rather than negative or saturated.
    if (id == QMetaType::ULongLong || id == QMetaType::ULong)
        return QString::number(value.toULongLong());
    if (isIntegerType(id))
        return QString::number(value.toLongLong());
    if (isFloatType(id))
        return shortestText(value.toDouble());
    return std::nullopt;
}

std::optional<QByteArray> toData(const QVariant &value)
{
    // The exact type is required, so a string is not turned into bytes, though QVariant could do
    // it.
    if (value.typeId() == QMetaType::QByteArray)
        return value.toByteArray();
    return std::nullopt;
}

std::optional<QStringList> toStringArray(const QVariant &value)
{
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList();
    if (value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QStringList strings;
    for (const QVariant &element : value.toList()) {
        // One element of another kind makes the whole list absent rather than shorter. An empty
        // list still gives an empty result, not none.
        if (element.typeId() != QMetaType::QString)
            return std::nullopt;
        strings.append(element.toString());
    }
    return strings;
}

std::optional<QVariantList> toArray(const QVariant &value)
{
    if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList)
        return value.toList();
    return std::nullopt;
}

std::optional<QVariantMap> toDictionary(const QVariant &value)
{
    // A hash is converted to a map, so its entries come out ordered by key.
    if (value.typeId() == QMetaType::QVariantMap || value.typeId() == QMetaType::QVariantHash)
        return value.toMap();
    return std::nullopt;
}

std::optional<QDateTime> toDate(const QVariant &value)
{
    if (value.typeId() == QMetaType::QDateTime && value.toDateTime().isValid())
        return value.toDateTime();
    return std::nullopt;
}

bool readsAsNumber(const QVariant &value)
{
    if (isNumber(value))
        return true;
    if (!isString(value))
        return false;
    bool ok = false;
    // Unlike leadingDouble(), this needs the whole trimmed text to be a number, so "12px" and an
    // empty string fail.
    value.toString().trimmed().toDouble(&ok);
    return ok;
}

bool readsAsBool(const QVariant &value)
{
    if (isString(value)) {
        const QString text = value.toString().trimmed();
        for (const char *word : {"YES", "true", "NO", "false"}) {
            if (text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0)
                return true;
        }
    }
    // Text that is none of the words must be wholly a number: "1" passes, while "2 items" fails
    // although toBool() reads it as true.
    return readsAsNumber(value);
}

} // namespace Vorazar::UserDefaultsConversion
