#pragma once

#include "Shared/Geometry.h"

#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <ostream>
#include <span>

namespace Vorazar {

// The decoration a window manager draws around a client, from _NET_FRAME_EXTENTS.
struct X11FrameExtents {
    double left = 0;
    double right = 0;
    double top = 0;
    double bottom = 0;

    // The outer frame around a client area.
    Rect outset(const Rect &client) const
    {
        return {client.minX() - left, client.minY() - top, client.width() + left + right,
                client.height() + top + bottom};
    }
    bool operator==(const X11FrameExtents &) const = default;

    // The four values of a _NET_FRAME_EXTENTS property (left, right, top, bottom), each held to
    // the screen's size: the window's own client writes them, any 32-bit value included, and no
    // frame reaches beyond the screen around a window.
    static X11FrameExtents fromProperty(std::span<const std::uint32_t, 4> values, Size screen);
};

// One managed client window as read from the server at one moment.
struct X11Client {
    quint32 window = 0;
    QString instanceName; // WM_CLASS instance part ("xclock")
    QString windowClass; // WM_CLASS class part ("XClock")
    QString title; // _NET_WM_NAME, else WM_NAME
    qint64 pid = 0; // _NET_WM_PID as the client announced it (unverified); 0 when absent
    Rect clientFrame; // the client window's own area in root coordinates
    X11FrameExtents frameExtents;
    Rect outerFrame; // clientFrame plus border and frame extents

    bool operator==(const X11Client &) const = default;
};

QString toString(const X11FrameExtents &extents);
QString toString(const X11Client &client);
void PrintTo(const X11Client &client, std::ostream *os);

} // namespace Vorazar
