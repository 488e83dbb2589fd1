#pragma once

#include "Features/Layouts/WindowAction.h"
#include "Shared/Geometry.h"

#include <QHash>
#include <QList>

#include <cstdint>
#include <optional>

namespace Vorazar {

// The size each window had before a layout put it into a fixed frame, so that dragging it out
// of that frame gives the size back. News is ordered by sequence, not by arrival: late news
// never overwrites newer news. Bounded to 64 windows (least recently recorded go first) and 256
// tombstones (all cleared at once).
class WindowRestoreSizeMemory {
public:
    struct Entry {
        Size originalSize;
        Rect placedFrame;
        std::optional<Rect> sourceFrame; // the frame left, given by tilings only
        std::uint64_t sequence = 0;

        // Within 4 pt of the placed frame, or of the source frame when there is one.
        bool holds(const Rect &frame) const;
        bool operator==(const Entry &) const = default;
    };

    static constexpr qsizetype maximumEntries = 64;
    static constexpr qsizetype maximumTombstones = 256;
    static constexpr double tolerance = 4.0;

    std::uint64_t nextSequence() { return ++m_lastSequence; }
    // False when a stored entry or tombstone is newer; an equal sequence counts as newest.
    bool isNewest(std::uint64_t sequence, std::uint32_t windowID) const;
    void record(std::uint32_t windowID, Size originalSize, Rect placedFrame, std::optional<Rect> leaving,
                std::uint64_t sequence);
    // Without a sequence the next one is drawn and the newest check skipped.
    void forget(std::uint32_t windowID, std::optional<std::uint64_t> sequence = std::nullopt);

    std::optional<Size> originalSize(std::uint32_t windowID) const;
    // The remembered size while the window still stands in its remembered frame, else the
    // frame's own size.
    Size originalSize(std::uint32_t windowID, const Rect &leaving) const;
    // The size a drag starting at the press frame gets back: only while the window stands in its
    // remembered frame and is not already (within 4 pt) that size.
    std::optional<Size> restoreSize(std::uint32_t windowID, const Rect &pressFrame) const;

    bool isEmpty() const { return m_entries.isEmpty(); }
    std::optional<Entry> entry(std::uint32_t windowID) const;
    std::optional<std::uint64_t> tombstone(std::uint32_t windowID) const;
    qsizetype tombstoneCount() const { return m_forgotten.size(); }
    const QList<std::uint32_t> &order() const { return m_order; }

    // Both frames usable and every one of min x, min y, width and height within 4 pt.
    static bool matches(const Rect &a, const Rect &b);
    // Whether the action leaves the window in a fixed layout frame (not center, not a cycle).
    // The centred frame keeps the window's size, so it is no layout to come back from.
    static bool holdsLayout(WindowAction action)
    {
        return hasFixedWindowFrame(action) && action != WindowAction::center;
    }

private:
    QHash<std::uint32_t, Entry> m_entries;
    QHash<std::uint32_t, std::uint64_t> m_forgotten;
    QList<std::uint32_t> m_order; // least recently recorded first
    std::uint64_t m_lastSequence = 0;
};

} // namespace Vorazar
