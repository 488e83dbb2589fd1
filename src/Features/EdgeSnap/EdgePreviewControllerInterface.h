#pragma once

namespace Vorazar {

// The edge preview (the outline of the zone a dragged window would fill), shared by the mouse
// interactions that show it.
class EdgePreviewControllerInterface {
public:
    virtual ~EdgePreviewControllerInterface() = default;
    virtual bool isShowingPreview() const = 0;
};

} // namespace Vorazar
