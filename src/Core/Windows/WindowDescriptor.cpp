/*
 * Builds the texts a window is shown and announced with, and the two forms of identifier that tell
 * windows apart in a listing.
 */
#include "Core/Windows/WindowDescriptor.h"

#include <cmath>
#include <limits>

namespace Vorazar {

QString WindowDescriptor::displayTitle() const { return title.isEmpty() ? QStringLiteral("Untitled Window") : title; }

QString WindowDescriptor::spaceBadgeLabel() const { return spaceName.value_or(QStringLiteral("Other workspace")); }

QString WindowDescriptor::accessibilityLabel() const
{
    QString label = appName + QStringLiteral(", ") + displayTitle();
    if (isOnOtherSpace)
        label += spaceName ? QStringLiteral(", on ") + *spaceName : QStringLiteral(", on another workspace");
    return label;
}

QString WindowDescriptor::identifier(std::int32_t processIdentifier, std::uint32_t windowNumber)
{
    return QStringLiteral("%1-%2").arg(processIdentifier).arg(windowNumber);
}

QString WindowDescriptor::identifier(std::int32_t processIdentifier, qsizetype index, const Rect &frame)
{
    const auto truncated = [](double value) {
        // Out-of-range or non-finite coordinates cannot come from a valid frame; clamp them
        // rather than invoke an undefined conversion.
        if (!std::isfinite(value))
            return qint64(0);
        const double t = std::trunc(value);
        // A double holds -2^63 exactly, and it is the smallest qint64, so returning the minimum
        // here changes nothing at the boundary itself.
        if (t <= -9223372036854775808.0)
            return std::numeric_limits<qint64>::min();
        // The largest qint64, 2^63 - 1, has no exact double and would round up to 2^63. The
        // comparison is therefore with 2^63 itself, the first value that no longer fits.
        if (t >= 9223372036854775808.0)
            return std::numeric_limits<qint64>::max();
        return qint64(t);
    };
    // Process 812, index 0 and a frame at (-10.7, 33.9) give "812-0--10-33".
    return QStringLiteral("%1-%2-%3-%4")
        .arg(processIdentifier)
        .arg(index)
        .arg(truncated(frame.minX()))
        .arg(truncated(frame.minY()));
}

} // namespace Vorazar
