#pragma once

#include <QList>
#include <QString>

#include <iosfwd>
#include <optional>

namespace Vorazar {

// The two ways the card strip pages.
enum class DockPreviewScrollDirection {
    backward,
    forward,
};

inline constexpr DockPreviewScrollDirection allDockPreviewScrollDirections[] = {DockPreviewScrollDirection::backward,
                                                                                DockPreviewScrollDirection::forward};

QString accessibilityLabel(DockPreviewScrollDirection direction); // "Show previous windows", "Show more windows"
QString systemImage(DockPreviewScrollDirection direction); // "chevron.left", "chevron.right"
QString toString(DockPreviewScrollDirection direction);
void PrintTo(DockPreviewScrollDirection direction, std::ostream *os);

// A half-open range of card indices.
struct DockPreviewIndexRange {
    int lower = 0;
    int upper = 0;

    bool isEmpty() const { return upper <= lower; }
    bool operator==(const DockPreviewIndexRange &) const = default;
};

void PrintTo(const DockPreviewIndexRange &range, std::ostream *os);

// What the strip's width and scroll offset mean for its cards: which are visible, how far one
// paging step goes, what the header says and in which order thumbnails are wanted. Plain
// arithmetic; a width or offset that is not finite counts as 0.
class DockPreviewScrollState {
public:
    DockPreviewScrollState(int windowCount, double viewportWidth, double contentOffset);

    int windowCount() const { return m_windowCount; }
    DockPreviewIndexRange visibleRange() const { return m_visibleRange; }
    bool canScrollBackward() const { return m_canScrollBackward; }
    bool canScrollForward() const { return m_canScrollForward; }
    int pageSize() const { return m_pageSize; }

    bool hasOverflow() const { return m_canScrollBackward || m_canScrollForward; }
    bool canScroll(DockPreviewScrollDirection direction) const;
    // The card one paging step brings to the leading edge; none when that direction cannot scroll.
    std::optional<int> targetIndex(DockPreviewScrollDirection direction) const;
    // "3–5 of 9 windows" while the strip overflows, else "1 window" or "<n> windows".
    QString windowCountLabel() const;
    // The visible cards, then the next page, then the previous page nearest first.
    QList<int> thumbnailRequestIndices() const;

private:
    int m_windowCount = 0;
    DockPreviewIndexRange m_visibleRange;
    bool m_canScrollBackward = false;
    bool m_canScrollForward = false;
    int m_pageSize = 1;
};

} // namespace Vorazar
