#pragma once

#include "App/AppControllerLifecycleService.h"

namespace Vorazar {

// Stands in for the keyboard event tap service (the switcher's keys) until it exists: it keeps what it is given and acts on nothing. It
// never calls the feature-usage handler or the diagnostic handler, since no feature is used
// through it.
class KeyboardEventTapServiceStandIn final : public AppControllerKeyboardLifecycleService {
public:
    void start() override { m_started = true; }
    void stop() override { m_started = false; }
    void setFeatureAvailability(const ProductFeatureAvailability &availability) override
    {
        m_featureAvailability = availability;
    }
    void setFeatureUsageHandler(FeatureUsageHandler handler) override { m_featureUsageHandler = std::move(handler); }
    void endSwitcherSessionBeforeModifierRelease() override { ++m_switcherSessionEndRequests; }

    bool isStarted() const { return m_started; }
    const ProductFeatureAvailability &featureAvailability() const { return m_featureAvailability; }
    // How often it was asked to end a switcher session; it has none to end.
    int switcherSessionEndRequests() const { return m_switcherSessionEndRequests; }

private:
    bool m_started = false;
    int m_switcherSessionEndRequests = 0;
    ProductFeatureAvailability m_featureAvailability;
    FeatureUsageHandler m_featureUsageHandler;
};

} // namespace Vorazar
