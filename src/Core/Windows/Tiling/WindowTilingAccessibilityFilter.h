#pragma once

#include "Platform/AXValue.h"

namespace Vorazar {

namespace Platform {
class Accessibility;
}

namespace WindowTilingAccessibilityFilter {

// Whether a tiling can move the window: not full screen (an unreadable flag counts as not), and
// both its position and its size settable. The tiling and the menu scan's count ask the same.
bool accepts(Platform::Accessibility &accessibility, Platform::AXElement window);

} // namespace WindowTilingAccessibilityFilter

} // namespace Vorazar
