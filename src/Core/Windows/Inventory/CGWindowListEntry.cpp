/*
 * Turns raw window-server records into typed entries and answers lookups on them. The list calls
 * build on each other: raw fetches, copy parses, and applicationWindows filters by layer. Looking
 * up one window takes a function as its source of lists, so the same search runs on the live
 * server or on any supplied list. No state is kept between calls, so each one asks its source
 * again.
 */
#include "Core/Windows/Inventory/CGWindowListEntry.h"

#include "Platform/WindowServer.h"

#include <ostream>

namespace Vorazar {

std::optional<CGWindowListEntry> CGWindowListEntry::parse(const Platform::WindowServerWindow &window)
{
    // A missing field that has no sensible default rejects the record, rather than giving an entry
    // with a made-up owner, frame or layer.
    if (!window.number || !window.ownerProcessIdentifier || !window.bounds || !window.layer)
        return std::nullopt;
    CGWindowListEntry entry;
    entry.id = static_cast<std::uint32_t>(*window.number);
    entry.processIdentifier = static_cast<std::int32_t>(*window.ownerProcessIdentifier);
    entry.frame = *window.bounds;
    entry.layer = *window.layer;
    entry.title = window.name.value_or(QString());
    entry.isOnScreen = window.isOnScreen.value_or(false);
    entry.alpha = window.alpha.value_or(1.0);
    return entry;
}

QList<Platform::WindowServerWindow> CGWindowListEntry::raw(Platform::WindowServer &server, std::uint32_t options,
                                                           std::uint32_t relativeToWindow)
{
    // A failed read and a list without windows look the same to callers.
    return server.copyWindowList(options, relativeToWindow).value_or(QList<Platform::WindowServerWindow>{});
}

QList<CGWindowListEntry> CGWindowListEntry::copy(Platform::WindowServer &server, std::uint32_t options,
                                                 std::uint32_t relativeToWindow)
{
    QList<CGWindowListEntry> entries;
    for (const Platform::WindowServerWindow &window : raw(server, options, relativeToWindow))
        if (auto entry = parse(window))
            entries << *entry;
    return entries;
}

std::optional<CGWindowListEntry> CGWindowListEntry::first(Platform::WindowServer &server, std::uint32_t options,
                                                          const std::function<bool(const CGWindowListEntry &)> &accepts)
{
    // The server stops at the window accepted, so the last entry parsed is its.
    std::optional<CGWindowListEntry> parsed;
    // Every record visited overwrites `parsed`, and one that does not parse counts as not
    // accepted, so the search moves on.
    const auto window = server.firstWindow(options, [&](const Platform::WindowServerWindow &listed) {
        parsed = parse(listed);
        return parsed && accepts(*parsed);
    });
    // When no window was accepted, `parsed` may still hold the last one rejected, so the server's
    // answer decides.
    return window ? parsed : std::nullopt;
}

QList<CGWindowListEntry> CGWindowListEntry::applicationWindows(Platform::WindowServer &server, std::uint32_t options,
                                                               std::uint32_t relativeToWindow)
{
    QList<CGWindowListEntry> entries = copy(server, options, relativeToWindow);
    // Layer -1 is dropped, while 0 and 25 stay.
    entries.removeIf([](const CGWindowListEntry &entry) { return !entry.isApplicationLayer(); });
    return entries;
}

// Works on raw records, so a window lacking bounds or an owner still counts here although `copy`
// would skip it.
QList<std::uint32_t> CGWindowListEntry::windowIDs(const QList<Platform::WindowServerWindow> &windows)
{
    QList<std::uint32_t> ids;
    ids.reserve(windows.size());
    for (const Platform::WindowServerWindow &window : windows)
        if (window.number)
            ids << static_cast<std::uint32_t>(*window.number);
    return ids;
}

QList<std::uint32_t> CGWindowListEntry::windowIDs(Platform::WindowServer &server, std::uint32_t options,
                                                  std::uint32_t relativeToWindow)
{
    return windowIDs(raw(server, options, relativeToWindow));
}

// Two lookups at most. The narrow one settles the matter as soon as it shows the number, whoever
// owns it; otherwise the complete list is searched.
std::optional<CGWindowListEntry> CGWindowListEntry::window(std::uint32_t windowID, std::int32_t processIdentifier,
                                                           const Lookup &lookup)
{
    for (const CGWindowListEntry &entry : lookup(Platform::WindowListOption::includingWindow, windowID)) {
        // The narrow list may hold other windows too, so an entry with another number is passed
        // over and decides nothing.
        if (entry.id != windowID)
            continue;
        if (entry.processIdentifier == processIdentifier)
            return entry;
        // The number belongs to another process, so searching the complete list is pointless.
        return std::nullopt;
    }
    for (const CGWindowListEntry &entry : lookup(Platform::WindowListOption::all, 0))
        if (entry.id == windowID && entry.processIdentifier == processIdentifier)
            return entry;
    return std::nullopt;
}

std::optional<CGWindowListEntry> CGWindowListEntry::window(Platform::WindowServer &server, std::uint32_t windowID,
                                                           std::int32_t processIdentifier)
{
    // Supplies `copy` as the lookup, so a window whose record does not parse is treated as not
    // listed.
    return window(windowID, processIdentifier, [&server](std::uint32_t options, std::uint32_t relativeToWindow) {
        return copy(server, options, relativeToWindow);
    });
}

QString toString(const CGWindowListEntry &entry)
{
    return QStringLiteral("window %1 of %2 \"%3\" %4 %5 alpha %6 layer %7")
        .arg(entry.id)
        .arg(entry.processIdentifier)
        .arg(entry.title, toString(entry.frame),
             entry.isOnScreen ? QStringLiteral("on screen") : QStringLiteral("off screen"))
        .arg(entry.alpha)
        .arg(entry.layer);
}

void PrintTo(const CGWindowListEntry &entry, std::ostream *os) { *os << toString(entry).toStdString(); }

namespace WindowExactIdentityPolicy {

// A window that is not listed, one of another process and one below layer 0 are all refused.
bool accepts(const std::optional<CGWindowListEntry> &entry, std::int32_t processIdentifier)
{
    return entry && entry->processIdentifier == processIdentifier && entry->isApplicationLayer();
}

} // namespace WindowExactIdentityPolicy

} // namespace Vorazar
