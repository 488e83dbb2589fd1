#pragma once

#include "Core/Input/LifecycleServiceStandIn.h"

namespace Vorazar {

// Stands in for the mouse interaction service (window dragging, Edge Snap, Snap Island, Dock
// previews) until it exists.
class MouseInteractionServiceStandIn final : public LifecycleServiceStandIn<AppControllerDiagnosticLifecycleService> {};

} // namespace Vorazar
