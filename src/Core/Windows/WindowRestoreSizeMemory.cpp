/*
 * Remembers per window the size to give back and the frames in which that size still applies.
 * Recording and forgetting both pass through the sequence check, and each removes what the other
 * left, so a window has either an entry or a tombstone, not both. Lookups that take a frame answer
 * with the remembered size only while the window still stands where it was put.
 */
#include "Core/Windows/WindowRestoreSizeMemory.h"

#include "Features/Animations/WindowProxyAnimationGeometry.h"

#include <cmath>

namespace Vorazar {

bool WindowRestoreSizeMemory::Entry::holds(const Rect &frame) const
{
    return matches(frame, placedFrame) || (sourceFrame && matches(frame, *sourceFrame));
}

bool WindowRestoreSizeMemory::matches(const Rect &a, const Rect &b)
{
    return WindowProxyAnimationGeometry::framesApproximatelyMatch(a, b, tolerance);
}

bool WindowRestoreSizeMemory::isNewest(std::uint64_t sequence, std::uint32_t windowID) const
{
    // With an entry at sequence 6, news numbered 5 is refused and 6 or 7 is accepted; a tombstone
    // is compared the same way.
    if (const auto it = m_entries.constFind(windowID); it != m_entries.cend() && sequence < it->sequence)
        return false;
    if (const auto it = m_forgotten.constFind(windowID); it != m_forgotten.cend())
        return sequence >= *it;
    return true;
}

void WindowRestoreSizeMemory::record(std::uint32_t windowID, Size originalSize, Rect placedFrame,
                                     std::optional<Rect> leaving, std::uint64_t sequence)
{
    if (!isNewest(sequence, windowID))
        return;
    m_forgotten.remove(windowID);
    // Removing the ID before appending keeps it in the order once and moves it to the recent end.
    // Evictions rely on the order listing exactly the windows that have entries.
    m_order.removeAll(windowID);
    m_order.append(windowID);
    m_entries.insert(windowID, Entry{originalSize, placedFrame, leaving, sequence});
    while (m_order.size() > maximumEntries)
        m_entries.remove(m_order.takeFirst());
}

void WindowRestoreSizeMemory::forget(std::uint32_t windowID, std::optional<std::uint64_t> sequence)
{
    std::uint64_t at = 0;
    if (sequence) {
        if (!isNewest(*sequence, windowID))
            return;
        at = *sequence;
    } else {
        // A freshly drawn number is higher than those of transitions already registered, so their
        // later reports cannot bring the entry back.
        at = nextSequence();
    }
    m_forgotten.insert(windowID, at);
    m_entries.remove(windowID);
    m_order.removeAll(windowID);
    if (m_forgotten.size() > maximumTombstones)
        m_forgotten.clear();
}

std::optional<Size> WindowRestoreSizeMemory::originalSize(std::uint32_t windowID) const
{
    if (const auto it = m_entries.constFind(windowID); it != m_entries.cend())
        return it->originalSize;
    return std::nullopt;
}

Size WindowRestoreSizeMemory::originalSize(std::uint32_t windowID, const Rect &leaving) const
{
    if (const auto it = m_entries.constFind(windowID); it != m_entries.cend() && it->holds(leaving))
        return it->originalSize;
    return {leaving.width(), leaving.height()};
}

std::optional<Size> WindowRestoreSizeMemory::restoreSize(std::uint32_t windowID, const Rect &pressFrame) const
{
    const auto it = m_entries.constFind(windowID);
    // A window moved or resized by more than the tolerance since it was placed gets nothing back.
    if (it == m_entries.cend() || !it->holds(pressFrame))
        return std::nullopt;
    const Size size = it->originalSize;
    if (!std::isfinite(size.width) || !std::isfinite(size.height) || !(size.width > 0) || !(size.height > 0))
        return std::nullopt;
    // One differing dimension is enough. With 800 by 600 remembered, a press frame of 803 by 598
    // returns nothing, while 800 by 1080 returns the remembered size.
    if (std::abs(size.width - pressFrame.width()) > tolerance
        || std::abs(size.height - pressFrame.height()) > tolerance)
        return size;
    return std::nullopt;
}

std::optional<WindowRestoreSizeMemory::Entry> WindowRestoreSizeMemory::entry(std::uint32_t windowID) const
{
    if (const auto it = m_entries.constFind(windowID); it != m_entries.cend())
        return *it;
    return std::nullopt;
}

std::optional<std::uint64_t> WindowRestoreSizeMemory::tombstone(std::uint32_t windowID) const
{
    if (const auto it = m_forgotten.constFind(windowID); it != m_forgotten.cend())
        return *it;
    return std::nullopt;
}

} // namespace Vorazar
