#pragma once

#include "Shared/Geometry.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>

namespace Vorazar {

namespace Platform {
class WindowServer;
struct WindowServerWindow;
} // namespace Platform

// One window of the window server's list. Its frame is in the accessibility space (origin at
// the top left of the primary display, y down), like accessibility frames.
struct CGWindowListEntry {
    std::uint32_t id = 0;
    std::int32_t processIdentifier = 0;
    QString title; // empty when the list gives none
    Rect frame;
    bool isOnScreen = false;
    double alpha = 1.0;
    std::int64_t layer = 0;

    // Every layer from 0 up holds application windows; below it are desktop elements.
    bool isApplicationLayer() const { return layer >= 0; }

    bool operator==(const CGWindowListEntry &) const = default;

    // Needs the number, the owner, the bounds and the layer; the title defaults to empty, the
    // on-screen flag to false and alpha to 1. The number is read as unsigned 32-bit, the owner
    // as signed 32-bit.
    static std::optional<CGWindowListEntry> parse(const Platform::WindowServerWindow &window);

    // The list for the option bits (Platform::WindowListOption) relative to a window number,
    // front to back; empty when it cannot be read.
    static QList<Platform::WindowServerWindow> raw(Platform::WindowServer &server, std::uint32_t options,
                                                   std::uint32_t relativeToWindow);
    // `raw`, parsed; records that do not parse are skipped, the order is kept.
    static QList<CGWindowListEntry> copy(Platform::WindowServer &server, std::uint32_t options,
                                         std::uint32_t relativeToWindow);
    // The first entry of `copy` (options relative to no window) that `accepts`; the windows
    // behind it are not read where the server can stop.
    static std::optional<CGWindowListEntry> first(Platform::WindowServer &server, std::uint32_t options,
                                                  const std::function<bool(const CGWindowListEntry &)> &accepts);
    // `copy`, application-layer entries only.
    static QList<CGWindowListEntry> applicationWindows(Platform::WindowServer &server, std::uint32_t options,
                                                       std::uint32_t relativeToWindow);
    // The numbers of the records that have one, in order; nothing else is looked at.
    static QList<std::uint32_t> windowIDs(const QList<Platform::WindowServerWindow> &windows);
    static QList<std::uint32_t> windowIDs(Platform::WindowServer &server, std::uint32_t options,
                                          std::uint32_t relativeToWindow);

    using Lookup = std::function<QList<CGWindowListEntry>(std::uint32_t options, std::uint32_t relativeToWindow)>;
    // The window with this number owned by this process. The list of that window alone decides
    // when it holds the number (another owner gives nothing); only when it does not is the
    // complete list searched for both.
    static std::optional<CGWindowListEntry> window(std::uint32_t windowID, std::int32_t processIdentifier,
                                                   const Lookup &lookup);
    static std::optional<CGWindowListEntry> window(Platform::WindowServer &server, std::uint32_t windowID,
                                                   std::int32_t processIdentifier);
};

QString toString(const CGWindowListEntry &entry);
void PrintTo(const CGWindowListEntry &entry, std::ostream *os);

// Whether a window number read through accessibility may be trusted for an element of a
// process: the window server lists it, for that process, on the application layer.
namespace WindowExactIdentityPolicy {
bool accepts(const std::optional<CGWindowListEntry> &entry, std::int32_t processIdentifier);
} // namespace WindowExactIdentityPolicy

} // namespace Vorazar
