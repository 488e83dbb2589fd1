#pragma once

#include "Shared/Geometry.h"

#include <cstdint>
#include <optional>

namespace Vorazar {

struct ProductFeatureAvailability;

// The Dock previews (window thumbnails over a hovered Dock icon).
class DockPreviewControllerInterface {
public:
    virtual ~DockPreviewControllerInterface() = default;
    virtual bool isShowingPreview() const = 0;

    // Shows the panel for an application beside its Dock item (Cocoa space) and records the
    // application as the hovered one.
    virtual void show(std::int32_t processIdentifier, const Rect &dockItemFrame) = 0;
    // Loads the application's windows and starts their thumbnails ahead of a show.
    virtual void prepare(std::int32_t processIdentifier) = 0;
    // Brings back a panel whose dismissal is fading out, when that is still allowed; true when
    // it did.
    virtual bool cancelDismissal() = 0;
    virtual bool isVisible() const = 0;
    // The application whose panel shows; none without a panel.
    virtual std::optional<std::int32_t> hoveredProcessIdentifier() const = 0;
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
