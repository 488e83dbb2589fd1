/*
 * Gives priority applications their identity, ordering and JSON form. Identity is the trimmed,
 * lowercased bundle identifier from id(), which normalized() and addableChoices() use to drop
 * duplicates and exclusions. Lists are encoded and decoded as they stand, so cleaning one up takes
 * a separate call to normalized().
 */
#include "Features/WindowSwitcher/SwitcherPriorityApp.h"

#include <QJsonArray>

#include <algorithm>
#include <ostream>

namespace Vorazar {

namespace {

// Used by both toJson() and fromJson(), so a changed key no longer matches data encoded before the
// change.
const QString bundleIdentifierKey = QStringLiteral("bundleIdentifier");
const QString displayNameKey = QStringLiteral("displayName");

// Compares two runs of ASCII digits by value without converting them, so runs longer than any
// integer type still order correctly.
int compareDigitRuns(QStringView a, QStringView b)
{
    auto stripZeros = [](QStringView run) {
        qsizetype i = 0;
        // Stops before the last digit, so "000" becomes "0" rather than an empty run.
        while (i + 1 < run.size() && run[i] == QLatin1Char('0'))
            ++i;
        return run.mid(i);
    };
    const QStringView x = stripZeros(a);
    const QStringView y = stripZeros(b);
    // Without leading zeros the longer run is the larger number: "007" against "12" compares "7"
    // with "12" and sorts first. Runs of equal length compare digit by digit.
    if (x.size() != y.size())
        return x.size() < y.size() ? -1 : 1;
    return x.compare(y);
}

bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

} // namespace

// Orders "App 2" before "App 10" by comparing digit runs as numbers and other characters
// case-folded. Zero does not mean identical strings: "App 01" and "app 1" also compare equal, so a
// caller needing a fixed order must break ties itself.
int compareNamesAsFileNames(const QString &a, const QString &b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (isAsciiDigit(a[i]) && isAsciiDigit(b[j])) {
            qsizetype endA = i;
            while (endA < a.size() && isAsciiDigit(a[endA]))
                ++endA;
            qsizetype endB = j;
            while (endB < b.size() && isAsciiDigit(b[endB]))
                ++endB;
            if (const int order = compareDigitRuns(QStringView(a).mid(i, endA - i), QStringView(b).mid(j, endB - j)))
                return order;
            // The two positions move separately because equal runs can differ in length, as "01"
            // and "1" do.
            i = endA;
            j = endB;
            continue;
        }
        const char32_t x = QChar::toCaseFolded(a[i].unicode());
        const char32_t y = QChar::toCaseFolded(b[j].unicode());
        if (x != y)
            return x < y ? -1 : 1;
        ++i;
        ++j;
    }
    // One name ran out first; the one with text left sorts after its own prefix.
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

QString SwitcherPriorityApp::id() const { return bundleIdentifier.trimmed().toLower(); }

QList<SwitcherPriorityApp> SwitcherPriorityApp::normalized(const QList<SwitcherPriorityApp> &apps)
{
    QList<SwitcherPriorityApp> result;
    QSet<QString> seen;
    for (const auto &app : apps) {
        const QString key = app.id();
        // Entries with a blank identifier are dropped, and the first of several duplicates keeps
        // its place and name.
        if (key.isEmpty() || seen.contains(key))
            continue;
        seen.insert(key);
        QString name = app.displayName.trimmed();
        if (name.isEmpty())
            name = key;
        // The cleaned key replaces the original identifier: " Org.Editor " is kept as
        // "org.editor", which also serves as the name if that was blank.
        result.append({key, name});
    }
    return result;
}

QList<SwitcherPriorityApp> SwitcherPriorityApp::addableChoices(const QList<SwitcherPriorityApp> &running,
                                                               const QList<SwitcherPriorityApp> &excluding)
{
    QSet<QString> excluded;
    for (const auto &app : excluding)
        excluded.insert(app.id());
    QList<SwitcherPriorityApp> choices;
    for (const auto &app : normalized(running)) {
        if (!excluded.contains(app.id()))
            choices.append(app);
    }
    std::stable_sort(choices.begin(), choices.end(), [](const auto &x, const auto &y) {
        if (const int order = compareNamesAsFileNames(x.displayName, y.displayName))
            return order < 0;
        // Identifiers are unique after normalized(), so this tie-break gives equal names a fixed
        // order whatever order the applications came in.
        return x.id() < y.id();
    });
    return choices;
}

QSet<QString> SwitcherPriorityApp::sharedDisplayNames(const QList<SwitcherPriorityApp> &apps)
{
    QSet<QString> seen;
    QSet<QString> shared;
    for (const auto &app : apps) {
        // The returned names are lowercased, so a lookup must lowercase its name too. Spaces
        // around a name are not trimmed and count as a difference.
        const QString name = app.displayName.toLower();
        if (seen.contains(name))
            shared.insert(name);
        else
            seen.insert(name);
    }
    return shared;
}

QJsonObject SwitcherPriorityApp::toJson() const
{
    return QJsonObject{{bundleIdentifierKey, bundleIdentifier}, {displayNameKey, displayName}};
}

std::expected<SwitcherPriorityApp, JsonCodingError> SwitcherPriorityApp::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::unexpected(JsonCodingError::wrongType);
    const QJsonObject object = value.toObject();
    auto identifier = JsonCoding::requireString(object, bundleIdentifierKey);
    if (!identifier)
        return std::unexpected(identifier.error());
    auto name = JsonCoding::requireString(object, displayNameKey);
    if (!name)
        return std::unexpected(name.error());
    return SwitcherPriorityApp{*identifier, *name};
}

std::expected<QByteArray, JsonCodingError> SwitcherPriorityApp::encodeList(const QList<SwitcherPriorityApp> &apps)
{
    QJsonArray array;
    for (const auto &app : apps)
        array.append(app.toJson());
    return JsonCoding::compact(array);
}

// All or nothing: the first element that fails to decode discards the whole list and returns its
// error. Duplicates and blank identifiers are not filtered here.
std::expected<QList<SwitcherPriorityApp>, JsonCodingError> SwitcherPriorityApp::decodeList(const QByteArray &data)
{
    auto array = JsonCoding::parseArray(data);
    if (!array)
        return std::unexpected(array.error());
    QList<SwitcherPriorityApp> apps;
    apps.reserve(array->size());
    // Iterating through a const view keeps the loop from detaching the array.
    for (const QJsonValue &element : std::as_const(*array)) {
        auto app = fromJson(element);
        if (!app)
            return std::unexpected(app.error());
        apps.append(*app);
    }
    return apps;
}

QString toString(const SwitcherPriorityApp &app)
{
    // Passing both values in one arg() call keeps a "%2" inside a display name from being replaced
    // by the identifier.
    return QStringLiteral("%1 (%2)").arg(app.displayName, app.bundleIdentifier);
}

void PrintTo(const SwitcherPriorityApp &app, std::ostream *os) { *os << toString(app).toStdString(); }

} // namespace Vorazar
