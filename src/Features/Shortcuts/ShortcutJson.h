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
// document order; a name given twice keeps its last binding in the place of its first.
struct Table {
    QList<Entry> entries; // the bindings that read
    QList<std::pair<QString, ShortcutDecodingError>> unreadable; // the names whose binding does not
};
// The bindings that read and the names of those that do not; an error where the document is not
// an object.
std::expected<Table, ShortcutDecodingError> decodeEntries(QByteArrayView data);
// The same where one unreadable binding makes the whole table unreadable.
std::expected<QList<Entry>, ShortcutDecodingError> decodeTable(QByteArrayView data);
// Compact JSON, entries in the given order.
QByteArray encodeTable(const QList<Entry> &entries);

} // namespace Vorazar::ShortcutJson
