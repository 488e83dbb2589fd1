#pragma once

#include "Features/DockPreviews/DockPreviewControllerInterface.h"

namespace Vorazar {

// Stands in for the Dock previews until they exist: it shows nothing.
class DockPreviewControllerStandIn final : public DockPreviewControllerInterface {
public:
    bool isShowingPreview() const override { return false; }
};

} // namespace Vorazar
