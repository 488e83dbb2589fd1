#pragma once

#include "Core/Windows/WindowDescriptor.h"
#include "Features/Onboarding/OnboardingSampleApp.h"

#include <QImage>

#include <optional>

namespace Vorazar {

// What the practice switcher lists for a sample app as if it were a real window. The views'
// artwork renders it; the stage model only asks.
class OnboardingSwitcherArtwork {
public:
    virtual ~OnboardingSwitcherArtwork() = default;

    virtual WindowDescriptor descriptor(OnboardingSampleApp app) = 0;
    // None when the thumbnail does not render.
    virtual std::optional<QImage> thumbnail(OnboardingSampleApp app) = 0;
};

} // namespace Vorazar
