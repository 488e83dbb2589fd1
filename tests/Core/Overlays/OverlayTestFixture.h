/*
 * Gives overlay tests a simulated desktop and window server that share one manually advanced
 * clock.
 */
#pragma once

#include "Platform/CaptureExclusions.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimOverlayWindows.h"
#include "Shared/VirtualScheduler.h"
#include "support/AwaitTask.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <optional>

namespace Vorazar {

// The Sim desktop with its overlay windows on virtual time.
class OverlayTestFixture : public ::testing::Test {
protected:
    VirtualScheduler scheduler{1.0};
    SimDesktop desktop{&scheduler};
    Platform::CaptureExclusions exclusions;
    // Declared last because it is built from the members above and must be destroyed before them.
    SimOverlayWindows overlays{desktop, scheduler, &exclusions};

    SimOverlayRecord record(std::uint32_t number) const { return overlays.record(number).value(); }
};

} // namespace Vorazar
