#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace Vorazar::Platform {

// One event tap installed on the machine, as the system lists it.
struct EventTapInformation {
    std::uint32_t eventTapID = 0;
    std::uint32_t tapPoint = 0; // 0 the device level, 1 the session, 2 the annotated session
    std::uint32_t options = 0; // 0: the tap may change or swallow events; 1: it only listens
    std::uint64_t eventsOfInterest = 0; // one bit per event type (key down is bit 10)
    std::int32_t tappingProcess = 0;
    std::int32_t processBeingTapped = 0; // 0: every event of the session
    bool enabled = false;

    bool operator==(const EventTapInformation &) const = default;
};

// The event taps every process has installed. Main thread only.
class EventTaps {
public:
    virtual ~EventTaps();

    // Fills the front of `records` (up to its size) and returns how many taps there are, which
    // may be more than the room given; an empty span asks for the count alone. None when the
    // list cannot be read.
    virtual std::optional<std::uint32_t> list(std::span<EventTapInformation> records) const = 0;
};

} // namespace Vorazar::Platform
