/*
 * Builds made-up window descriptors for Dock preview tests. Identity comes from the process and
 * window number alone, so the same pair gives equal ids in separate calls and tests can compare id
 * lists.
 */
#pragma once

#include "Core/Windows/WindowDescriptor.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace Vorazar {

// A closable, capturable window of process `pid`, numbered within it.
inline WindowDescriptor dockPreviewTestWindow(int pid, int number, bool minimized = false)
{
    WindowDescriptor w;
    w.id = WindowDescriptor::identifier(pid, std::uint32_t(number));
    w.processIdentifier = pid;
    w.appName = QStringLiteral("App %1").arg(pid);
    w.title = QStringLiteral("Title %1").arg(number);
    // Unique across processes only while `number` stays below 100: pid 7 with number 103 gives
    // 803, the same as pid 8 with number 3.
    w.element = Platform::AXElement{std::uint64_t(pid * 100 + number)};
    w.windowID = std::uint32_t(pid * 100 + number);
    w.isMinimized = minimized;
    w.frame = Rect(100, 100, 400, 300);
    return w;
}

// `count` windows of `pid` numbered from `first`.
inline QList<WindowDescriptor> dockPreviewTestWindows(int pid, int first, int count)
{
    QList<WindowDescriptor> windows;
    for (int i = first; i < first + count; ++i)
        windows.append(dockPreviewTestWindow(pid, i));
    return windows;
}

inline QStringList dockPreviewTestIDs(const QList<WindowDescriptor> &windows)
{
    QStringList ids;
    for (const WindowDescriptor &w : windows)
        ids.append(w.id);
    return ids;
}

} // namespace Vorazar
