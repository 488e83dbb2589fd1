#pragma once

namespace Vorazar {

// When a copy that opened the other one may quit by itself during a switch.
struct AppHandoffPolicy {
    // A coordinated copy asks this one to quit from its own launch hand-off; otherwise this copy
    // quits once the other has finished launching.
    static constexpr bool sourceMayQuit(bool coordinated, bool finishedLaunching)
    {
        return !coordinated && finishedLaunching;
    }
};

} // namespace Vorazar
