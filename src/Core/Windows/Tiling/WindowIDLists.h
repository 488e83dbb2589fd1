#pragma once

#include "Core/Windows/WindowDescriptor.h"
#include "Features/Diagnostics/IssueDemoEvent.h"
#include "Features/TilingAnimation/WindowTilingSurvivorHandoff.h"

#include <QList>
#include <QStringList>

namespace Vorazar {

// The window numbers of a list, in its order; windows without one are left out.
inline QList<std::uint32_t> windowIDsOf(const QList<WindowDescriptor> &windows)
{
    QList<std::uint32_t> ids;
    for (const WindowDescriptor &window : windows)
        if (window.windowID)
            ids << *window.windowID;
    return ids;
}

// Window number to owner; the first of a repeated number wins.
inline WindowOwners windowOwnersOf(const QList<WindowDescriptor> &windows)
{
    WindowOwners owners;
    for (const WindowDescriptor &window : windows)
        if (window.windowID && !owners.contains(*window.windowID))
            owners.insert(*window.windowID, window.processIdentifier);
    return owners;
}

// "12,7,30": window numbers as event details write them.
inline QString joinedWindowIDs(const QList<std::uint32_t> &ids)
{
    QStringList parts;
    for (const std::uint32_t id : ids)
        parts << QString::number(id);
    return parts.join(QLatin1Char(','));
}

// Each frame as "x=..,y=..,w=..,h=..", "missing" for none, joined by ";".
inline QString describeFrames(const QList<std::optional<Rect>> &frames)
{
    QStringList parts;
    for (const std::optional<Rect> &frame : frames)
        parts << (frame ? IssueDemoEvent::describe(*frame) : QStringLiteral("missing"));
    return parts.join(QLatin1Char(';'));
}

} // namespace Vorazar
