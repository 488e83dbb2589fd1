#pragma once

namespace Vorazar {

// The Dock previews (window thumbnails over a hovered Dock icon).
class DockPreviewControllerInterface {
public:
    virtual ~DockPreviewControllerInterface() = default;
    virtual bool isShowingPreview() const = 0;
};

} // namespace Vorazar
