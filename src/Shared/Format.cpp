/*
 * Builds locale-independent text for numbers, rectangles, durations and flags. rect() and
 * milliseconds() go through fixed(), so its handling of NaN and infinity holds for them too.
 */
#include "Shared/Format.h"

#include "Shared/Geometry.h"

#include <charconv>
#include <cmath>

namespace Vorazar::Format {

QString fixed(double value, int decimals)
{
    if (decimals < 0)
        decimals = 6;
    // The cap keeps the longest result within the buffer: a sign, 309 digits, the point and 100
    // decimals make 411 characters.
    decimals = std::min(decimals, 100);
    // A NaN compares false with 0 whatever its sign, so the sign bit is read instead.
    if (std::isnan(value))
        return std::signbit(value) ? QStringLiteral("-nan") : QStringLiteral("nan");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    // to_chars never consults the locale; the largest double has 309 integral digits.
    char buffer[512];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc())
        return {};
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

QString rect(const Rect &r)
{
    return QStringLiteral("x=%1,y=%2,w=%3,h=%4")
        .arg(fixed(r.origin.x, 1), fixed(r.origin.y, 1), fixed(r.size.width, 1), fixed(r.size.height, 1));
}

QString milliseconds(double seconds) { return fixed(seconds * 1000.0, 1); }

QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

} // namespace Vorazar::Format
