#pragma once

#include "Core/Overlays/OverlayPanel.h"

#include <QString>

#include <array>

namespace Vorazar {

// What a stage panel is for: showing the proxy images and backdrops, or swallowing clicks over
// the area being animated.
enum class WindowProxyStageRole { visual, inputShield };
inline constexpr std::array<WindowProxyStageRole, 2> allWindowProxyStageRoles{WindowProxyStageRole::visual,
                                                                              WindowProxyStageRole::inputShield};
QString toString(WindowProxyStageRole role);

// The panel of every stage, input shield and drag-restore cover: never key or main. Its role
// is fixed when it is made: a visual panel paints, an input shield is input only.
class WindowProxyStagePanel : public OverlayPanel {
public:
    WindowProxyStagePanel(Platform::OverlayWindows &windows, WindowProxyStageRole role, Rect contentRect,
                          std::uint32_t styleMask, int backing, bool defer);

    WindowProxyStageRole role() const { return m_role; }

private:
    WindowProxyStageRole m_role;
};

} // namespace Vorazar
