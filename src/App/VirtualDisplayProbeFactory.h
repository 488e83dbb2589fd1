#pragma once

#include "Features/Diagnostics/Probe/VirtualDisplayPreviewProbe.h"

#include <memory>

namespace Vorazar {

class ScreenCaptureActivityCoordinator;
struct AppControllerEnvironment;

// Makes the experiment over the controller's platform: its virtual displays (none on X11), a
// thumbnail cache of its own per run under the shared capture arbiter, the copy it runs in and the
// system log. Every probe it makes shares one active latch, which the factory holds. The
// environment's platform objects must outlive the factory and its probes.
VirtualDisplayProbeFactory makeVirtualDisplayProbeFactory(const AppControllerEnvironment &environment,
                                                          std::shared_ptr<ScreenCaptureActivityCoordinator> arbiter);

} // namespace Vorazar
