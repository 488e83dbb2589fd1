#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <expected>
#include <iosfwd>

namespace Vorazar {

// Why stored JSON could not be read, or a value could not be written.
enum class JsonCodingError {
    invalidJson, // not JSON at all, truncated, or trailing garbage
    notAnObject, // the document is not the expected object
    notAnArray, // the document is not the expected array
    missingMember, // a required member is absent
    wrongType, // a member or element has another JSON type
    nonFiniteNumber, // NaN or infinity cannot be written as JSON
};

QString toString(JsonCodingError error);
QString description(JsonCodingError error);
void PrintTo(JsonCodingError error, std::ostream *os);

// Strict readers and writers shared by the stored settings. Qt's writer silently turns NaN and
// infinity into null, so every number goes through requireFinite() before it is written.
namespace JsonCoding {

std::expected<QJsonObject, JsonCodingError> parseObject(const QByteArray &data);
std::expected<QJsonArray, JsonCodingError> parseArray(const QByteArray &data);

std::expected<QString, JsonCodingError> requireString(const QJsonObject &object, const QString &key);
std::expected<double, JsonCodingError> requireNumber(const QJsonObject &object, const QString &key);
std::expected<bool, JsonCodingError> requireBool(const QJsonObject &object, const QString &key);
std::expected<QJsonArray, JsonCodingError> requireArray(const QJsonObject &object, const QString &key);

std::expected<double, JsonCodingError> requireFinite(double value);

QByteArray compact(const QJsonObject &object);
QByteArray compact(const QJsonArray &array);

} // namespace JsonCoding

} // namespace Vorazar
