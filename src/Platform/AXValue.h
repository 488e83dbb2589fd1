#pragma once

#include "Platform/AXError.h"
#include "Shared/Geometry.h"

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <variant>

namespace Vorazar::Platform {

// An accessibility element: a window, an application, a button, the system-wide element.
// It is an opaque handle whose number the backend hands out; two handles are the same
// element exactly when their numbers are equal. 0 is no element. A handle stays a value
// after its element is gone: calls on it then answer invalidUIElement.
struct AXElement {
    std::uint64_t id = 0;

    bool isNull() const { return id == 0; }
    bool operator==(const AXElement &) const = default;
};

inline size_t qHash(AXElement element, size_t seed = 0) { return ::qHash(element.id, seed); }

using AXElementList = QList<AXElement>;

// The empty placeholder of a list of attribute values (a slot that was read without error
// but holds nothing).
struct AXNull {
    bool operator==(const AXNull &) const = default;
};

// One attribute value as an element delivers it. A batch read may put an AXError into a
// slot whose attribute failed; every conversion then rejects that slot.
using AXValue =
    std::variant<AXNull, bool, std::int64_t, double, QString, Point, Size, Rect, AXElement, AXElementList, AXError>;

QString toString(AXElement element);
QString toString(const AXValue &value);

void PrintTo(AXElement element, std::ostream *os);
void PrintTo(const AXValue &value, std::ostream *os);

} // namespace Vorazar::Platform

template <>
struct std::hash<Vorazar::Platform::AXElement> {
    size_t operator()(Vorazar::Platform::AXElement element) const noexcept
    {
        return std::hash<std::uint64_t>{}(element.id);
    }
};
