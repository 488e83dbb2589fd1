#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include <optional>

namespace Vorazar::DiagnosticJson {

// One compact JSON object of string members sorted by key in code-point order, as UTF-8, with
// the standard escapes and the forward slash written as "\/" (Qt's writer does not escape it).
// Nothing when a key or value holds an unpaired surrogate, which no JSON text can carry.
std::optional<QByteArray> serializeObject(const QMap<QString, QString> &members);

} // namespace Vorazar::DiagnosticJson
