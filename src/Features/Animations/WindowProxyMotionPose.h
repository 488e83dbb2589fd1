#pragma once

#include "Shared/Geometry.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace Vorazar {

// A running proxy motion, described well enough to compute the proxy layer frame at any media
// time: start and target layer frames, begin time, duration and timing curve, tied to an owner.
struct WindowProxyMotionPose {
    // The window and run generation a motion belongs to; window 0 never owns one.
    struct Owner {
        std::uint32_t windowID = 0;
        std::uint64_t generation = 0;
        bool operator==(const Owner &) const = default;
    };

    // A cubic Bézier timing curve from (0, 0) to (1, 1) through the control points (x1, y1) and
    // (x2, y2).
    struct Curve {
        double x1 = 0;
        double y1 = 0;
        double x2 = 1;
        double y2 = 1;

        // Absent when a value is not finite or an x lies outside 0 ... 1 (time must not run
        // backwards along the curve).
        static std::optional<Curve> make(double x1, double y1, double x2, double y2);

        // The eased progress at a time fraction: 0 at or before 0 (and for not a number), 1 at or
        // after 1; in between the curve is solved for x by 48 bisection steps.
        double progress(double t) const;

        bool operator==(const Curve &) const = default;
    };

    Owner owner;
    Rect start;
    Rect target;
    double beginTime = 0;
    double duration = 0;
    Curve curve;

    // Absent for window 0, an invalid start or target, a begin time or duration not above 0 or
    // not finite, or an end time that is not finite.
    static std::optional<WindowProxyMotionPose> make(Owner owner, Rect start, Rect target, double beginTime,
                                                     double duration, Curve curve);
    // Every edge and size finite, width and height above 0.
    static bool isValid(const Rect &frame);

    // The layer frame at a media time: none for another owner, a negative or non-finite time, or
    // an invalid result. Before the begin it is the start, after the end the target.
    std::optional<Rect> frame(double time, Owner owner) const;

    bool operator==(const WindowProxyMotionPose &) const = default;
};

// A session's record of its proxy motion: the motion submitted last, or a frozen frame; at most
// one of them.
struct WindowProxyMotionPoseState {
    struct Frozen {
        WindowProxyMotionPose::Owner owner;
        Rect frame;
    };

    std::optional<WindowProxyMotionPose> motion;
    std::optional<Frozen> frozen;

    void submit(std::optional<WindowProxyMotionPose> pose);
    // Records nothing for window 0 or an invalid frame.
    void freeze(Rect frame, WindowProxyMotionPose::Owner owner);
    std::optional<Rect> frozenFrame(WindowProxyMotionPose::Owner owner, bool motionIsActive) const;
    // The recorded motion's frame, only when it is current and the installed motion is it.
    std::optional<Rect> activeFrame(double time, WindowProxyMotionPose::Owner owner,
                                    const std::optional<WindowProxyMotionPose> &installed, bool isCurrent) const;
    // Moves a frozen frame to a newer run of the same window when the frame is exactly the
    // certified one.
    bool rebindFrozenFrame(WindowProxyMotionPose::Owner from, WindowProxyMotionPose::Owner to,
                           const Rect &certifiedFrame, bool motionIsActive);
};

// Nanoseconds of a number of display frames (at least one) at a refresh rate (60 below 1).
std::int64_t displayFramesDuration(int count, double framesPerSecond);

QString toString(const WindowProxyMotionPose::Curve &curve);
void PrintTo(const WindowProxyMotionPose::Curve &curve, std::ostream *os);

} // namespace Vorazar
