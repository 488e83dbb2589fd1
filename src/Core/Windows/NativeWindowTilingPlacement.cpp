/*
 * Gives text names to the two native tiling enums and sorts the accessibility error of a press
 * into an outcome. The conversions are plain switches without state, and the PrintTo functions
 * write the same names to a stream.
 */
#include "Core/Windows/NativeWindowTilingPlacement.h"

#include <ostream>

namespace Vorazar {

QString toString(NativeWindowTilingPlacement placement)
{
    // Without a default label the compiler can warn when an enumerator is added but not named
    // here.
    switch (placement) {
    case NativeWindowTilingPlacement::performed:
        return QStringLiteral("performed");
    case NativeWindowTilingPlacement::indeterminate:
        return QStringLiteral("indeterminate");
    case NativeWindowTilingPlacement::declined:
        return QStringLiteral("declined");
    }
    // Reached only by a value outside the enumerators, which yields a null string.
    return QString();
}

void PrintTo(NativeWindowTilingPlacement placement, std::ostream *os) { *os << toString(placement).toStdString(); }

NativeWindowTilingPressOutcome nativeWindowTilingPressOutcome(Platform::AXError error)
{
    switch (error) {
    case Platform::AXError::success:
        return NativeWindowTilingPressOutcome::pressed;
    // Kept apart from failed because the press may still have reached the application.
    case Platform::AXError::cannotComplete:
        return NativeWindowTilingPressOutcome::cannotComplete;
    case Platform::AXError::invalidUIElement:
        return NativeWindowTilingPressOutcome::invalidElement;
    // Every other error counts as failed, including codes added to AXError later.
    default:
        return NativeWindowTilingPressOutcome::failed;
    }
}

QString toString(NativeWindowTilingPressOutcome outcome)
{
    switch (outcome) {
    case NativeWindowTilingPressOutcome::pressed:
        return QStringLiteral("pressed");
    case NativeWindowTilingPressOutcome::cannotComplete:
        return QStringLiteral("cannotComplete");
    case NativeWindowTilingPressOutcome::invalidElement:
        return QStringLiteral("invalidElement");
    case NativeWindowTilingPressOutcome::failed:
        return QStringLiteral("failed");
    }
    // As above, only a value that is no enumerator gets here.
    return QString();
}

void PrintTo(NativeWindowTilingPressOutcome outcome, std::ostream *os) { *os << toString(outcome).toStdString(); }

} // namespace Vorazar
