#pragma once

#include "Shared/JsonCoding.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QSet>
#include <QString>

#include <expected>
#include <iosfwd>

namespace Vorazar {

// An application whose windows the switcher offers first. Stored as a JSON array of objects with
// the string members "bundleIdentifier" and "displayName", both required.
struct SwitcherPriorityApp {
    QString bundleIdentifier;
    QString displayName;

    // The identity of the application: the bundle identifier trimmed and lowercased. Two entries
    // with the same id are the same application; == still compares the stored fields exactly.
    QString id() const;

    bool operator==(const SwitcherPriorityApp &) const = default;

    // Trims and lowercases identifiers, drops empty and repeated ones (the first wins, order
    // kept), trims names and gives an empty name the identifier.
    static QList<SwitcherPriorityApp> normalized(const QList<SwitcherPriorityApp> &apps);

    // The running applications not yet in `excluding`, normalised and sorted for display: by name
    // as a file browser sorts (case-insensitive, digit runs by value), then by id.
    static QList<SwitcherPriorityApp> addableChoices(const QList<SwitcherPriorityApp> &running,
                                                     const QList<SwitcherPriorityApp> &excluding);

    // Lowercased display names that occur more than once; the editor disambiguates those.
    static QSet<QString> sharedDisplayNames(const QList<SwitcherPriorityApp> &apps);

    QJsonObject toJson() const;
    static std::expected<SwitcherPriorityApp, JsonCodingError> fromJson(const QJsonValue &value);

    // The stored list. Decoding fails as a whole when any entry lacks a member or has a member
    // that is not a string; the caller then falls back to the empty list.
    static std::expected<QByteArray, JsonCodingError> encodeList(const QList<SwitcherPriorityApp> &apps);
    static std::expected<QList<SwitcherPriorityApp>, JsonCodingError> decodeList(const QByteArray &data);
};

QString toString(const SwitcherPriorityApp &app);
void PrintTo(const SwitcherPriorityApp &app, std::ostream *os);

// Case-insensitive comparison with digit runs compared by numeric value ("Item 2" < "item 10"),
// independent of the locale. Negative, zero or positive like QString::compare.
int compareNamesAsFileNames(const QString &a, const QString &b);

} // namespace Vorazar
