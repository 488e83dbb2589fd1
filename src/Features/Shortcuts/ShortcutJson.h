#pragma once

#include "Features/Shortcuts/ShortcutDefinition.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <expected>
#include <utility>

namespace Vorazar::ShortcutJson {

using Entry = std::pair<QString, ShortcutDefinition>;

// A JSON object mapping names to bindings, as the stored tables hold them. Entries come in
// document order; a name given twice keeps its last binding in the place of its first. One
// unreadable binding makes the whole table unreadable.
std::expected<QList<Entry>, ShortcutDecodingError> decodeTable(QByteArrayView data);
// Compact JSON, entries in the given order.
QByteArray encodeTable(const QList<Entry> &entries);

} // namespace Vorazar::ShortcutJson
