#pragma once

#include "Core/Windows/WindowSpace.h"

#include <QList>

#include <cstdint>
#include <optional>

namespace Vorazar {

namespace Platform {
class Displays;
class WindowServer;
} // namespace Platform

// The Spaces of displays and windows, the desktop Space a display shows, and moving a window
// to a desktop Space. Every answer is read afresh from the window server; where it offers no
// Spaces (or no movement), the answers are neutral: no Spaces, an unknown placement, no current
// Space, false.
class WindowSpaceMembership {
public:
    // The tag of the tag route (the four characters "QRVL").
    static constexpr std::int32_t compatibilityTag = 0x5152564C;

    WindowSpaceMembership(Platform::WindowServer &windowServer, const Platform::Displays &displays);

    // The Spaces of every display, displays and Spaces in the window server's order; Spaces
    // without an identifier are left out, a missing type is a desktop.
    QList<QList<WindowSpaceDescriptor>> displaySpaces() const;
    // The Space the display shows, only when it is a desktop Space. The display is named by
    // its identifier when each display has its own Spaces, else by "Main".
    std::optional<std::int64_t> currentDesktopSpace(std::uint32_t displayID) const;
    // True exactly when the window is (or already was) on the destination desktop Space, and
    // on it alone, afterwards. The platform's own move goes first; its result is checked, and
    // when the window is not there yet the tag route follows (a platform move may land late).
    bool requestMoveWindow(std::uint32_t window, std::int64_t destination);
    WindowSpacePlacement placement(std::uint32_t window) const;
    bool isWindowOnSpace(std::uint32_t window, std::int64_t space) const;

private:
    std::optional<QList<std::int64_t>> spaces(std::uint32_t window) const;
    bool isOnlyOn(std::uint32_t window, std::int64_t space) const;
    // Whether the platform's own move was made.
    bool requestBridgedMove(std::uint32_t window, std::int64_t destination);
    // Nothing when the route could not move the window (no movement support or an error);
    // otherwise whether the window is now on the destination alone.
    std::optional<bool> requestTaggedMove(std::uint32_t window, std::int64_t destination);

    Platform::WindowServer &m_windowServer;
    const Platform::Displays &m_displays;
};

// Whether the window server has a window ordered in: part of the stack of its Space, rather
// than minimized or hidden. Nothing when it cannot tell.
class WindowServerOrdering {
public:
    explicit WindowServerOrdering(Platform::WindowServer &windowServer)
        : m_windowServer(windowServer)
    {
    }

    std::optional<bool> isOrderedIn(std::uint32_t window) const;

private:
    Platform::WindowServer &m_windowServer;
};

} // namespace Vorazar
