#pragma once

#include "Platform/KeyboardTap.h"

#include <cstdint>
#include <functional>

namespace Vorazar::Platform {

struct LocalKeyMonitorReference {
    std::uint64_t value = 0;

    bool isValid() const { return value != 0; }
    bool operator==(const LocalKeyMonitorReference &) const = default;
};

// The key events this application's own windows receive, heard before the focused control: a
// monitor's verdict is true to let the event go on, false to swallow it. Keys typed while
// another program is active never arrive here. Main thread only; monitors are called from the
// event loop, never inside a call to this interface.
class LocalKeyMonitor {
public:
    using Handler = std::function<bool(KeyEventType type, const KeyEventRecord &event)>;

    virtual ~LocalKeyMonitor();

    // Monitors hear the types whose bits are in `eventMask`, the newest first; a swallowed event
    // reaches no later monitor.
    virtual LocalKeyMonitorReference addMonitor(std::uint64_t eventMask, Handler handler) = 0;
    // Unknown references are ignored.
    virtual void removeMonitor(LocalKeyMonitorReference monitor) = 0;

    // Whether one of this application's windows has the keyboard focus.
    virtual bool isApplicationActive() const = 0;

    // While on and this application is active, combinations another program holds come to our
    // window as well. It lets go whenever the application stops being active and takes the
    // keyboard again only once it is active once more, so keys typed in another program are
    // never taken.
    virtual void setHoldsKeyboard(bool holds) = 0;
};

// The system's alert sound.
class AlertSound {
public:
    virtual ~AlertSound();
    virtual void play() = 0;
};

} // namespace Vorazar::Platform
