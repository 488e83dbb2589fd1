#pragma once

#include "Features/Diagnostics/IssueDemoEvent.h"
#include "Features/Diagnostics/RenderCaptureDiagnosticsInterface.h"

namespace Vorazar {

// The performance monitor (main-thread lag probe and resource sampling) as the controller sees it;
// the live render captures report to it.
class SystemPerformanceDiagnosticsInterface : public RenderCaptureDiagnosticsInterface {
public:
    virtual ~SystemPerformanceDiagnosticsInterface() = default;
    // Starts the probe and the sampling when they are not running.
    virtual void start() = 0;
    virtual void stop() = 0;

    // Where the monitor sends its diagnostic events; empty sends none.
    IssueDemoEventHandler eventHandler;
};

} // namespace Vorazar
