/*
 * Implements the preview interface without state or effect: requests are dropped and queries
 * answer as they would for a hidden panel, so callers can use the interface without a special
 * case.
 */
#pragma once

#include "Features/DockPreviews/DockPreviewControllerInterface.h"

namespace Vorazar {

// Stands in for the Dock previews until they exist: it shows nothing.
class DockPreviewControllerStandIn final : public DockPreviewControllerInterface {
public:
    bool isShowingPreview() const override { return false; }
    void show(std::int32_t, const Rect &) override {}
    void prepare(std::int32_t) override {}
    // Hiding starts no fade here, so there is no dismissal to bring back.
    bool cancelDismissal() override { return false; }
    bool isVisible() const override { return false; }
    std::optional<std::int32_t> hoveredProcessIdentifier() const override { return std::nullopt; }
    Rect frame() const override { return {}; }
    bool acceptsPointerInput() const override { return false; }
    void setFeatureAvailability(const ProductFeatureAvailability &) override {}
    void hide(bool, bool) override {}
};

} // namespace Vorazar
