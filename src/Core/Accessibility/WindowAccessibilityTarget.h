#pragma once

#include "Platform/AXValue.h"

#include <QString>

#include <cstdint>
#include <iosfwd>
#include <optional>

namespace Vorazar {

namespace Platform {
class Accessibility;
}

// What a frame read or write acts on: a window element, its window-server number when known,
// and whether it must be served on the main thread. Elements of this process (and elements
// whose process cannot be told) are served there, because our own windows are moved directly
// and a call into our own process from the executor would wait on the main thread anyway.
struct WindowAccessibilityTarget {
    Platform::AXElement element;
    bool requiresMainActor = true;
    std::optional<std::uint32_t> windowID;

    // requiresMainActor from the element's process: true when it cannot be read, when it is not
    // positive, or when it is this process.
    static WindowAccessibilityTarget make(Platform::Accessibility &accessibility, Platform::AXElement element,
                                          std::optional<std::uint32_t> windowID, std::int32_t currentProcessIdentifier);

    bool operator==(const WindowAccessibilityTarget &) const = default;
};

QString toString(const WindowAccessibilityTarget &target);
void PrintTo(const WindowAccessibilityTarget &target, std::ostream *os);

} // namespace Vorazar
