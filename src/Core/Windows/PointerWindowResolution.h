#pragma once

#include "Platform/AXValue.h"

#include <QString>

#include <iosfwd>

namespace Vorazar {

// Which draggable window an element (under the pointer) belongs to.
struct PointerWindowResolution {
    enum class Kind {
        window, // a window that may be dragged; `element` is its element
        nonWindow, // definitely no draggable window: a menu, the application, a non-draggable subrole
        unresolved, // no decision: no role, another kind of element, or unreadable ancestry
    };

    Kind kind = Kind::unresolved;
    Platform::AXElement element; // only for window

    static PointerWindowResolution makeWindow(Platform::AXElement window) { return {Kind::window, window}; }
    static PointerWindowResolution nonWindow() { return {Kind::nonWindow, {}}; }
    static PointerWindowResolution unresolved() { return {Kind::unresolved, {}}; }

    bool isUnresolved() const { return kind == Kind::unresolved; }

    bool operator==(const PointerWindowResolution &) const = default;
};

QString toString(PointerWindowResolution::Kind kind);
QString toString(const PointerWindowResolution &resolution);
void PrintTo(const PointerWindowResolution &resolution, std::ostream *os);

} // namespace Vorazar
