#pragma once

#include "Features/Updates/AppVariantCoordinatorInterface.h"

namespace Vorazar {

// Stands in for the copy coordinator: this build installs a single copy, so there is never
// another one to hand over to, and the launch always goes ahead.
class AppVariantCoordinatorStandIn final : public AppVariantCoordinatorInterface {
public:
    QCoro::Task<bool> prepareForLaunch() override { co_return true; }
};

} // namespace Vorazar
