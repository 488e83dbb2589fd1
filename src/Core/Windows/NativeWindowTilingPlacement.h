#pragma once

#include <QString>

#include <iosfwd>

namespace Vorazar {

// The answer of a placement through an application's own Window-menu tiling item.
enum class NativeWindowTilingPlacement {
    performed,     // the item was pressed
    indeterminate, // the press was sent but not confirmed
    declined,      // nothing was pressed; the caller places the window itself
};

// performed and indeterminate.
constexpr bool wasAttempted(NativeWindowTilingPlacement placement)
{
    return placement != NativeWindowTilingPlacement::declined;
}

QString toString(NativeWindowTilingPlacement placement);
void PrintTo(NativeWindowTilingPlacement placement, std::ostream *os);

} // namespace Vorazar
