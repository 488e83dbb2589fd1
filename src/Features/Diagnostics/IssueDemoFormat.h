#pragma once

#include "Shared/JsonCoding.h"

#include <QByteArray>
#include <QJsonObject>

#include <expected>

namespace Vorazar {

// How every bundle writer turns a record into bytes. Both forms write members in sorted key order
// (the free-form maps too, so equal records give equal bytes), "/" plain, dates as
// 2025-03-01T12:34:56Z and UUIDs upper case. A record holding NaN or infinity gives an error and
// no bytes at all.
namespace IssueDemoFormat {

// A whole-file document (manifest.json, video-diagnostics.json): indented, ending in a line feed.
QByteArray document(const QJsonObject &object);
// One JSON Lines record: compact, followed by exactly one line feed.
QByteArray line(const QJsonObject &object);

// The record in the given form, or why it cannot be written.
template <typename Record>
std::expected<QByteArray, JsonCodingError> encode(const Record &record, QByteArray (*form)(const QJsonObject &))
{
    auto object = record.toJson();
    if (!object)
        return std::unexpected(object.error());
    return form(*object);
}

template <typename Record>
std::expected<QByteArray, JsonCodingError> encodeDocument(const Record &record)
{
    return encode(record, &document);
}

template <typename Record>
std::expected<QByteArray, JsonCodingError> encodeLine(const Record &record)
{
    return encode(record, &line);
}

} // namespace IssueDemoFormat

} // namespace Vorazar
