#pragma once

#include "Core/Input/AppControllerLifecycleService.h"

namespace Vorazar {

// What every stand-in for an interaction service does: it keeps what it is given and acts on
// nothing. It never calls the feature-usage or diagnostic handler, since no feature is used
// through it.
template <typename Interface>
class LifecycleServiceStandIn : public Interface {
public:
    void start() override { m_started = true; }
    void stop() override { m_started = false; }
    void setFeatureAvailability(const ProductFeatureAvailability &availability) override
    {
        m_featureAvailability = availability;
    }
    void setFeatureUsageHandler(AppControllerLifecycleService::FeatureUsageHandler handler) override
    {
        m_featureUsageHandler = std::move(handler);
    }

    bool isStarted() const { return m_started; }
    const ProductFeatureAvailability &featureAvailability() const { return m_featureAvailability; }

private:
    bool m_started = false;
    ProductFeatureAvailability m_featureAvailability;
    AppControllerLifecycleService::FeatureUsageHandler m_featureUsageHandler;
};

} // namespace Vorazar
