/*
 * Turns raw accessibility answers into checked menu item records and prints the items a walk
 * finds. When a batch succeeds, batchRead converts each slot to an entry; parse then takes the
 * five entries, from a batch or from single reads, and gives one complete record or nothing.
 * Entries are told apart by position alone, so their order must stay that of the attribute names
 * the caller requests.
 */
#include "Core/Windows/WindowMenuItem.h"

#include "Platform/AXNames.h"

#include <QStringList>

#include <ostream>

namespace Vorazar {

using Platform::AXError;
using Platform::AXReadResult;
using Platform::AXValue;

namespace {

// An attribute the element may lack: its value when it is of the right kind, the default when
// unsupported or empty, nothing (failure) otherwise.
template <typename T>
std::optional<T> optionalWithDefault(const AXReadResult &entry, T fallback)
{
    if (entry.error == AXError::success) {
        if (!entry.value || std::holds_alternative<Platform::AXNull>(*entry.value))
            return fallback;
        if (const T *value = std::get_if<T>(&*entry.value))
            return *value;
        return std::nullopt;
    }
    if (entry.error == AXError::noValue || entry.error == AXError::attributeUnsupported)
        return fallback;
    return std::nullopt;
}

} // namespace

std::optional<WindowMenuItemAttributes> WindowMenuItemAttributes::parse(const QList<AXReadResult> &entries)
{
    if (entries.size() != 5)
        return std::nullopt;
    const AXReadResult &roleEntry = entries[0];
    const QString *role =
        roleEntry.error == AXError::success && roleEntry.value ? std::get_if<QString>(&*roleEntry.value) : nullptr;
    if (!role)
        return std::nullopt;
    const auto title = optionalWithDefault<QString>(entries[1], QString());
    const auto enabled = optionalWithDefault<bool>(entries[2], true);
    const auto children = optionalWithDefault<Platform::AXElementList>(entries[4], {});
    if (!title || !enabled || !children)
        return std::nullopt;
    // The menu walk gives up its whole result when this returns nothing, so one untitled submenu
    // item discards the menu. An untitled element of another role passes, as does an untitled item
    // without children, which the walk leaves out of its list.
    if (*role == Platform::AXName::menuItemRole && !children->isEmpty() && title->isEmpty())
        return std::nullopt;

    WindowMenuItemAttributes attributes{*role, *title, *enabled, std::nullopt, *children};
    // The mark is read leniently: an error or a value that is not a string leaves it unset and
    // keeps the record.
    if (entries[3].value)
        if (const QString *mark = std::get_if<QString>(&*entries[3].value))
            attributes.markChar = *mark;
    return attributes;
}

AXReadResult WindowMenuItemAttributes::batchRead(const AXValue &value)
{
    if (const AXError *error = std::get_if<AXError>(&value))
        return {*error, std::nullopt};
    if (std::holds_alternative<Platform::AXNull>(value))
        return {AXError::noValue, std::nullopt};
    return {AXError::success, value};
}

QString toString(const WindowMenuItemSnapshot &item)
{
    QStringList path;
    for (const int index : item.path)
        path << QString::number(index);
    // All the pieces go into one arg call, so a title that itself contains "%2" is not expanded
    // again. An enabled, unmarked item Report at path 0, 3 prints as "Report" [0,3].
    return QStringLiteral("\"%1\" [%2]%3%4%5")
        .arg(item.title, path.join(QLatin1Char(',')), item.isEnabled ? QString() : QStringLiteral(" disabled"),
             item.markChar ? QStringLiteral(" mark %1").arg(*item.markChar) : QString(),
             item.opensSubmenu ? QStringLiteral(" submenu") : QString());
}

void PrintTo(const WindowMenuItemSnapshot &item, std::ostream *os) { *os << toString(item).toStdString(); }

} // namespace Vorazar
