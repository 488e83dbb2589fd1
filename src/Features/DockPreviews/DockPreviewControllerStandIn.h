#pragma once

#include "Features/DockPreviews/DockPreviewControllerInterface.h"

namespace Vorazar {

// Stands in for the Dock previews until they exist: it shows nothing.
class DockPreviewControllerStandIn final : public DockPreviewControllerInterface {
public:
    bool isShowingPreview() const override { return false; }
    bool isVisible() const override { return false; }
    Rect frame() const override { return {}; }
    bool acceptsPointerInput() const override { return false; }
    void setFeatureAvailability(const ProductFeatureAvailability &) override {}
    void hide(bool, bool) override {}
};

} // namespace Vorazar
