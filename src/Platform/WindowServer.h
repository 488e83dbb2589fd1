#pragma once

#include "Shared/Geometry.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>

namespace Vorazar::Platform {

// Option bits of a window-list read; the values are the system's own.
namespace WindowListOption {
inline constexpr std::uint32_t all = 0;
inline constexpr std::uint32_t onScreenOnly = 1;
inline constexpr std::uint32_t onScreenAboveWindow = 2;
inline constexpr std::uint32_t onScreenBelowWindow = 4;
inline constexpr std::uint32_t includingWindow = 8;
inline constexpr std::uint32_t excludeDesktopElements = 16;
} // namespace WindowListOption

// One record of the window server's list, as delivered. Every field may be missing; the
// reader decides which ones a usable entry needs.
struct WindowServerWindow {
    std::optional<std::int64_t> number;
    std::optional<std::int64_t> ownerProcessIdentifier;
    std::optional<QString> ownerName;
    // The title; often missing (untitled windows, or no screen-recording access).
    std::optional<QString> name;
    // Accessibility space: origin at the top left of the primary display, y down.
    std::optional<Rect> bounds;
    std::optional<bool> isOnScreen;
    std::optional<double> alpha;
    std::optional<std::int64_t> layer;

    bool operator==(const WindowServerWindow &) const = default;
};

// One Space as the window server lists it. Type 0 is an ordinary desktop; other types are
// full-screen Spaces.
struct ManagedSpace {
    std::optional<std::int64_t> id;
    std::optional<std::int32_t> type;

    bool operator==(const ManagedSpace &) const = default;
};

// The Spaces of one managed display, in the window server's order.
struct ManagedDisplaySpaces {
    // The display's uuid, or "Main" when all displays share one set of Spaces.
    QString displayIdentifier;
    QList<ManagedSpace> spaces;

    bool operator==(const ManagedDisplaySpaces &) const = default;
};

// The window server: its window list, the Spaces of displays and windows, and moving
// windows between Spaces. Every query that the platform cannot answer yields absent (or
// false); callers then fall back to a neutral answer.
class WindowServer {
public:
    virtual ~WindowServer() = default;

    // The window list for the option bits, relative to a window number where the options
    // name one. Front to back. Absent when the list cannot be read.
    virtual std::optional<QList<WindowServerWindow>> copyWindowList(std::uint32_t options,
                                                                    std::uint32_t relativeToWindow) = 0;
    // The frontmost window of the list for the option bits (none relative to a window) that
    // `accepts`; a backend that can stops reading at it. `accepts` must not call the server.
    // Absent when the list cannot be read or accepts none.
    virtual std::optional<WindowServerWindow>
    firstWindow(std::uint32_t options, const std::function<bool(const WindowServerWindow &)> &accepts)
    {
        const auto list = copyWindowList(options, 0);
        if (!list)
            return std::nullopt;
        const auto found = std::find_if(list->cbegin(), list->cend(), accepts);
        return found != list->cend() ? std::optional(*found) : std::nullopt;
    }

    // The uuid of the display that manages a window's Space; absent when unknown.
    virtual std::optional<QString> managedDisplayForWindow(std::uint32_t windowNumber) = 0;

    // Spaces. Absent when the platform has no Spaces interface.
    virtual std::optional<QList<ManagedDisplaySpaces>> managedDisplaySpaces() = 0;
    virtual std::optional<QList<std::int64_t>> spacesForWindow(std::uint32_t windowNumber) = 0;
    // The Space a display shows; absent without Space movement support. Values of 0 or less
    // mean none.
    virtual std::optional<std::int64_t> currentSpace(const QString &displayIdentifier) = 0;

    // Moves a window to a Space through the platform's own move operation. Absent when that
    // route is unavailable; true once the move was requested.
    virtual std::optional<bool> moveWindowToSpace(std::uint32_t windowNumber, std::int64_t space) = 0;
    // The tag route: tag the Space, move the tagged window list there, clear the tag. Absent
    // without Space movement support; otherwise the platform's error code (0 = success).
    virtual std::optional<std::int32_t> setSpaceCompatID(std::int64_t space, std::int32_t tag) = 0;
    virtual std::optional<std::int32_t> setWindowListWorkspace(const QList<std::uint32_t> &windowNumbers,
                                                               std::int32_t tag) = 0;

    // Whether a window is ordered in (part of the on-screen stack of its Space); absent when
    // unknown.
    virtual std::optional<bool> isOrderedIn(std::uint32_t windowNumber) = 0;

    // Shows a desktop Space on its display, as the user switching to it would. Absent where the
    // platform offers no such switch (the system then changes Space only by its own means, such
    // as an application's Window menu); otherwise whether the display shows it afterwards.
    virtual std::optional<bool> showSpace(std::int64_t space)
    {
        (void)space;
        return std::nullopt;
    }

    // Whether the desktop has Mission Control, the overview the Mission Control keys act in.
    virtual bool hasMissionControl() const { return false; }
};

} // namespace Vorazar::Platform
