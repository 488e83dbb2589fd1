#pragma once

#include "Core/Windows/WindowServiceHost.h"
#include "Core/Windows/WindowDescriptor.h"
#include "Platform/AXValue.h"
#include "Shared/LogSink.h"

#include <QMap>
#include <QString>

#include <cstdint>
#include <optional>

namespace Vorazar {

class WindowSwitcherHistory;

// What window activation asks of the window service it runs in: the service's inventory finds a
// window again, its interaction backend raises it, its Window-menu walk reaches one on another
// Space, and an activation is recorded and reported through it. Main thread only.
class WindowActivationHost : public WindowServiceHost {
public:
    // --- Windows and the inventory ------------------------------------------------------------
    // A possibly stale descriptor among its application's current windows; nothing once gone.
    virtual std::optional<WindowDescriptor> currentDescriptor(const WindowDescriptor &descriptor) = 0;

    // --- Bringing a window forward ------------------------------------------------------------
    virtual Platform::AXError raise(Platform::AXElement window) = 0;
    // Presses the window's item in its application's Window menu; true when one was pressed.
    virtual bool activateWindowThroughMenu(const WindowDescriptor &descriptor,
                                           Platform::AXElement applicationElement) = 0;

    // --- What an activation leads to ----------------------------------------------------------
    virtual WindowSwitcherHistory &switcherHistory() = 0;
    // Warms the proxy capture of the window up.
    virtual void prewarmCapture(std::uint32_t windowID) = 0;
    // Resolves the application's native tiling ahead of the first shortcut.
    virtual void prepareNativeTiling(std::int32_t processIdentifier) = 0;

    // --- Reports ------------------------------------------------------------------------------
    virtual void logWindowing(LogLevel level, const QString &message) = 0;
};

} // namespace Vorazar
