#pragma once

#include "Platform/PointerEvents.h"
#include "Shared/Geometry.h"

#include <cstdint>
#include <vector>

namespace Vorazar {

// One pointer event as the mouse service receives it.
struct PointerEvent {
    Platform::PointerEventType type = Platform::PointerEventType::mouseMoved;
    Point point; // Cocoa space: bottom left of the primary display, y up
    double timestamp = 0; // seconds
    std::int64_t clickCount = 0;
    std::uint64_t modifierFlags = 0;
    bool targetsOwnProcess = false;
    std::optional<Platform::PointerPressTarget> pressTarget; // the window pressed, read at the press

    bool operator==(const PointerEvent &) const = default;
};

void PrintTo(const PointerEvent &event, std::ostream *os);

// Which deliveries may still reach the owner: every start, stop and interruption raises the
// generation, so work captured before it is refused.
struct PointerEventDeliveryState {
    std::uint64_t generation = 0;
    bool running = false;

    void start()
    {
        ++generation;
        running = true;
    }
    void stop()
    {
        ++generation;
        running = false;
    }
    void interrupt() { ++generation; }
    bool accepts(std::uint64_t captured) const { return running && captured == generation; }

    bool operator==(const PointerEventDeliveryState &) const = default;
};

// Events received and not yet delivered. A move that follows a move replaces it, so the owner
// sees at most one move between other events. The storage is kept across deliveries.
class PointerEventBuffer {
public:
    void append(const PointerEvent &event);
    // Every buffered event in arrival order; the buffer is left empty.
    std::vector<PointerEvent> takeAll();
    void clear() { m_events.clear(); }
    const std::vector<PointerEvent> &events() const { return m_events; }

private:
    std::vector<PointerEvent> m_events;
};

} // namespace Vorazar
