#pragma once

#include "Features/Animations/WindowProxyCaptureWarmup.h"

#include <functional>

namespace Vorazar {

// The proxy controller's side of the warm-up, as switches a test sets, with the pool's calls kept.
class TestWarmupHost final : public WindowProxyWarmupHost {
public:
    bool inFlightCapture = false;
    bool operation = false;
    bool openStage = false;
    bool stagePanelsEnabled = true;
    int prefills = 0;
    std::function<bool()> idleTest;

    bool hasInFlightCapture() const override { return inFlightCapture; }
    bool hasOperation() const override { return operation; }
    bool hasOpenStage() const override { return openStage; }
    void setStagePanelsEnabled(bool enabled) override { stagePanelsEnabled = enabled; }
    void prefillStagePanels(std::function<bool()> isIdle) override
    {
        ++prefills;
        idleTest = std::move(isIdle);
    }
};

} // namespace Vorazar
