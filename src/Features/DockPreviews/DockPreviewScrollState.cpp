/*
 * Works out from one window count, viewport width and scroll offset what the card strip shows. The
 * constructor does the arithmetic once, and the other methods only read its page size, visible
 * range and scroll flags, so the label, paging target and thumbnail order agree with each other.
 * Nothing follows later scrolling: a new offset or width needs a new state.
 */
#include "Features/DockPreviews/DockPreviewScrollState.h"

#include "Features/DockPreviews/DockPreviewBehavior.h"

#include <algorithm>
#include <cmath>
#include <ostream>

namespace Vorazar {

namespace {
constexpr double scrollCardSlot = DockPreviewBehavior::cardWidth + DockPreviewBehavior::cardSpacing; // 218
// An offset within a point of an end counts as at that end, so a rounding remainder doesn't leave
// paging enabled.
constexpr double scrollEndTolerance = 1;

double finiteOrZero(double value) { return std::isfinite(value) ? value : 0; }
} // namespace

QString accessibilityLabel(DockPreviewScrollDirection direction)
{
    return direction == DockPreviewScrollDirection::backward ? QStringLiteral("Show previous windows")
                                                             : QStringLiteral("Show more windows");
}

QString systemImage(DockPreviewScrollDirection direction)
{
    return direction == DockPreviewScrollDirection::backward ? QStringLiteral("chevron.left")
                                                             : QStringLiteral("chevron.right");
}

QString toString(DockPreviewScrollDirection direction)
{
    return direction == DockPreviewScrollDirection::backward ? QStringLiteral("backward") : QStringLiteral("forward");
}

void PrintTo(DockPreviewScrollDirection direction, std::ostream *os) { *os << toString(direction).toStdString(); }

void PrintTo(const DockPreviewIndexRange &range, std::ostream *os) { *os << range.lower << "..<" << range.upper; }

DockPreviewScrollState::DockPreviewScrollState(int windowCount, double viewportWidth, double contentOffset)
{
    const double width = std::max(finiteOrZero(viewportWidth), 0.0);
    const double padding = DockPreviewBehavior::stripHorizontalPadding;
    // The last card has no gap after it, so one gap is added before dividing: a width of 668 gives
    // (668 - 24 + 10) / 218 = 3 cards. A narrower strip still pages by one.
    m_pageSize = std::max(1, int(std::floor((width - padding + DockPreviewBehavior::cardSpacing) / scrollCardSlot)));
    m_windowCount = std::max(windowCount, 0);
    const int n = m_windowCount;
    // Leaves an empty range and no scrolling; count and page size are already set, so the label
    // still works.
    if (n == 0 || width <= 0)
        return;
    double maximum = DockPreviewBehavior::contentWidth(n) - width;
    double offset = finiteOrZero(contentOffset);
    if (maximum < 0) {
        maximum = 0;
        offset = 0;
    } else {
        offset = std::clamp(offset, 0.0, maximum);
    }
    // With 9 windows, width 668 and offset 436, first is floor(446 / 218) = 2 and last is
    // ceil(1080 / 218) = 5, giving 2..<5.
    const int first =
        std::clamp(int(std::floor((offset + DockPreviewBehavior::cardSpacing) / scrollCardSlot)), 0, n - 1);
    // Rounding up counts a card cut off at the trailing edge. Since first is at most n - 1, the
    // bounds stay ordered and at least one card is visible.
    const int last = std::clamp(int(std::ceil((width + offset - padding) / scrollCardSlot)), first + 1, n);
    m_visibleRange = {first, last};
    m_canScrollBackward = offset > scrollEndTolerance;
    m_canScrollForward = maximum - offset > scrollEndTolerance;
}

bool DockPreviewScrollState::canScroll(DockPreviewScrollDirection direction) const
{
    return direction == DockPreviewScrollDirection::backward ? m_canScrollBackward : m_canScrollForward;
}

std::optional<int> DockPreviewScrollState::targetIndex(DockPreviewScrollDirection direction) const
{
    if (!canScroll(direction) || m_visibleRange.isEmpty())
        return std::nullopt;
    // From 2..<5 of 9 with a page of 3, forward gives 5 and backward stops at 0. The index stays
    // within the cards at both ends.
    if (direction == DockPreviewScrollDirection::forward)
        return std::min(m_visibleRange.lower + m_pageSize, m_windowCount - 1);
    return std::max(m_visibleRange.lower - m_pageSize, 0);
}

QString DockPreviewScrollState::windowCountLabel() const
{
    // The upper bound is exclusive, so it already is the last card's number counted from one; only
    // the lower bound needs the 1.
    if (hasOverflow() && !m_visibleRange.isEmpty())
        return QString::number(m_visibleRange.lower + 1) + QChar(0x2013) + QString::number(m_visibleRange.upper)
            + QStringLiteral(" of ") + QString::number(m_windowCount) + QStringLiteral(" windows");
    if (m_windowCount == 1)
        return QStringLiteral("1 window");
    return QString::number(m_windowCount) + QStringLiteral(" windows");
}

QList<int> DockPreviewScrollState::thumbnailRequestIndices() const
{
    QList<int> indices;
    if (m_visibleRange.isEmpty())
        return indices;
    for (int index = m_visibleRange.lower; index < m_visibleRange.upper; ++index)
        indices.append(index);
    const int nextEnd = std::min(m_visibleRange.upper + m_pageSize, m_windowCount);
    for (int index = m_visibleRange.upper; index < nextEnd; ++index)
        indices.append(index);
    const int previousEnd = std::max(m_visibleRange.lower - m_pageSize, 0);
    // Counts down so that the nearest card comes first: 2..<5 of 9 with a page of 3 gives 2, 3, 4,
    // 5, 6, 7, 1, 0.
    for (int index = m_visibleRange.lower - 1; index >= previousEnd; --index)
        indices.append(index);
    return indices;
}

} // namespace Vorazar
