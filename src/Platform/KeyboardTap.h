#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <vector>

namespace Vorazar::Platform {

// Key event types in the event-type numbering the rest of the program uses. The two negative
// values are not events: the system reports that it switched the tap off.
enum class KeyEventType : std::int32_t {
    tapDisabledByTimeout = -2,
    tapDisabledByUserInput = -1,
    keyDown = 10,
    keyUp = 11,
    flagsChanged = 12,
};

QString toString(KeyEventType type);
void PrintTo(KeyEventType type, std::ostream *os);

// The mask bit of an event type (bit number = type value).
constexpr std::uint64_t keyEventMaskBit(KeyEventType type) { return std::uint64_t(1) << std::int32_t(type); }

// One key event as a tap receives it.
struct KeyEventRecord {
    std::uint16_t keyCode = 0; // key position as bindings store it; 0 for flags changed
    std::uint64_t flags = 0; // ModifierFlag bits held after the event
    bool isAutorepeat = false; // a key down the system repeats while the key is held

    bool operator==(const KeyEventRecord &) const = default;
};

// A key combination a backend that sees keys only by grabbing them must watch.
struct KeyCombination {
    std::uint16_t keyCode = 0;
    std::uint64_t modifierFlags = 0; // ModifierFlag bits

    bool operator==(const KeyCombination &) const = default;
};

// Where a new tap goes among the session's taps: a head tap hears each key before the taps
// already there, a tail tap after them.
enum class TapPlacement {
    headInsert,
    tailAppend,
};

struct KeyboardTapReference {
    std::uint64_t value = 0;

    bool isValid() const { return value != 0; }
    bool operator==(const KeyboardTapReference &) const = default;
};

// A filtering tap at the head of the session's key events: the callback's verdict, true to let
// the event go on to its target, false to swallow it. Main thread only; the callback runs on the
// main thread, from the event loop, never inside a call to this interface.
//
// A desktop that cannot filter every key sees only what the tap asks for: the launch
// combinations, and every key while a session is active. A desktop that sees every key ignores
// both requests.
class KeyboardTap {
public:
    using Callback = std::function<bool(KeyEventType type, const KeyEventRecord &event)>;

    virtual ~KeyboardTap() = default;

    // A tap for the types whose bits are in `eventMask`, created disabled; none when the system
    // refuses. The system may later call back with a tapDisabled type (its verdict is ignored):
    // the tap is then off until enabled again.
    virtual std::optional<KeyboardTapReference> createTap(std::uint64_t eventMask, TapPlacement placement,
                                                          Callback callback) = 0;
    virtual void setTapEnabled(KeyboardTapReference tap, bool enabled) = 0;
    // Ends the tap, with its launch keys and session. Unknown references are ignored.
    virtual void invalidateTap(KeyboardTapReference tap) = 0;

    // The combinations that start a session; an empty list watches none.
    virtual void setLaunchKeys(KeyboardTapReference tap, const std::vector<KeyCombination> &keys) = 0;
    // The launch combinations the desktop would not give the tap (another program holds them).
    virtual std::vector<KeyCombination> refusedLaunchKeys(KeyboardTapReference tap) const
    {
        (void)tap;
        return {};
    }
    // While active the tap hears every key until the session ends.
    virtual void setSessionActive(KeyboardTapReference tap, bool active) = 0;
};

} // namespace Vorazar::Platform
