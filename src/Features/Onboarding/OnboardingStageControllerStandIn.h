#pragma once

#include "Features/Onboarding/OnboardingStageControllerInterface.h"

namespace Vorazar {

// Stands in for the practice desktop until it exists: it shows no window, so it is never
// visible and never finishes by itself; it keeps the availability and the host it is given.
class OnboardingStageControllerStandIn final : public OnboardingStageControllerInterface {
public:
    explicit OnboardingStageControllerStandIn(OnboardingStageHooks hooks)
        : m_hooks(std::move(hooks))
    {
    }

    bool isVisible() const override { return false; }
    void show() override {}
    void showConfiguration(PracticeConfigurationFeature) override {}
    void bringConfigurationForward() override {}
    void tearDown() override {}
    void dismiss() override {}
    void updateFeatureAvailability(const ProductFeatureAvailability &availability) override
    {
        m_featureAvailability = availability;
    }
    void useShortcutHost(AppController *controller) override { m_host = controller; }

    const ProductFeatureAvailability &featureAvailability() const { return m_featureAvailability; }

private:
    OnboardingStageHooks m_hooks;
    ProductFeatureAvailability m_featureAvailability;
    AppController *m_host = nullptr; // never dereferenced
};

} // namespace Vorazar
