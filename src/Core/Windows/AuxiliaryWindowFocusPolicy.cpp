/*
 * Decides when a focused dialog should give way to a document window, and picks that window only
 * when the choice is unambiguous.
 */
#include "Core/Windows/AuxiliaryWindowFocusPolicy.h"

namespace Vorazar {

bool AuxiliaryWindowFocusPolicy::shouldUseDocument(bool isDialog, std::optional<bool> isModal,
                                                   std::optional<bool> isResizable)
{
    // An empty optional never equals false, so an unknown modal or resizable state keeps the
    // dialog.
    return isDialog && isModal == false && isResizable == false;
}

std::optional<Platform::AXElement>
AuxiliaryWindowFocusPolicy::soleDocument(const QList<Platform::AXElement> &standardWindows,
                                         const std::function<bool(Platform::AXElement)> &isMinimized)
{
    if (standardWindows.size() != 1 || isMinimized(standardWindows.first()))
        return std::nullopt;
    return standardWindows.first();
}

} // namespace Vorazar
