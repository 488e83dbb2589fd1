#pragma once

#include "Platform/AXValue.h"
#include "Shared/Geometry.h"

#include <QString>

#include <optional>

namespace Vorazar {

// Conversions of delivered attribute values. Each yields nothing for a value of another
// kind, including an error value that a batch read left in a failed slot.
namespace AccessibilityValue {

std::optional<Platform::AXElement> element(const Platform::AXValue &value);
std::optional<Platform::AXElementList> elements(const Platform::AXValue &value);
std::optional<Point> point(const Platform::AXValue &value);
std::optional<Size> size(const Platform::AXValue &value);
std::optional<QString> string(const Platform::AXValue &value);
std::optional<bool> boolean(const Platform::AXValue &value);
// A rectangle only when both conversions succeed.
std::optional<Rect> rect(const Platform::AXValue &position, const Platform::AXValue &size);

// The same for a value that may be missing altogether.
std::optional<Platform::AXElement> element(const std::optional<Platform::AXValue> &value);
std::optional<Platform::AXElementList> elements(const std::optional<Platform::AXValue> &value);
std::optional<QString> string(const std::optional<Platform::AXValue> &value);
std::optional<bool> boolean(const std::optional<Platform::AXValue> &value);

} // namespace AccessibilityValue

} // namespace Vorazar
