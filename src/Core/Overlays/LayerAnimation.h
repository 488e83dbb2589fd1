#pragma once

#include "Core/Overlays/LayerPath.h"
#include "Features/Animations/WindowProxyMotionPose.h"
#include "Shared/Geometry.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace Vorazar {

class WindowAnimationCompletion;

// An animatable value: nothing, a scalar, a point, a rectangle or a path.
using LayerValue = std::variant<std::monostate, double, Point, Rect, LayerPath>;

enum class LayerFillMode { removed, forwards, backwards, both };

// The timing every animation carries. A begin time of 0 means "when the transaction commits";
// a duration of 0 means the default (a group's child: the group's duration).
struct LayerMediaTiming {
    static constexpr double defaultDuration = 0.25;

    double beginTime = 0;
    double duration = 0;
    double speed = 1;
    double timeOffset = 0;
    double repeatCount = 0;
    double repeatDuration = 0;
    bool autoreverses = false;
    LayerFillMode fillMode = LayerFillMode::removed;

    bool operator==(const LayerMediaTiming &) const = default;
};

// A basic animation (key path from, to or by a value) or a group of them. Called back once
// through its delegate: true when it ran to its end, false when removed, replaced, or when its
// layer or panel went away.
struct LayerAnimation {
    enum class Kind { basic, group };
    using Delegate = std::function<void(bool finished)>;

    Kind kind = Kind::basic;
    LayerMediaTiming timing;
    bool isRemovedOnCompletion = true;
    std::optional<WindowProxyMotionPose::Curve> timingFunction; // none: linear
    Delegate delegate;

    // Basic animations.
    QString keyPath;
    LayerValue fromValue;
    LayerValue toValue;
    LayerValue byValue;
    bool isAdditive = false;
    bool isCumulative = false;
    QString valueFunction; // kept for read-back; no value function is applied

    // Groups.
    QList<LayerAnimation> animations;

    static LayerAnimation basic(QString keyPath, LayerValue from, LayerValue to, double duration = 0);
    static LayerAnimation group(QList<LayerAnimation> animations, double duration);

    // Seconds from the begin time to the end of the last repetition, in parent time.
    double activeDuration(double parentDuration = 0) const;
    // Where the animation stands at a parent-local time (seconds since its begin): the time within
    // its current cycle (0 ... duration, reversed on the way back) and the cycle's number; none
    // while it does not apply (before a begin without backwards fill, after its end without
    // forwards fill).
    struct Phase {
        double time = 0;
        double cycle = 0;
        double duration = LayerMediaTiming::defaultDuration;
    };
    std::optional<Phase> phase(double localTime, double parentDuration = 0) const;
    double cycleDuration(double parentDuration = 0) const;
    // Local seconds from the start to the end of the last repetition.
    double localSpan(double parentDuration = 0) const;
    // The value of a basic animation at a parent-local time (seconds since its begin), over the
    // model value; none while it does not apply.
    std::optional<LayerValue> valueAt(double localTime, const LayerValue &model, double parentDuration = 0) const;
};

// The delegate that resolves a completion; it does nothing once the completion is gone.
LayerAnimation::Delegate completionDelegate(const std::shared_ptr<WindowAnimationCompletion> &completion);

// Between two values of one kind; paths of different shapes jump to `to`.
LayerValue interpolate(const LayerValue &from, const LayerValue &to, double fraction);

} // namespace Vorazar
