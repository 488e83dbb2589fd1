#include "Platform/X11/X11Client.h"

namespace Vorazar {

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

void PrintTo(const X11Client &client, std::ostream *os)
{
    *os << toString(client).toStdString();
}

} // namespace Vorazar
