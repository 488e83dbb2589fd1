/*
 * Parses JSON text into objects or arrays, fetches members with a strict type check, and writes
 * values back as compact text. Failures come back as a `JsonCodingError` inside `std::expected`,
 * so callers can pass the first error on. The parsing functions share one step that checks syntax
 * before the top-level kind is examined, and the member getters share one lookup that checks
 * presence before type.
 */
#include "Shared/JsonCoding.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

#include <cmath>
#include <ostream>

namespace Vorazar {

// Gives the enumerator's own name, for output where a short identifier fits; `description` gives a
// sentence instead. A new error needs a case in both, or it falls through to the unknown text.
QString toString(JsonCodingError error)
{
    switch (error) {
    case JsonCodingError::invalidJson:
        return QStringLiteral("invalidJson");
    case JsonCodingError::notAnObject:
        return QStringLiteral("notAnObject");
    case JsonCodingError::notAnArray:
        return QStringLiteral("notAnArray");
    case JsonCodingError::missingMember:
        return QStringLiteral("missingMember");
    case JsonCodingError::wrongType:
        return QStringLiteral("wrongType");
    case JsonCodingError::nonFiniteNumber:
        return QStringLiteral("nonFiniteNumber");
    }
    return QStringLiteral("unknown");
}

QString description(JsonCodingError error)
{
    switch (error) {
    case JsonCodingError::invalidJson:
        return QStringLiteral("The data is not valid JSON.");
    case JsonCodingError::notAnObject:
        return QStringLiteral("The JSON data is not an object.");
    case JsonCodingError::notAnArray:
        return QStringLiteral("The JSON data is not an array.");
    case JsonCodingError::missingMember:
        return QStringLiteral("A required member is missing.");
    case JsonCodingError::wrongType:
        return QStringLiteral("A member has the wrong type.");
    case JsonCodingError::nonFiniteNumber:
        return QStringLiteral("A number that is not finite cannot be written.");
    }
    return QStringLiteral("Unknown JSON error.");
}

// GoogleTest finds this by argument-dependent lookup and prints the name instead of raw bytes. It
// has to stay in the enum's namespace for that.
void PrintTo(JsonCodingError error, std::ostream *os) { *os << toString(error).toStdString(); }

namespace JsonCoding {

namespace {

// Checks syntax only; empty input also ends as `invalidJson`.
std::expected<QJsonDocument, JsonCodingError> parse(const QByteArray &data)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError || document.isNull())
        return std::unexpected(JsonCodingError::invalidJson);
    return document;
}

// Uses `constFind` to tell an absent key from a present one. A member that is JSON null counts as
// present, so the getters below report it as `wrongType`, not `missingMember`.
std::expected<QJsonValue, JsonCodingError> member(const QJsonObject &object, const QString &key)
{
    const auto it = object.constFind(key);
    if (it == object.constEnd())
        return std::unexpected(JsonCodingError::missingMember);
    return it.value();
}

} // namespace

std::expected<QJsonObject, JsonCodingError> parseObject(const QByteArray &data)
{
    auto document = parse(data);
    if (!document)
        return std::unexpected(document.error());
    // Reached only for valid JSON: "[1]" gives `notAnObject`, while a lone "{" has already failed
    // as `invalidJson`.
    if (!document->isObject())
        return std::unexpected(JsonCodingError::notAnObject);
    return document->object();
}

std::expected<QJsonArray, JsonCodingError> parseArray(const QByteArray &data)
{
    auto document = parse(data);
    if (!document)
        return std::unexpected(document.error());
    if (!document->isArray())
        return std::unexpected(JsonCodingError::notAnArray);
    return document->array();
}

std::expected<QString, JsonCodingError> requireString(const QJsonObject &object, const QString &key)
{
    auto value = member(object, key);
    if (!value)
        return std::unexpected(value.error());
    if (!value->isString())
        return std::unexpected(JsonCodingError::wrongType);
    return value->toString();
}

// Accepts whole and fractional numbers alike and checks no range. A number in quotes, such as "3",
// is `wrongType`, since nothing is converted.
std::expected<double, JsonCodingError> requireNumber(const QJsonObject &object, const QString &key)
{
    auto value = member(object, key);
    if (!value)
        return std::unexpected(value.error());
    if (!value->isDouble())
        return std::unexpected(JsonCodingError::wrongType);
    return value->toDouble();
}

std::expected<bool, JsonCodingError> requireBool(const QJsonObject &object, const QString &key)
{
    auto value = member(object, key);
    if (!value)
        return std::unexpected(value.error());
    // Strict as well: 0 and 1 are numbers here and are not taken as false and true.
    if (!value->isBool())
        return std::unexpected(JsonCodingError::wrongType);
    return value->toBool();
}

// Checks only that the member is an array; the types of its elements are left to the caller.
std::expected<QJsonArray, JsonCodingError> requireArray(const QJsonObject &object, const QString &key)
{
    auto value = member(object, key);
    if (!value)
        return std::unexpected(value.error());
    if (!value->isArray())
        return std::unexpected(JsonCodingError::wrongType);
    return value->toArray();
}

// JSON has no form for NaN or infinity, and Qt would write null in their place. Passing a value
// through here before storing it turns that silent loss into an error.
std::expected<double, JsonCodingError> requireFinite(double value)
{
    if (!std::isfinite(value))
        return std::unexpected(JsonCodingError::nonFiniteNumber);
    return value;
}

// QJsonObject keeps its keys sorted, so the output follows key order, not the order of insertion.
QByteArray compact(const QJsonObject &object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

QByteArray compact(const QJsonArray &array) { return QJsonDocument(array).toJson(QJsonDocument::Compact); }

} // namespace JsonCoding

} // namespace Vorazar
