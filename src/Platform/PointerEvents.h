#pragma once

#include "Platform/ModifierFlags.h"
#include "Shared/Geometry.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>

namespace Vorazar::Platform {

// Pointer event types in the event-type numbering the rest of the program uses. The two
// negative values are not events: the system reports that it switched a tap off.
enum class PointerEventType : std::int32_t {
    tapDisabledByTimeout = -2,
    tapDisabledByUserInput = -1,
    leftMouseDown = 1,
    leftMouseUp = 2,
    rightMouseDown = 3,
    mouseMoved = 5,
    leftMouseDragged = 6,
};

QString toString(PointerEventType type);
void PrintTo(PointerEventType type, std::ostream *os);

// The mask bit of an event type (bit number = type value).
constexpr std::uint64_t pointerEventMaskBit(PointerEventType type) { return std::uint64_t(1) << std::int32_t(type); }

// The top-level window a press landed on and its frame at that moment (accessibility space),
// read by the system beside the press: by the time the press is handled, a window manager may
// already have moved the window for the motions after it.
struct PointerPressTarget {
    std::uint32_t windowNumber = 0;
    Rect frame;

    bool operator==(const PointerPressTarget &) const = default;
};

// One pointer event as the system hands it to a tap.
struct PointerEventRecord {
    Point location; // global display space: top left of the primary display, y down
    std::uint64_t timestampNanoseconds = 0;
    std::int64_t clickCount = 0; // presses in a row of the same button; 0 for moves
    std::uint64_t flags = 0; // ModifierFlag bits
    bool targetsOwnProcess = false; // the window under the event belongs to this process
    std::optional<PointerPressTarget> pressTarget; // presses only, where the system reads it

    bool operator==(const PointerEventRecord &) const = default;
};

struct PointerTapReference {
    std::uint64_t value = 0;

    bool isValid() const { return value != 0; }
    bool operator==(const PointerTapReference &) const = default;
};

// A listen-only tap on the pointer events of the whole session: it never changes or swallows an
// event. Main thread only; the callback runs on the main thread, from the event loop, never
// inside a call to this interface. A disabled tap delivers nothing until it is enabled again.
class PointerEvents {
public:
    using Callback = std::function<void(PointerEventType type, const PointerEventRecord &event)>;

    virtual ~PointerEvents() = default;

    // A tap for the types whose bits are in `eventMask`, created disabled; none when the system
    // refuses. The system may later call back with a tapDisabled type: the tap is then off until
    // enabled again.
    virtual std::optional<PointerTapReference> createTap(std::uint64_t eventMask, Callback callback) = 0;
    virtual void setTapEnabled(PointerTapReference tap, bool enabled) = 0;
    // Ends the tap; nothing more is delivered, not even events already on their way.
    // Unknown references are ignored.
    virtual void invalidateTap(PointerTapReference tap) = 0;
};

} // namespace Vorazar::Platform
