#pragma once

#include "Features/Animations/MotionVector.h"
#include "Features/Animations/WindowProxyMotionPose.h"
#include "Shared/Geometry.h"

#include <QString>

#include <optional>

namespace Vorazar {

// A window dragged out of a tiled layout returning to its remembered size while it follows the
// pointer. Frames and points are in accessibility coordinates (origin top left, y down).
class WindowDragRestoreMotion {
public:
    enum class Anchoring {
        pointer, // keeps the grab point's relative horizontal position and its offset from the top
        grip, // keeps the exact offset between the top-left corner and the grab point
    };

    // Absent for a non-finite value, a start frame or restored size without positive width and
    // height, or a negative or non-finite duration. The duration is raised to at least 0.12 s.
    static std::optional<WindowDragRestoreMotion> make(const Rect &startFrame, Point grab, Size restoredSize,
                                                       double duration);

    static constexpr double minimumDuration = 0.12;
    static WindowProxyMotionPose::Curve curve(); // 0.2, 0.8, 0.2, 1.0

    const Rect &startFrame() const { return m_startFrame; }
    Point grab() const { return m_grab; }
    Size restoredSize() const { return m_restoredSize; }
    double duration() const { return m_duration; }

    // A frame of the given size placed for the pointer.
    Rect frame(Size size, Point pointer, Anchoring anchoring) const;
    // The start frame carried by the pointer at the grab offset.
    Rect startFrame(Point pointer) const;
    // Between the carried start frame and the restored frame at a progress clamped to 0 ... 1.
    Rect coverFrame(double progress, Point pointer, Anchoring anchoring) const;
    // The anchoring whose placement lies nearer the observed window (pointer on a tie).
    Anchoring anchoring(const Rect &observed, Point pointer) const;
    // The eased progress of the motion after elapsed seconds, in 0 ... 1.
    double progress(double elapsed) const;

    bool growsAfterMotion() const;
    Size coveredSize() const;
    double revealProgress() const;

    bool operator==(const WindowDragRestoreMotion &) const = default;

private:
    WindowDragRestoreMotion(const Rect &startFrame, Point grab, Size restoredSize, double duration);

    Point gripOrigin(Point pointer) const;

    Rect m_startFrame;
    Point m_grab;
    Size m_restoredSize;
    double m_duration = minimumDuration;
};

QString toString(WindowDragRestoreMotion::Anchoring anchoring);

// Leads the pointer by a few milliseconds of its recent velocity, so that a cover drawn for the
// next display refresh sits where the pointer will be when that refresh is shown.
struct WindowDragPointerPrediction {
    struct Sampled {
        Point point;
        double time = 0;
        bool operator==(const Sampled &) const = default;
    };

    std::optional<Sampled> last;
    MotionVector velocity; // points per second, (0, 0) initially

    Point predict(Point pointer, double time, double presentedAt);

    bool operator==(const WindowDragPointerPrediction &) const = default;
};

} // namespace Vorazar
