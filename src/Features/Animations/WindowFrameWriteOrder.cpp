/*
 * Turns a write order into its name as text; a value outside the enumeration yields a null string.
 */
#include "Features/Animations/WindowFrameWriteOrder.h"

namespace Vorazar {

QString toString(WindowFrameWriteOrder order)
{
    switch (order) {
    case WindowFrameWriteOrder::positionFirst:
        return QStringLiteral("positionFirst");
    case WindowFrameWriteOrder::sizeFirst:
        return QStringLiteral("sizeFirst");
    }
    return {};
}

} // namespace Vorazar
