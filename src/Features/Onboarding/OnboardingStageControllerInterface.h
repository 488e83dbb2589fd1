#pragma once

#include "Features/Analytics/ProductFeatureAvailability.h"
#include "Preferences/PracticeConfigurationFeature.h"

#include <functional>

class QWidget;

namespace Vorazar {

class AppController;
class OnboardingStageModel;

// What the practice desktop calls back into its owner. Each holds the controller weakly.
struct OnboardingStageHooks {
    // The controller's current availability; nothing disabled once it is gone.
    std::function<ProductFeatureAvailability()> featureAvailability;
    // A lesson started or stopped capturing shortcuts.
    std::function<void(bool active)> setPracticeActive;
    // The practice desktop closed; whether the settings window should open.
    std::function<void(bool openSettings)> finish;
    // Builds the settings panel the primary stage shows in configuration mode; empty: no panel.
    std::function<QWidget *(OnboardingStageModel &model)> configurationPanel;
};

// The guided onboarding and configuration practice desktop as the controller sees it.
class OnboardingStageControllerInterface {
public:
    virtual ~OnboardingStageControllerInterface() = default;

    // The stage's primary window exists and is visible.
    virtual bool isVisible() const = 0;
    // Shows the guided practice desktop, resuming at the stored chapter.
    virtual void show() = 0;
    // Shows the practice desktop in configuration mode for one feature.
    virtual void showConfiguration(PracticeConfigurationFeature feature) = 0;
    // Brings a live configuration desktop forward.
    virtual void bringConfigurationForward() = 0;
    // Closes the practice desktop.
    virtual void tearDown() = 0;
    // Cancels a pending dismissal, then tears down.
    virtual void dismiss() = 0;
    // Stores a new availability into the running stage when it differs.
    virtual void updateFeatureAvailability(const ProductFeatureAvailability &availability) = 0;
    // The host of shortcut recording, held weakly.
    virtual void useShortcutHost(AppController *controller) = 0;
};

} // namespace Vorazar
