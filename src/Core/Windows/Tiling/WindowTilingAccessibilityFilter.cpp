/*
 * Puts up to three live accessibility queries to one window, the full-screen flag first, and stops
 * at the first answer that rules it out.
 */
#include "Core/Windows/Tiling/WindowTilingAccessibilityFilter.h"

#include "Core/Accessibility/AccessibilityElement.h"
#include "Platform/AXNames.h"
#include "Platform/Accessibility.h"

namespace Vorazar::WindowTilingAccessibilityFilter {

bool accepts(Platform::Accessibility &accessibility, Platform::AXElement window)
{
    namespace AX = Platform::AXName;
    const AccessibilityElement element(accessibility, window);
    if (element.boolAttribute(AX::fullScreen, false))
        return false;
    const auto settable = [&](const QString &attribute) {
        const Platform::AXSettableResult answer = accessibility.isAttributeSettable(window, attribute);
        // A failed query counts as not settable, so an unanswering window is refused.
        return answer.error == Platform::AXError::success && answer.settable;
    };
    return settable(AX::position) && settable(AX::size);
}

} // namespace Vorazar::WindowTilingAccessibilityFilter
