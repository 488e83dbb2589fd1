#pragma once

#include "Platform/AXError.h"

#include <QString>

#include <iosfwd>

namespace Vorazar {

// The answer of a placement through an application's own Window-menu tiling item.
enum class NativeWindowTilingPlacement {
    performed, // the item was pressed
    indeterminate, // the press was sent but not confirmed
    declined, // nothing was pressed; the caller places the window itself
};

// performed and indeterminate.
constexpr bool wasAttempted(NativeWindowTilingPlacement placement)
{
    return placement != NativeWindowTilingPlacement::declined;
}

QString toString(NativeWindowTilingPlacement placement);
void PrintTo(NativeWindowTilingPlacement placement, std::ostream *os);

// The result of pressing one native tiling item.
enum class NativeWindowTilingPressOutcome {
    pressed,
    cannotComplete, // the application did not answer in time: sent, but unconfirmed
    invalidElement, // the item is stale
    failed,
};

NativeWindowTilingPressOutcome nativeWindowTilingPressOutcome(Platform::AXError error);
QString toString(NativeWindowTilingPressOutcome outcome);
void PrintTo(NativeWindowTilingPressOutcome outcome, std::ostream *os);

} // namespace Vorazar
