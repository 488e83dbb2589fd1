/*
 * Picks the platform window kind from the panel's role and keeps the role for later questions.
 */
#include "Core/Overlays/WindowProxyStagePanel.h"

#include "Platform/OverlayWindows.h"

namespace Vorazar {

QString toString(WindowProxyStageRole role)
{
    switch (role) {
    case WindowProxyStageRole::visual:
        return QStringLiteral("visual");
    case WindowProxyStageRole::inputShield:
        return QStringLiteral("inputShield");
    }
    // Reached only by a value outside the enumeration, which gives a null string.
    return QString();
}

// The kind is derived from the parameter because the base class is built before m_role is set.
WindowProxyStagePanel::WindowProxyStagePanel(Platform::OverlayWindows &windows, WindowProxyStageRole role,
                                             Rect contentRect, std::uint32_t styleMask, int backing, bool defer)
    : OverlayPanel(windows,
                   role == WindowProxyStageRole::visual ? Platform::OverlayWindowKind::panel
                                                        : Platform::OverlayWindowKind::shield,
                   contentRect, styleMask, backing, defer)
    , m_role(role)
{
}

} // namespace Vorazar
