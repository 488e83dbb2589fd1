/*
 * Limits the frame extents read from a window property to the screen's size, and formats extents
 * and clients as text.
 */
#include "Platform/X11/X11Client.h"

#include <algorithm>

namespace Vorazar {

X11FrameExtents X11FrameExtents::fromProperty(std::span<const std::uint32_t, 4> values, Size screen)
{
    // Keeps each extent between 0 and the screen's size along its axis: on a screen 1920 wide, a
    // left value of 4294967295 becomes 1920. A negative screen size counts as 0. The values come
    // in the order left, right, top, bottom.
    const auto held = [](std::uint32_t value, double limit) { return std::min(double(value), std::max(limit, 0.0)); };
    return {held(values[0], screen.width), held(values[1], screen.width), held(values[2], screen.height),
            held(values[3], screen.height)};
}

QString toString(const X11FrameExtents &extents)
{
    return QStringLiteral("(left %1, right %2, top %3, bottom %4)")
        .arg(extents.left)
        .arg(extents.right)
        .arg(extents.top)
        .arg(extents.bottom);
}

QString toString(const X11Client &client)
{
    return QStringLiteral("0x%1 %2 \"%3\" pid %4 outer %5")
        .arg(client.window, 0, 16)
        .arg(client.windowClass, client.title)
        .arg(client.pid)
        .arg(toString(client.outerFrame));
}

void PrintTo(const X11Client &client, std::ostream *os) { *os << toString(client).toStdString(); }

} // namespace Vorazar
