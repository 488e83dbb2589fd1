#pragma once

#include "Features/Onboarding/OnboardingStageModelFixture.h"
#include "Features/Onboarding/Views/OnboardingStageDesktop.h"
#include "Features/Onboarding/Views/OnboardingStageMenuBar.h"
#include "Features/Onboarding/Views/OnboardingStageView.h"
#include "Features/Shortcuts/KeyboardLayoutMonitor.h"
#include "Platform/Sim/SimKeyboardLayout.h"

#include <QImage>

#include <memory>
#include <optional>

namespace Vorazar::Testing {

// Stage views over the stage model fixture's model; the views go before the model.
class OnboardingStageViewFixture : public OnboardingStageModelFixture {
protected:
    // A new model: the views of the old one go first (their scheduled syncs read their model).
    void modelWillReset() override { views.clear(); }

    OnboardingStageView &addView(int display, std::optional<QImage> wallpaper = std::nullopt, bool show = true)
    {
        views.push_back(std::make_unique<OnboardingStageView>(
            OnboardingStageView::Environment{.model = *model,
                                             .permissions = *permissions,
                                             .scheduler = scheduler,
                                             .keyboardLayout = keyboardLayout,
                                             .reduceMotion = [this] { return reduceMotion; }},
            std::move(wallpaper), display));
        auto &view = *views.back();
        if (show) {
            view.show();
            settle();
        }
        return view;
    }

    static bool has(const OnboardingStageView &view, OnboardingStageLayer layer)
    {
        return view.layer(layer) != nullptr;
    }

    // Every animation of the views played out.
    void settle() { scheduler.advance(2); }
    // The views follow the model's last changes.
    void sync()
    {
        for (auto &view : views)
            view->syncNow();
    }

    // The US layout the views spell keys in.
    SimKeyboardLayout keyLayout;
    KeyboardLayoutMonitor keyboardLayout{keyLayout};
    std::vector<std::unique_ptr<OnboardingStageView>> views;
};

} // namespace Vorazar::Testing
