#pragma once

namespace Vorazar {

// The Snap Island panel, shared by the mouse interactions that show it.
class SnapIslandControllerInterface {
public:
    virtual ~SnapIslandControllerInterface() = default;
    virtual bool isVisible() const = 0;
};

} // namespace Vorazar
