#pragma once

#include <QString>

namespace Vorazar {

struct Rect;

// Number text for logs and event details that reads the same under every locale: always a
// '.' decimal point and no grouping, whatever the C or Qt locale is.
namespace Format {

// printf's "%.<decimals>f": correctly rounded, "nan"/"-nan", "inf"/"-inf". A negative count
// means 6, as printf takes a negative precision; counts above 100 are capped at 100.
QString fixed(double value, int decimals);

// "x=%.1f,y=%.1f,w=%.1f,h=%.1f" of the origin and size as stored (not standardized).
QString rect(const Rect &rect);

// A duration in seconds as milliseconds, "%.1f".
QString milliseconds(double seconds);

// "true" or "false".
QString flag(bool value);

} // namespace Format
} // namespace Vorazar
