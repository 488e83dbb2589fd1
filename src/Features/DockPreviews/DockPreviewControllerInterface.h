#pragma once

#include "Shared/Geometry.h"

namespace Vorazar {

struct ProductFeatureAvailability;

// The Dock previews (window thumbnails over a hovered Dock icon).
class DockPreviewControllerInterface {
public:
    virtual ~DockPreviewControllerInterface() = default;
    virtual bool isShowingPreview() const = 0;

    virtual bool isVisible() const = 0;
    // The panel frame (Cocoa space).
    virtual Rect frame() const = 0;
    // The panel is visible and takes pointer events.
    virtual bool acceptsPointerInput() const = 0;
    // Hides at once, without resume, when the Dock previews are switched off.
    virtual void setFeatureAvailability(const ProductFeatureAvailability &availability) = 0;
    // Hides the panel (fading when animated); a resumable fade can still be brought back.
    virtual void hide(bool animated, bool allowsResume) = 0;
};

} // namespace Vorazar
