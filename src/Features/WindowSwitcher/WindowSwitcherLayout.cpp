/*
 * Sizes the switcher panel from the window count, then centres it on the visible frame.
 */
#include "Features/WindowSwitcher/WindowSwitcherLayout.h"

#include <algorithm>

namespace Vorazar::WindowSwitcherLayout {

double panelWidth(std::int64_t windowCount, const Rect &visibleFrame)
{
    return panelWidth(windowCount, visibleFrame.width());
}

double panelWidth(std::int64_t windowCount, double visibleWidth)
{
    // Nine windows count as five, so 5 * 220 + 44 = 1144 points are wanted; a visible width of
    // 1000 caps that at 920.
    const auto cards = std::clamp<std::int64_t>(windowCount, 0, maximumCardsWide);
    const double wanted = double(cards) * widthPerCard + addedWidth;
    return std::min(wanted, std::max(visibleWidth - keptFreeWidth, 1.0));
}

Rect panelFrame(std::int64_t windowCount, const Rect &visibleFrame)
{
    const double width = panelWidth(windowCount, visibleFrame);
    return Rect(visibleFrame.midX() - width / 2, visibleFrame.midY() - panelHeight / 2, width, panelHeight);
}

} // namespace Vorazar::WindowSwitcherLayout
