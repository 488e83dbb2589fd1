#pragma once

#include "Core/Input/LifecycleServiceStandIn.h"

namespace Vorazar {

// Stands in for the App Exposé companion until it exists.
class AppExposeControllerStandIn final : public LifecycleServiceStandIn<AppControllerLifecycleService> {};

} // namespace Vorazar
