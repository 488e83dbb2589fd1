#pragma once

#include "Platform/WindowServer.h"

#include <QHash>
#include <QSet>

#include <cstdint>
#include <optional>

namespace Vorazar {

// The window's own entry in the window list (the window alone, desktop elements excluded);
// none once it is gone.
inline std::optional<Platform::WindowServerWindow> windowTilingEntry(Platform::WindowServer &windowServer,
                                                                     std::uint32_t windowID)
{
    const auto list = windowServer.copyWindowList(
        Platform::WindowListOption::includingWindow | Platform::WindowListOption::excludeDesktopElements, windowID);
    if (list) {
        for (const auto &entry : *list) {
            if (entry.number == std::int64_t(windowID))
                return entry;
        }
    }
    return std::nullopt;
}

// The entries of several windows from one listing, by window number; a window gone has none.
inline QHash<std::uint32_t, Platform::WindowServerWindow> windowTilingEntries(Platform::WindowServer &windowServer,
                                                                              const QSet<std::uint32_t> &windowIDs)
{
    QHash<std::uint32_t, Platform::WindowServerWindow> entries;
    if (windowIDs.isEmpty())
        return entries;
    const auto list = windowServer.copyWindowList(Platform::WindowListOption::excludeDesktopElements, 0);
    if (!list)
        return entries;
    for (const auto &entry : *list)
        if (entry.number && *entry.number >= 0 && windowIDs.contains(std::uint32_t(*entry.number)))
            entries.insert(std::uint32_t(*entry.number), entry);
    return entries;
}

} // namespace Vorazar
