#pragma once

#include <cstdint>
#include <optional>

namespace Vorazar::Platform {

// One synthetic key event, made before it is posted.
struct KeyEvent {
    std::uint16_t keyCode = 0;
    bool down = true;

    bool operator==(const KeyEvent &) const = default;
};

// Posts synthetic key events into the session, as if typed.
class KeyEventPoster {
public:
    // The virtual key code of Escape.
    static constexpr std::uint16_t escapeKeyCode = 53;

    virtual ~KeyEventPoster() = default;
    // Absent when the event cannot be made; nothing is posted then.
    virtual std::optional<KeyEvent> makeKeyEvent(std::uint16_t keyCode, bool down) = 0;
    virtual void post(const KeyEvent &event) = 0;
};

} // namespace Vorazar::Platform
