/*
 * Checks that a decoded value can be written as JSON and stores its compact text. fromJsonObject
 * tests the top level, then isJsonContainer and isJsonElement call each other down through nested
 * lists, maps and hashes, so one unsuitable value at any depth rejects the whole payload.
 */
#include "Features/Analytics/AnalyticsFeatureFlagPayload.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QVariantHash>
#include <QVariantList>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace Vorazar {

namespace {

// Both an invalid variant and one holding nullptr stand for JSON null.
bool isNull(const QVariant &value) { return !value.isValid() || value.typeId() == QMetaType::Nullptr; }

std::optional<double> number(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    default:
        return std::nullopt;
    }
}

bool isContainer(const QVariant &value)
{
    const int type = value.typeId();
    return type == QMetaType::QVariantList || type == QMetaType::QStringList || type == QMetaType::QVariantMap
        || type == QMetaType::QVariantHash;
}

// What JSON can hold inside an array or object: null, strings, Booleans, finite numbers and
// nested arrays and objects.
bool isJsonElement(const QVariant &value);

bool isJsonContainer(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QStringList:
        // Its elements can only be strings, so there is nothing to check.
        return true;
    case QMetaType::QVariantList: {
        const auto list = value.toList();
        return std::all_of(list.cbegin(), list.cend(), isJsonElement);
    }
    case QMetaType::QVariantMap: {
        const auto map = value.toMap();
        return std::all_of(map.cbegin(), map.cend(), isJsonElement);
    }
    case QMetaType::QVariantHash: {
        const auto hash = value.toHash();
        return std::all_of(hash.cbegin(), hash.cend(), isJsonElement);
    }
    default:
        return false;
    }
}

bool isJsonElement(const QVariant &value)
{
    if (isNull(value) || value.typeId() == QMetaType::QString || value.typeId() == QMetaType::Bool)
        return true;
    // Tests that a number is present, not that it is nonzero, so 0 is accepted. JSON has no
    // notation for infinity or NaN.
    if (const auto n = number(value))
        return std::isfinite(*n);
    return isJsonContainer(value);
}

} // namespace

std::optional<AnalyticsFeatureFlagPayload> AnalyticsFeatureFlagPayload::fromJsonObject(const QVariant &value)
{
    // Booleans are missing here although isJsonElement accepts them: true alone is refused, while
    // a list holding true passes.
    const bool accepted = isNull(value) || value.typeId() == QMetaType::QString
        || (number(value) && std::isfinite(*number(value))) || (isContainer(value) && isJsonContainer(value));
    if (!accepted)
        return std::nullopt;

    // Serialized inside a one-element array, which is then taken off, so that a lone string,
    // number or null serializes as a fragment.
    const QJsonValue json = isNull(value) ? QJsonValue(QJsonValue::Null) : QJsonValue::fromVariant(value);
    const QByteArray wrapped = QJsonDocument(QJsonArray{json}).toJson(QJsonDocument::Compact);
    if (wrapped.size() < 2)
        return std::nullopt;
    // The number 5 is wrapped as [5], three bytes, and mid(1, 1) leaves 5.
    QByteArray data = wrapped.mid(1, wrapped.size() - 2);
    // The limit applies to the encoded bytes without the two brackets.
    if (data.isEmpty() || data.size() > maximumSize)
        return std::nullopt;
    return AnalyticsFeatureFlagPayload(std::move(data));
}

} // namespace Vorazar
