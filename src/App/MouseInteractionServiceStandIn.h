#pragma once

#include "App/AppControllerLifecycleService.h"

namespace Vorazar {

// Stands in for the mouse interaction service (window dragging, Edge Snap, Snap Island, Dock previews) until it exists: it keeps what it is given and acts on nothing. It
// never calls the feature-usage handler or the diagnostic handler, since no feature is used
// through it.
class MouseInteractionServiceStandIn final : public AppControllerDiagnosticLifecycleService {
public:
    void start() override { m_started = true; }
    void stop() override { m_started = false; }
    void setFeatureAvailability(const ProductFeatureAvailability &availability) override
    {
        m_featureAvailability = availability;
    }
    void setFeatureUsageHandler(FeatureUsageHandler handler) override { m_featureUsageHandler = std::move(handler); }

    bool isStarted() const { return m_started; }
    const ProductFeatureAvailability &featureAvailability() const { return m_featureAvailability; }

private:
    bool m_started = false;
    ProductFeatureAvailability m_featureAvailability;
    FeatureUsageHandler m_featureUsageHandler;
};

} // namespace Vorazar
