#pragma once

#include "Shared/Geometry.h"

#include <QList>
#include <QSet>

#include <cstdint>
#include <optional>

namespace Vorazar {

// The stages a proxy move needs: one stage panel covers exactly one display, so a move that
// touches several displays gets one stage per display its padded motion area reaches. Frames
// ending in Accessibility are in accessibility space (origin top left of the primary display,
// y down), those ending in Cocoa in the global Cocoa space (origin bottom left, y up).
//
// Immutable once built; every operation is pure. Invalid input gives an absent coverage, false
// or an empty set.
class WindowProxyDisplayCoverage {
public:
    struct Display {
        std::uint32_t displayID = 0;
        Rect frameAccessibility;
        double backingScale = 1; // pixels per point

        bool operator==(const Display &) const = default;
    };

    struct Stage {
        Display display;
        // The part of this display the move can touch: the padded motion area, clipped.
        Rect coveredFrameAccessibility;
        Rect stageFrameCocoa; // the display
        Rect inputShieldFrameCocoa; // the covered frame
        bool containsSource = false;
        bool containsTarget = false;
        // Position-first then size-first intermediate, each clipped to this display; only the
        // usable ones.
        QList<Rect> intermediateFramesAccessibility;
        double primaryDisplayHeight = 0;

        bool operator==(const Stage &) const = default;
    };

    // Absent when either frame is unusable, the height is not finite and positive, the padding
    // not finite and non-negative, the list empty, any display unusable or without a positive
    // backing scale, either frame on no display, or no display reached with a usable overlap.
    static std::optional<WindowProxyDisplayCoverage> make(const Rect &startFrameAccessibility,
                                                          const Rect &targetFrameAccessibility,
                                                          const QList<Display> &displays, double primaryDisplayHeight,
                                                          double backdropPadding);

    std::uint32_t sourceDisplayID() const { return m_sourceDisplayID; }
    std::uint32_t targetDisplayID() const { return m_targetDisplayID; }
    // In display-list order; never empty.
    const QList<Stage> &stages() const { return m_stages; }
    // Start, target and both intermediates united, without padding.
    const Rect &exposedFrameAccessibility() const { return m_exposedFrameAccessibility; }
    const Rect &positionFirstFrameAccessibility() const { return m_positionFirstFrameAccessibility; }
    const Rect &sizeFirstFrameAccessibility() const { return m_sizeFirstFrameAccessibility; }

    bool operator==(const WindowProxyDisplayCoverage &) const = default;

    // Per stage, in stage order.
    QList<std::uint32_t> displayIDs() const;
    QList<Rect> displayFrames() const;

    // Whether this coverage's displays still serve a move from source to target.
    bool covers(const Rect &source, const Rect &target, const QList<Rect> &among, double padding) const;

    // True when the target lies wholly on one display of `among` and every display of `among`
    // the padded motion area reaches is exactly one of the captured display frames.
    static bool covers(const Rect &source, const Rect &target, const QList<Rect> &among,
                       const QList<Rect> &capturedDisplayFrames, double padding);

    // The given display and every display its frame, grown by the padding, reaches.
    static QSet<std::uint32_t> retargetDisplayIDs(std::uint32_t around, const QList<Display> &displays, double padding);

private:
    WindowProxyDisplayCoverage() = default;

    // The first display holding the frame's centre (half-open edges), else the first it meets.
    static std::optional<Display> display(const Rect &containingCenterOf, const QList<Display> &in);

    std::uint32_t m_sourceDisplayID = 0;
    std::uint32_t m_targetDisplayID = 0;
    QList<Stage> m_stages;
    Rect m_exposedFrameAccessibility;
    Rect m_positionFirstFrameAccessibility;
    Rect m_sizeFirstFrameAccessibility;
};

} // namespace Vorazar
