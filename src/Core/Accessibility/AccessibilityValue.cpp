/*
 * Unpacks an attribute value, which may hold one of several kinds, into the type the caller
 * expects. The single-value conversions test the held kind with std::get_if and return a copy
 * rather than a pointer into the value. `rect` combines `point` and `size`, and the overloads for
 * a possibly missing value hand over to the plain ones.
 */
#include "Core/Accessibility/AccessibilityValue.h"

namespace Vorazar::AccessibilityValue {

using Platform::AXValue;

std::optional<Platform::AXElement> element(const AXValue &value)
{
    const auto *element = std::get_if<Platform::AXElement>(&value);
    // A null element counts as no element, so a caller that receives one need not test isNull
    // again.
    if (!element || element->isNull())
        return std::nullopt;
    return *element;
}

std::optional<Platform::AXElementList> elements(const AXValue &value)
{
    if (const auto *list = std::get_if<Platform::AXElementList>(&value))
        return *list;
    return std::nullopt;
}

std::optional<Point> point(const AXValue &value)
{
    if (const auto *p = std::get_if<Point>(&value))
        return *p;
    return std::nullopt;
}

std::optional<Size> size(const AXValue &value)
{
    if (const auto *s = std::get_if<Size>(&value))
        return *s;
    return std::nullopt;
}

std::optional<QString> string(const AXValue &value)
{
    if (const auto *s = std::get_if<QString>(&value))
        return *s;
    return std::nullopt;
}

std::optional<bool> boolean(const AXValue &value)
{
    if (const auto *b = std::get_if<bool>(&value))
        return *b;
    return std::nullopt;
}

std::optional<Rect> rect(const AXValue &position, const AXValue &sizeValue)
{
    const auto origin = point(position);
    const auto extent = size(sizeValue);
    if (!origin || !extent)
        return std::nullopt;
    return Rect{*origin, *extent};
}

std::optional<Platform::AXElement> element(const std::optional<AXValue> &value)
{
    // Dereferencing picks the plain overload above; passing the optional itself would make this
    // function call itself without end.
    return value ? element(*value) : std::nullopt;
}

std::optional<Platform::AXElementList> elements(const std::optional<AXValue> &value)
{
    return value ? elements(*value) : std::nullopt;
}

std::optional<QString> string(const std::optional<AXValue> &value) { return value ? string(*value) : std::nullopt; }

std::optional<bool> boolean(const std::optional<AXValue> &value) { return value ? boolean(*value) : std::nullopt; }

} // namespace Vorazar::AccessibilityValue
