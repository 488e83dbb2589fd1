#include "Core/Windows/NativeWindowTilingPlacement.h"

#include <ostream>

namespace Vorazar {

QString toString(NativeWindowTilingPlacement placement)
{
    switch (placement) {
    case NativeWindowTilingPlacement::performed: return QStringLiteral("performed");
    case NativeWindowTilingPlacement::indeterminate: return QStringLiteral("indeterminate");
    case NativeWindowTilingPlacement::declined: return QStringLiteral("declined");
    }
    return QString();
}

void PrintTo(NativeWindowTilingPlacement placement, std::ostream *os) { *os << toString(placement).toStdString(); }

} // namespace Vorazar
